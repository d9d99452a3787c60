// The two number conversions of the system, independent of any locale and of
// the C runtime (whose strtod differs between targets).
//
// Both skip leading white space (blank, tab, LF, VT, FF, CR), take an optional
// sign and stop at the first character that cannot continue the number. Both
// report how many characters they consumed; with no number that is 0.
#ifndef RABATY_COMMON_NUMBER_CONVERSION_H_
#define RABATY_COMMON_NUMBER_CONVERSION_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "common/ascii.h"

namespace rabaty {

struct IntegerConversion {
  int32_t value;
  size_t consumed;
};

// Decimal digits after the sign, saturating at the ends of the 32-bit range.
//   "42"            -> 42, consumed 2
//   "  -17xyz"      -> -17, consumed 5
//   "+8"            -> 8
//   "- 8"           -> 0, consumed 0 (no digits directly after the sign)
//   "abc"           -> 0, consumed 0
//   "2147483648"    -> 2147483647 (saturated)
//   "-99999999999"  -> -2147483648 (saturated)
//   "0x1F"          -> 0, consumed 1 (hexadecimal is not taken)
// Defined here, to be inlined into the scan's loop: bounded by the end of the
// text (a line or piece of one), it needs no terminator. Against a call, this
// saves about 2 instructions a line on the 10 MB benchmark order
// (cachegrind).
inline IntegerConversion ConvertInteger(std::string_view text) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  const char* c = first;
  bool negative = false;
  // The numbers of the files mostly start with their first digit: white space
  // and a sign are looked for only in front of something else.
  if (c != last && !IsDigit(*c)) {
    while (c != last && IsSpace(*c)) ++c;
    if (c != last && (*c == '+' || *c == '-')) negative = *c++ == '-';
  }
  // Accumulated up to one past the 32-bit maximum, the magnitude of the
  // minimum; more digits are still consumed but change nothing.
  constexpr uint64_t kLimit = uint64_t{std::numeric_limits<int32_t>::max()} + 1;
  const char* const digits = c;
  uint64_t magnitude = 0;
  // The digit's value found once, for the test and the sum: about 3
  // instructions a line fewer on the 10 MB benchmark order (cachegrind).
  for (; c != last; ++c) {
    const uint64_t digit = static_cast<uint64_t>(static_cast<unsigned char>(*c)) - '0';
    if (digit > 9) break;
    magnitude = magnitude * 10 + digit;
    if (magnitude > kLimit) magnitude = kLimit;
  }
  if (c == digits) return {0, 0};
  const auto consumed = static_cast<size_t>(c - first);
  if (negative) return {static_cast<int32_t>(-static_cast<int64_t>(magnitude)), consumed};
  if (magnitude == kLimit) return {std::numeric_limits<int32_t>::max(), consumed};
  return {static_cast<int32_t>(magnitude), consumed};
}

struct DecimalConversion {
  double value;
  size_t consumed;
};

// The bits of the value that "NAN(IND)" converts to: the quiet not-a-number
// with the sign bit set and no payload, which the rate text writes as
// "-nan(ind)".
inline constexpr uint64_t kIndefiniteNanBits = 0xFFF8000000000000u;

// A decimal, hexadecimal, infinity or not-a-number text, rounded to the
// nearest double (ties to even).
//   "7.5"        -> 7.5
//   " +.5e1x"    -> 5, consumed 6
//   "1e"         -> 1, consumed 1 (an exponent letter needs digits)
//   "12,5"       -> 12, consumed 2 (the point is the only separator)
//   "."          -> 0, consumed 0
//   "-0"         -> -0
//   "0x1.8p1"    -> 3
//   "0x"         -> 0, consumed 1 (the number is the 0 before the x)
//   "1e400"      -> +infinity;  "-1e400" -> -infinity
//   "1e-400"     -> 0;  "-1e-400" -> -0;  "4e-324" -> 4.94e-324 (subnormal)
//   "Infinity"   -> +infinity, consumed 8;  "-inf" -> -infinity
//   "nan"        -> not a number (bits 0x7FF8000000000000)
//   "nan(abc_1)" -> the same, consumed 10
//   "NAN(IND)"   -> not a number with the bits kIndefiniteNanBits
//   "-nan"       -> not a number with the sign bit set, not kIndefiniteNanBits
DecimalConversion ConvertDecimal(std::string_view text);

}  // namespace rabaty

#endif  // RABATY_COMMON_NUMBER_CONVERSION_H_
