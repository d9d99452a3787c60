// Exact references for the number rules, written for obviousness rather than
// speed: the integer conversion by saturating 64-bit accumulation, and the
// rate text from the full decimal expansion of the double.
#ifndef RABATY_FUZZ_REFERENCE_NUMBERS_H_
#define RABATY_FUZZ_REFERENCE_NUMBERS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace rabaty::fuzz {

struct ReferenceInteger {
  int32_t value;
  size_t consumed;
};

inline bool ReferenceIsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline ReferenceInteger ReferenceConvertInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && ReferenceIsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digits_start = i;
  int64_t magnitude = 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    magnitude = magnitude > (kMax - digit) / 10 ? kMax : magnitude * 10 + digit;
  }
  if (i == digits_start) return {0, 0};
  const int64_t value = negative ? -magnitude : magnitude;
  return {static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max())),
          i};
}

// Decimal digits of a non-negative big integer kept as base 10^9 limbs,
// least significant first.
inline std::string BigDecimalText(const std::vector<uint32_t>& limbs) {
  std::string text;
  for (size_t i = 0; i < limbs.size(); ++i) {
    uint32_t limb = limbs[i];
    const bool top = i + 1 == limbs.size();
    for (int d = 0; d < 9 && (!top || limb != 0); ++d) {
      text.push_back(static_cast<char>('0' + limb % 10));
      limb /= 10;
    }
  }
  if (text.empty()) text = "0";
  return std::string(text.rbegin(), text.rend());
}

// mantissa * 2^shift in decimal.
inline std::string ShiftedDecimalText(uint64_t mantissa, int shift) {
  constexpr uint64_t kBase = 1000000000;
  std::vector<uint32_t> limbs;
  for (; mantissa != 0; mantissa /= kBase) limbs.push_back(static_cast<uint32_t>(mantissa % kBase));
  for (; shift > 0; shift -= 30) {
    const int step = shift < 30 ? shift : 30;
    uint64_t carry = 0;
    for (uint32_t& limb : limbs) {
      const uint64_t product = (uint64_t{limb} << step) + carry;
      limb = static_cast<uint32_t>(product % kBase);
      carry = product / kBase;
    }
    for (; carry != 0; carry /= kBase) limbs.push_back(static_cast<uint32_t>(carry % kBase));
  }
  return BigDecimalText(limbs);
}

// The rate text of the double with these bits: two decimals of the exact
// value, ties away from zero, the sign from the sign bit, and the words for
// infinities and not-a-number values.
inline std::string ReferenceRateText(uint64_t bits) {
  const bool negative = (bits >> 63) != 0;
  const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const std::string sign = negative ? "-" : "";
  if (biased_exponent == 0x7FF) {
    if (fraction == 0) return sign + "inf";
    if (bits == 0xFFF8000000000000u) return "-nan(ind)";
    return sign + "nan";
  }
  // The magnitude is mantissa * 2^exponent.
  const uint64_t mantissa = biased_exponent == 0 ? fraction : fraction | uint64_t{1} << 52;
  const int exponent = (biased_exponent == 0 ? 1 : biased_exponent) - 1075;
  std::string hundredths;
  if (exponent >= 0) {
    hundredths = ShiftedDecimalText(mantissa, exponent) + "00";
  } else {
    // 100 * mantissa < 2^60; dividing by 2^-exponent leaves a quotient that
    // fits 64 bits and a remainder compared with half the divisor.
    const int shift = -exponent;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 100;
    unsigned __int128 quotient = 0;
    bool round_up = false;
    if (shift < 127) {
      quotient = scaled >> shift;
      const unsigned __int128 remainder = scaled - (quotient << shift);
      round_up = remainder >= (static_cast<unsigned __int128>(1) << (shift - 1));
    }
    if (round_up) ++quotient;
    hundredths = ShiftedDecimalText(static_cast<uint64_t>(quotient), 0);
  }
  if (hundredths.size() < 3) hundredths.insert(0, 3 - hundredths.size(), '0');
  hundredths.insert(hundredths.size() - 2, ".");
  return sign + hundredths;
}

}  // namespace rabaty::fuzz

#endif  // RABATY_FUZZ_REFERENCE_NUMBERS_H_
