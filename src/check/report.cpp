#include "check/report.h"

#include <cstring>
#include <limits>

#include "common/rate_format.h"

namespace rabaty {

std::string IntegerText(int64_t value) {
  constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
  constexpr int64_t kLeast = std::numeric_limits<int32_t>::min();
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

// The characters of Windows-1250's bytes 0x80 to 0xFF; U+FFFD for the five
// bytes it leaves undefined.
constexpr char16_t kWindows1250High[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the UTF-8 sequence at the start of `text`, 0 when none is
// there (only the forms of up to three bytes and four-byte ones are known).
size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length == 0 || text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t length = Utf8SequenceLength(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::string QuotedText(std::string_view bytes, size_t max_chars) {
  return "„" + DisplayText(bytes, max_chars) + "”";
}

std::string CommandLineName(std::string_view name) {
  const std::string text = DisplayText(name, kNameChars);
  if (text.find_first_of(" \t") == std::string::npos) return text;
  return "\"" + text + "\"";
}

std::string DisplayText(std::string_view bytes, size_t max_chars) {
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.remove_suffix(1);
  const bool utf8 = IsUtf8(bytes);
  std::string text;
  size_t characters = 0;
  for (size_t i = 0; i < bytes.size(); ++characters) {
    if (characters == max_chars) {
      text += "…";
      break;
    }
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x20 && byte != '\t') {
      text += '?';
      ++i;
    } else if (byte < 0x80) {
      text += static_cast<char>(byte);
      ++i;
    } else if (utf8) {
      const size_t length = Utf8SequenceLength(bytes.substr(i));
      text.append(bytes.substr(i, length));
      i += length;
    } else {
      AppendUtf8(kWindows1250High[byte - 0x80], text);
      ++i;
    }
  }
  return text;
}

std::string CountText(int64_t count, std::string_view one, std::string_view few,
                      std::string_view many) {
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
  continued_ = piece.empty() || piece.back() != '\n';
  return place_;
}

void Report::Warning(std::string_view where, std::string_view text) {
  ++warnings_;
  std::string line(where);
  line += ": UWAGA: ";
  line += text;
  output_.Line(line);
}

ReadOutcome EndOfFileByteWatch::Read(char* buffer, size_t capacity, size_t* count) {
  const ReadOutcome outcome = source_.Read(buffer, capacity, count);
  if (outcome != ReadOutcome::kData) return outcome;
  if (seen_) {
    bytes_after_ = true;
  } else if (const void* found = std::memchr(buffer, 0x1A, *count)) {
    seen_ = true;
    const size_t at = static_cast<size_t>(static_cast<const char*>(found) - buffer);
    bytes_after_ = at + 1 < *count;
  }
  return outcome;
}

bool EndOfFileByteWatch::EndedEarly() {
  if (seen_ && !bytes_after_) {
    char probe[256];
    size_t count = 0;
    bytes_after_ = source_.Read(probe, sizeof probe, &count) == ReadOutcome::kData;
  }
  return seen_ && bytes_after_;
}

}  // namespace rabaty
