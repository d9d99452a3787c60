#include "common/number_conversion.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>
#include <system_error>

#include "common/ascii.h"

namespace rabaty {

namespace {

constexpr uint64_t kQuietNanBits = 0x7FF8000000000000u;
constexpr uint64_t kSignBit = 0x8000000000000000u;
// Negating the plain not-a-number would give exactly kIndefiniteNanBits, which
// the rate text writes as "-nan(ind)"; the lowest payload bit keeps a "-nan"
// apart from it.
constexpr uint64_t kNegativeNanBits = 0xFFF8000000000001u;

// Position of the first character that is not white space.
size_t SkipSpace(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  return i;
}

// The sign at text[*i], if any; moves *i past it.
bool TakeSign(std::string_view text, size_t* i) {
  if (*i < text.size() && (text[*i] == '+' || text[*i] == '-')) return text[(*i)++] == '-';
  return false;
}

// A rough power of the radix of a number that the parser found out of the range
// of double: positive when it overflowed, negative when it underflowed. Such
// numbers lie hundreds of powers of ten beyond the limits, so counting the
// digits before the first significant one is precise enough.
// Hexadecimal digits count 4 binary places each, against a binary exponent.
int64_t MagnitudeOfOutOfRange(std::string_view number, bool hexadecimal) {
  const int64_t digit_weight = hexadecimal ? 4 : 1;
  const char exponent_letter = hexadecimal ? 'p' : 'e';
  int64_t magnitude = 0;
  size_t i = 0;
  bool significant = false;
  bool after_point = false;
  for (; i < number.size(); ++i) {
    char c = number[i];
    if (c == '.') {
      after_point = true;
      continue;
    }
    if (!(hexadecimal ? IsHexDigit(c) : IsDigit(c))) break;
    if (c != '0') significant = true;
    if (!after_point && significant) magnitude += digit_weight;
    if (after_point && !significant) magnitude -= digit_weight;
    if (significant && after_point) break;
  }
  while (i < number.size() && ToLower(number[i]) != exponent_letter) ++i;
  size_t e = i + 1;
  bool negative = TakeSign(number, &e);
  int64_t exponent = 0;
  for (; e < number.size() && IsDigit(number[e]); ++e) {
    if (exponent < 1000000) exponent = exponent * 10 + (number[e] - '0');
  }
  return magnitude + (negative ? -exponent : exponent);
}

double WithSign(double value, bool negative) {
  return negative ? std::bit_cast<double>(std::bit_cast<uint64_t>(value) ^ kSignBit) : value;
}

// The length of the hexadecimal form at the start of `digits`, the text after
// "0x": digits with an optional point, then a binary exponent only when a
// digit follows its letter and optional sign. The standard library's parser
// is handed no more than this, since it takes an exponent such as "p+-1" for
// "p-1".
size_t HexadecimalLength(std::string_view digits) {
  size_t i = 0;
  while (i < digits.size() && IsHexDigit(digits[i])) ++i;
  if (i < digits.size() && digits[i] == '.') {
    ++i;
    while (i < digits.size() && IsHexDigit(digits[i])) ++i;
  }
  if (i < digits.size() && ToLower(digits[i]) == 'p') {
    size_t e = i + 1;
    if (e < digits.size() && (digits[e] == '+' || digits[e] == '-')) ++e;
    if (e < digits.size() && IsDigit(digits[e])) {
      while (e < digits.size() && IsDigit(digits[e])) ++e;
      i = e;
    }
  }
  return i;
}

// The number after the sign, in one of the four forms. *consumed stays 0 when
// there is none.
double ConvertUnsigned(std::string_view text, size_t* consumed) {
  const char* first = text.data();
  const char* last = first + text.size();
  // A second sign is not part of any form; the parser below would take it.
  if (text.empty() || text[0] == '+' || text[0] == '-') return 0.0;

  bool hexadecimal =
      StartsWithNoCase(text, "0x") && text.size() > 2 &&
      (IsHexDigit(text[2]) || (text[2] == '.' && text.size() > 3 && IsHexDigit(text[3])));
  std::string_view number = hexadecimal ? text.substr(2) : text;
  if (hexadecimal) last = number.data() + HexadecimalLength(number);
  double value = 0.0;
  std::from_chars_result result =
      std::from_chars(number.data(), last, value,
                      hexadecimal ? std::chars_format::hex : std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) return 0.0;
  *consumed = static_cast<size_t>(result.ptr - first);
  std::string_view taken(number.data(), static_cast<size_t>(result.ptr - number.data()));
  if (result.ec == std::errc::result_out_of_range) {
    return MagnitudeOfOutOfRange(taken, hexadecimal) > 0 ? std::numeric_limits<double>::infinity()
                                                         : 0.0;
  }
  if (value != value) {
    // One not-a-number for every spelling, but the indefinite one of NAN(IND).
    return std::bit_cast<double>(StartsWithNoCase(taken, "nan(ind)") ? kIndefiniteNanBits
                                                                     : kQuietNanBits);
  }
  return value;
}

}  // namespace

DecimalConversion ConvertDecimal(std::string_view text) {
  size_t i = SkipSpace(text);
  bool negative = TakeSign(text, &i);
  size_t consumed = 0;
  double value = ConvertUnsigned(text.substr(i), &consumed);
  if (consumed == 0) return {0.0, 0};
  if (negative && std::bit_cast<uint64_t>(value) == kQuietNanBits) {
    return {std::bit_cast<double>(kNegativeNanBits), i + consumed};
  }
  return {WithSign(value, negative), i + consumed};
}

}  // namespace rabaty
