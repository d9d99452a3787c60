// The numbers of a discount block as text, without printf: the C runtimes of
// the two targets round and spell them differently.
#ifndef RABATY_COMMON_RATE_FORMAT_H_
#define RABATY_COMMON_RATE_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace rabaty {

// Room for any rate text: the largest double has 309 digits before the point,
// then a sign, the point and two decimals.
inline constexpr size_t kRateTextCapacity = 320;
// Room for any 32-bit integer: ten digits and a sign.
inline constexpr size_t kIntegerTextCapacity = 12;

// Plain decimal, a minus sign when negative, no leading zeros or blanks.
//   0 -> "0";  -42 -> "-42";  -2147483648 -> "-2147483648"
size_t FormatInteger(int32_t value, char* text);

// The rate with exactly two decimals of its exact double value, a tie between
// two hundredths rounded away from zero, and a minus sign whenever the sign bit
// is set. `text` must hold kRateTextCapacity bytes; no terminator is written.
//   7.5      -> "7.50"       -5       -> "-5.00"
//   0.125    -> "0.13"       -0.125   -> "-0.13"   (ties away from zero)
//   0.375    -> "0.38"       2.675    -> "2.67"    (the double lies below 2.675)
//   0.001    -> "0.00"       -0.001   -> "-0.00"
//   1e23     -> "99999999999999991611392.00"  (the exact value of the double)
//   +inf     -> "inf"        -inf     -> "-inf"
//   nan      -> "nan"        the value of "-nan" -> "-nan"
//   the value of "NAN(IND)" (kIndefiniteNanBits, which is also -NAN) -> "-nan(ind)"
size_t FormatRate(double rate, char* text);

}  // namespace rabaty

#endif  // RABATY_COMMON_RATE_FORMAT_H_
