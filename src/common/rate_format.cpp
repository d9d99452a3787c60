#include "common/rate_format.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#include "common/number_conversion.h"

namespace rabaty {

namespace {

constexpr uint64_t kSignBit = 0x8000000000000000u;

size_t CopyWord(const char* word, char* text) {
  size_t length = std::strlen(word);
  std::memcpy(text, word, length);
  return length;
}

// True when the rate lies exactly halfway between two hundredths. That needs
// 100 * |rate| = n + 1/2, which a binary fraction meets only when 8 * |rate|
// is an odd integer (0.125, 0.375, ..., 2.625, ...). Beyond 2^52 every double
// is an even integer.
bool IsHundredthsTie(double magnitude) {
  if (!(magnitude < 0x1p52)) return false;
  double eighths = magnitude * 8;  // exact: a power of two
  uint64_t whole = static_cast<uint64_t>(eighths);
  return static_cast<double>(whole) == eighths && (whole & 1) == 1;
}

}  // namespace

size_t FormatInteger(int32_t value, char* text) {
  return static_cast<size_t>(std::to_chars(text, text + kIntegerTextCapacity, value).ptr - text);
}

size_t FormatRate(double rate, char* text) {
  const uint64_t bits = std::bit_cast<uint64_t>(rate);
  const bool negative = (bits & kSignBit) != 0;
  if (rate != rate) {
    if (bits == kIndefiniteNanBits) return CopyWord("-nan(ind)", text);
    return CopyWord(negative ? "-nan" : "nan", text);
  }
  const double magnitude = std::bit_cast<double>(bits & ~kSignBit);
  if (magnitude == std::numeric_limits<double>::infinity()) {
    return CopyWord(negative ? "-inf" : "inf", text);
  }
  size_t length = 0;
  if (negative) text[length++] = '-';
  char* digits = text + length;
  char* limit = text + kRateTextCapacity;
  if (!IsHundredthsTie(magnitude)) {
    // to_chars gives the exact value correctly rounded; only its ties (to even)
    // differ from ours, and those are handled below.
    return length + static_cast<size_t>(
                        std::to_chars(digits, limit, magnitude, std::chars_format::fixed, 2).ptr -
                        digits);
  }
  // A tie has exactly three decimals ending in 25 or 75, like 0.125 or 3.875:
  // rounding away from zero raises the second decimal from 2 to 3 or from 7 to
  // 8, and never carries.
  char* end = std::to_chars(digits, limit, magnitude, std::chars_format::fixed, 3).ptr;
  --end;  // drop the 5
  ++end[-1];
  return length + static_cast<size_t>(end - digits);
}

}  // namespace rabaty
