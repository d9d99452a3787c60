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

// Writes a magnitude below 2^63 with two decimals using integer arithmetic,
// which is exact: the double is m * 2^e, so 100 times it is a whole number of
// hundredths plus a binary fraction, and that fraction alone decides the
// rounding, a tie (exactly one half) going up. Returns 0 for a larger value.
// Rates are small; to_chars with a precision for every rate instead takes
// about 17 % more CPU time for the 100 MB benchmark order.
size_t FormatOrdinaryRate(double magnitude, char* digits, char* limit) {
  const uint64_t bits = std::bit_cast<uint64_t>(magnitude);
  const int exponent_field = static_cast<int>(bits >> 52);
  uint64_t whole = 0;
  uint64_t hundredths = 0;    // of the part below one
  if (exponent_field != 0) {  // zero and subnormals are far below 0.005
    const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int exponent = exponent_field - 1075;
    if (exponent > 10) return 0;
    if (exponent >= 0) {
      whole = mantissa << exponent;
    } else if (exponent > -64) {
      // 100 * mantissa < 2^60: no overflow.
      const int shift = -exponent;
      const uint64_t scaled = mantissa * 100;
      uint64_t total = scaled >> shift;
      const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
      if (rest >= uint64_t{1} << (shift - 1)) ++total;
      whole = total / 100;
      hundredths = total % 100;
    }  // else below 2^-11: 100 times it is below a half
  }
  char* end = std::to_chars(digits, limit, whole).ptr;
  *end++ = '.';
  *end++ = static_cast<char>('0' + hundredths / 10);
  *end++ = static_cast<char>('0' + hundredths % 10);
  return static_cast<size_t>(end - digits);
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
  if (size_t ordinary = FormatOrdinaryRate(magnitude, digits, limit)) return length + ordinary;
  // From 2^63 on every double is a whole number: its exact digits and ".00",
  // with no rounding to do.
  return length +
         static_cast<size_t>(
             std::to_chars(digits, limit, magnitude, std::chars_format::fixed, 2).ptr - digits);
}

}  // namespace rabaty
