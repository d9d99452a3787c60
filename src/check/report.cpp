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
