// The character classes of the file formats: plain ASCII, whatever the
// locale (the C library's isspace and tolower follow it, and never calling
// setlocale does not keep another part of a process from doing so).
#ifndef RABATY_COMMON_ASCII_H_
#define RABATY_COMMON_ASCII_H_

#include <cstddef>
#include <string_view>

namespace rabaty {

// The white space that the number conversions skip.
inline bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The blanks that separate words on a line.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` begins with `prefix`, the letter case of either aside.
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (ToLower(text[i]) != ToLower(prefix[i])) return false;
  }
  return true;
}

// `text` without the white space (IsSpace) at either end.
inline std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The three bytes that an editor's "UTF-8 with BOM" puts in front of a file.
// No reader of ours skips them: they are ordinary characters of the first line.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace rabaty

#endif  // RABATY_COMMON_ASCII_H_
