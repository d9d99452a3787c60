/*
 * Builds the pieces of the checker's report text. These are integers, rates, Polish group phrases
 * and plural nouns, line bytes shown as UTF-8 with invisible characters named, and places given as
 * a line and piece number. ReportOutput gathers lines in a fixed buffer, and LineCounter turns
 * read pieces into places. EndOfFileByteWatch wraps a reader to learn whether any bytes follow a
 * 0x1A byte.
 */
#include "check/report.h"

#include <cstring>
#include <limits>

#include "common/rate_format.h"
#include "common/windows1250.h"

namespace rabaty {

std::string IntegerText(int64_t value) {
  constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
  constexpr int64_t kLeast = std::numeric_limits<int32_t>::min();
  // FormatInteger takes 32 bits, so larger values are clamped: 5000000000 prints as 2147483647.
  if (value > kMost) value = kMost;
  if (value < kLeast) value = kLeast;
  char text[kIntegerTextCapacity];
  return std::string(text, FormatInteger(static_cast<int32_t>(value), text));
}

std::string RateText(double rate) {
  char text[kRateTextCapacity];
  return std::string(text, FormatRate(rate, text));
}

std::string GroupsText(int first, int last) {
  if (first == last) return "grupa " + IntegerText(first);
  return "grupy " + IntegerText(first) + "-" + IntegerText(last);
}

std::string GroupsDativeText(int first, int last) {
  if (first == last) return "grupie " + IntegerText(first);
  return "grupom " + IntegerText(first) + "-" + IntegerText(last);
}

namespace {

void AppendUtf8(char32_t c, std::string& out) {
  char bytes[kUtf8MaxBytes];
  out.append(bytes, EncodeUtf8(c, bytes));
}

// The name shown for a character that would not be seen in the report, or
// nullptr for a visible one. A control character the report cannot show
// without breaking its line, the blanks that look like a blank but are not,
// and the ones that show as nothing at all.
const char* InvisibleName(char32_t c) {
  switch (c) {
    case U'\t':
      return "[tabulator]";
    case U'\r':
      return "[CR]";
    case 0x00A0:
      return "[twarda spacja]";
    case 0x00AD:
      return "[miękki łącznik]";
    case 0x200B:
      return "[spacja zerowej szerokości]";
    case 0x200E:
    case 0x200F:
      return "[znak kierunku pisma]";
    case 0x2060:
      return "[łącznik zerowej szerokości]";
    case 0xFEFF:
      return "[BOM]";
    default:
      break;
  }
  // All other C0 controls, DEL and the range 0x80-0x9F get this one name; a line feed inside the
  // text is shown this way too.
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return "[znak sterujący]";
  return nullptr;
}

// The character at bytes[i] and the bytes it takes: UTF-8 when the whole
// text is, else Windows-1250.
char32_t DecodeAt(std::string_view bytes, size_t i, bool utf8, size_t* length) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  // A byte is decoded alone when it is ASCII or when the whole text did not check as UTF-8, so one
  // bad byte makes the whole text read as Windows-1250.
  if (!utf8 || lead < 0x80) {
    *length = 1;
    return Windows1250Char(lead);
  }
  *length = Utf8SequenceLength(bytes.substr(i));
  // The lead byte keeps 7 - length bits, then each following byte adds six: C5 82 gives 0x05, then
  // (0x05 << 6) | 0x02 = 0x142.
  char32_t c = lead & (0x7F >> *length);
  for (size_t k = 1; k < *length; ++k) {
    c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
  }
  return c;
}

}  // namespace

std::string QuotedText(std::string_view bytes, size_t max_chars) {
  return "„" + DisplayText(bytes, max_chars) + "”";
}

std::string FileLabel(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  // A path that ends in a separator keeps its whole text rather than showing an empty name.
  if (slash != std::string_view::npos && slash + 1 < path.size()) path.remove_prefix(slash + 1);
  return DisplayText(path, kNameChars);
}

std::string CommandLineName(std::string_view name) {
  const std::string text = DisplayText(name, kNameChars);
  // A name with a blank or tab is wrapped in double quotes so that a command line reads it as one
  // argument.
  if (text.find_first_of(" \t") == std::string::npos) return text;
  return "\"" + text + "\"";
}

std::string DisplayText(std::string_view bytes, size_t max_chars) {
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.remove_suffix(1);
  const bool utf8 = IsUtf8(bytes);
  std::string text;
  size_t characters = 0;
  for (size_t i = 0; i < bytes.size(); ++characters) {
    // max_chars counts characters, not bytes. A text of exactly max_chars characters shows whole;
    // only a longer one gets the ellipsis.
    if (characters == max_chars) {
      text += "…";
      break;
    }
    size_t length = 1;
    const char32_t c = DecodeAt(bytes, i, utf8, &length);
    i += length;
    if (const char* name = InvisibleName(c)) {
      text += name;
    } else {
      AppendUtf8(c, text);
    }
  }
  return text;
}

std::string CountText(int64_t count, std::string_view one, std::string_view few,
                      std::string_view many) {
  // This is the Polish plural rule. 1 takes `one`, counts ending in 2-4 take `few` except those
  // ending in 12-14, and the rest take `many`: 22 and 104 take few, while 12, 25 and 0 take many.
  const int64_t tens = count % 100;
  const int64_t units = count % 10;
  std::string_view noun = many;
  if (count == 1) {
    noun = one;
  } else if (units >= 2 && units <= 4 && (tens < 12 || tens > 14)) {
    noun = few;
  }
  std::string text = IntegerText(count);
  text += ' ';
  text += noun;
  return text;
}

void ReportOutput::Line(std::string_view text) {
  // A line that does not fit in the space left is flushed first, which keeps lines in order. A
  // line longer than the whole buffer then goes straight to the sink with its line end.
  if (used_ + text.size() + 1 > kBufferSize) Flush();
  if (text.size() + 1 > kBufferSize) {
    sink_.Write(text.data(), text.size());
    sink_.Write("\n", 1);
    return;
  }
  std::memcpy(buffer_ + used_, text.data(), text.size());
  used_ += text.size();
  buffer_[used_++] = '\n';
}

void ReportOutput::Flush() {
  if (used_ > 0) sink_.Write(buffer_, used_);
  used_ = 0;
}

std::string PlaceText(const LinePlace& place) {
  std::string text = "linia " + IntegerText(place.line);
  if (place.piece > 1) text += ": część " + IntegerText(place.piece);
  return text;
}

LinePlace LineCounter::Next(std::string_view piece) {
  if (continued_) {
    ++place_.piece;
  } else {
    ++place_.line;
    place_.piece = 1;
  }
  // A piece without its LF, or an empty one, leaves the line open, so the next piece counts as a
  // further piece of the same line.
  continued_ = piece.empty() || piece.back() != '\n';
  return place_;
}

void Report::Warning(std::string_view where, std::string_view text) {
  ++warnings_;
  std::string line = PlacePrefix();
  line += where;
  line += ": UWAGA: ";
  line += text;
  output_.Line(line);
}

ReadOutcome EndOfFileByteWatch::Read(char* buffer, size_t capacity, size_t* count) {
  const ReadOutcome outcome = source_.Read(buffer, capacity, count);
  if (outcome != ReadOutcome::kData) return outcome;
  // Once the byte has been seen, any later data means that bytes follow it.
  if (seen_) {
    bytes_after_ = true;
  } else if (const void* found = std::memchr(buffer, 0x1A, *count)) {
    seen_ = true;
    const size_t at = static_cast<size_t>(static_cast<const char*>(found) - buffer);
    // A 0x1A that is the chunk's last byte leaves the question open until EndedEarly.
    bytes_after_ = at + 1 < *count;
  }
  return outcome;
}

bool EndOfFileByteWatch::EndedEarly() {
  if (seen_ && !bytes_after_) {
    char probe[256];
    size_t count = 0;
    // When the byte ended its chunk, one more read tells whether anything follows. The probed
    // bytes are taken from the source and not kept.
    bytes_after_ = source_.Read(probe, sizeof probe, &count) == ReadOutcome::kData;
  }
  return seen_ && bytes_after_;
}

}  // namespace rabaty
