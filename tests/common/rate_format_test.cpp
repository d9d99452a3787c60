/*
 * Checks FormatRate and FormatInteger against tables of expected texts. Each call goes through a
 * helper that fills the output array with '#' and then checks that nothing from the declared
 * capacity onward was written. The rate rows cover rounding of the exact binary value, carries
 * into a new digit, whole parts beyond 64 bits, the largest and smallest doubles, and infinities
 * and NaNs given by bit pattern. They also cover texts that first pass through ConvertDecimal.
 */
#include "common/rate_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "common/number_conversion.h"

namespace rabaty {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// bit_cast gives a double with exactly these bits, which is how the NaN rows choose their sign and
// payload; no literal can spell those.
double FromBits(uint64_t bits) { return std::bit_cast<double>(bits); }

// The text with a guard behind the capacity, so that a write past it shows.
std::string Rate(double rate) {
  char text[kRateTextCapacity + 8];
  std::memset(text, '#', sizeof text);
  size_t length = FormatRate(rate, text);
  EXPECT_LE(length, kRateTextCapacity);
  // FormatRate gets only a pointer, so the capacity is its whole contract: bytes between the
  // returned length and the capacity may be written, and only those from kRateTextCapacity on must
  // still read '#'.
  EXPECT_EQ(std::string(text + kRateTextCapacity, 8), std::string(8, '#'));
  return std::string(text, length);
}

// Same guard for FormatInteger; the int32 rows reach its longest text, 11 characters for
// -2147483648.
std::string Integer(int32_t value) {
  char text[kIntegerTextCapacity + 8];
  std::memset(text, '#', sizeof text);
  size_t length = FormatInteger(value, text);
  EXPECT_LE(length, kIntegerTextCapacity);
  EXPECT_EQ(std::string(text + kIntegerTextCapacity, 8), std::string(8, '#'));
  return std::string(text, length);
}

struct RateRow {
  double rate;
  const char* text;
};

void ExpectRates(const RateRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // The rows carry no names, so the index and expected text are attached to any failure inside
    // the loop.
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].text);
    EXPECT_EQ(Rate(rows[i].rate), rows[i].text);
  }
}

template <size_t N>
void ExpectRates(const RateRow (&rows)[N]) {
  ExpectRates(rows, N);
}

// The expected texts are the exact decimal values of the doubles rounded to
// hundredths, ties away from zero, as Python's decimal module gives them
// (Decimal(x).quantize(Decimal("0.01"), ROUND_HALF_UP)).

TEST(FormatRate, TwoDecimalsOfTheExactValue) {
  // 2.675 shows why the expected texts follow the double rather than the literal: its double is
  // 2.67499999999999982236431605997495353221893310546875, which is below the tie, so it gives 2.67
  // and not 2.68.
  const RateRow rows[] = {
      {0.0, "0.00"},
      {-0.0, "-0.00"},
      {7.5, "7.50"},
      {-5.0, "-5.00"},
      {1.0, "1.00"},
      {10.0, "10.00"},
      {0.001, "0.00"},
      {-0.001, "-0.00"},
      {0.5, "0.50"},
      {12.34, "12.34"},
      {-12.34, "-12.34"},
      {0.1, "0.10"},
      // Written as ties in decimal, but their doubles lie off the middle.
      {2.675, "2.67"},
      {0.005, "0.01"},                 // 0.005000000000000000104...
      {0x1.47ae147ae147ap-8, "0.00"},  // the double just below 0.005
      {-0.005, "-0.01"},
      {0.015, "0.01"},  // 0.01499999999999999944...
      {0.025, "0.03"},
      {0.035, "0.04"},
      {0.045, "0.04"},
      {1.005, "1.00"},
      {1.115, "1.11"},
      {123456.785, "123456.79"},
      {0.995, "0.99"},
      {9.995, "9.99"},
      // Rounding up carries into the whole part, even into a new digit.
      {0.9951, "1.00"},
      {99.995, "100.00"},
      {999.999, "1000.00"},
      {-999.999, "-1000.00"},
      {4503599627370495.5, "4503599627370495.50"},
      // Where the whole part no longer fits 64 bits: 2^64 and the doubles
      // next to it.
      {0x1p63, "9223372036854775808.00"},
      {0x1.fffffffffffffp63, "18446744073709549568.00"},
      {0x1p64, "18446744073709551616.00"},
      {0x1.0000000000001p64, "18446744073709555712.00"},
      {-0x1.0000000000001p64, "-18446744073709555712.00"},
      {0x1p65, "36893488147419103232.00"},
  };
  ExpectRates(rows);
}

TEST(FormatRate, ExactTiesRoundAwayFromZero) {
  const RateRow rows[] = {
      {0.125, "0.13"},
      {0.375, "0.38"},
      {0.625, "0.63"},
      {0.875, "0.88"},
      {-0.125, "-0.13"},
      {-0.375, "-0.38"},
      {-0.625, "-0.63"},
      {-0.875, "-0.88"},
      {1.125, "1.13"},
      {2.625, "2.63"},
      {-3.875, "-3.88"},
      {1234567.875, "1234567.88"},
      // The largest doubles that still have an eighth.
      {562949953421312.125, "562949953421312.13"},
      {1000000000000000.125, "1000000000000000.13"},
      {-1125899906842623.875, "-1125899906842623.88"},
  };
  ExpectRates(rows);
}

// The largest double has 309 whole digits, so with a sign and ".00" it must still fit
// kRateTextCapacity. The subnormal rows round to zero but keep their sign.
TEST(FormatRate, HugeAndTinyValues) {
  const RateRow rows[] = {
      {1e22, "10000000000000000000000.00"},
      {1e23, "99999999999999991611392.00"},
      {-1e23, "-99999999999999991611392.00"},
      {std::numeric_limits<double>::max(),
       "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558"
       "632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245"
       "490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168"
       "738177180919299881250404026184124858368.00"},
      {-std::numeric_limits<double>::max(),
       "-17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
       "8632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245"
       "490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168"
       "738177180919299881250404026184124858368.00"},
      {0x1.5555555555555p+1022,
       "599231044954105269312429904684344716933113775700126089787245929934816560975882503155496726"
       "591957356987767621388976293036488518492839801342102191628905019402273029673335694612254246"
       "182819392371772548252434233566185237889865409476382732869449788250975730247228147885035681"
       "14237186566502697680960059301391499264.00"},
      {0x1p-1074, "0.00"},
      {-0x1p-1074, "-0.00"},
      {0x1p-1022, "0.00"},
      {0x0.fffffffffffffp-1022, "0.00"},
      {-0x0.fffffffffffffp-1022, "-0.00"},
  };
  ExpectRates(rows);
}

// Rows whose top bit is set come out with a minus sign. Payload bits leave the text unchanged,
// except for kIndefiniteNanBits, which has its own spelling.
TEST(FormatRate, InfinityAndNotANumber) {
  const RateRow rows[] = {
      {kInf, "inf"},
      {-kInf, "-inf"},
      {FromBits(0x7FF8000000000000u), "nan"},
      {FromBits(0x7FF8000000000001u), "nan"},
      {FromBits(0x7FF0000000000001u), "nan"},  // signalling
      {FromBits(0x7FFFFFFFFFFFFFFFu), "nan"},
      {FromBits(0xFFF8000000000001u), "-nan"},
      {FromBits(0xFFF0000000000001u), "-nan"},
      {FromBits(0xFFFFFFFFFFFFFFFFu), "-nan"},
      {FromBits(kIndefiniteNanBits), "-nan(ind)"},
  };
  ExpectRates(rows);
}

// The rows show that exponents past the double range arrive as infinities or a signed zero. Both
// cases of nan(ind) arrive as the indefinite NaN, and 0x1.8p1, 1.5 times 2, reads as 3.
TEST(FormatRate, TextsOfConvertedRates) {
  // The path a rate takes: the definitions text through the decimal
  // conversion, then into the block.
  const struct {
    const char* input;
    const char* text;
  } rows[] = {
      {"0.125", "0.13"},
      {"2.675", "2.67"},
      {"-0.001", "-0.00"},
      {"7.5", "7.50"},
      {"-5", "-5.00"},
      {"-0", "-0.00"},
      {"inf", "inf"},
      {"-INFINITY", "-inf"},
      {"nan", "nan"},
      {"-nan", "-nan"},
      {"nan(abc)", "nan"},
      {"-nan(abc)", "-nan"},
      {"NAN(IND)", "-nan(ind)"},
      {"nan(ind)", "-nan(ind)"},
      {"1e400", "inf"},
      {"-1e400", "-inf"},
      {"-1e-400", "-0.00"},
      {"0x1.8p1", "3.00"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(Rate(ConvertDecimal(row.input).value), row.text);
  }
}

// The minimum int32 has no positive counterpart in int32, so it and its neighbour check the value
// whose magnitude does not fit.
TEST(FormatInteger, Samples) {
  const struct {
    int32_t value;
    const char* text;
  } rows[] = {
      {0, "0"},
      {7, "7"},
      {-7, "-7"},
      {10, "10"},
      {-42, "-42"},
      {1000000, "1000000"},
      {std::numeric_limits<int32_t>::max(), "2147483647"},
      {std::numeric_limits<int32_t>::min(), "-2147483648"},
      {std::numeric_limits<int32_t>::min() + 1, "-2147483647"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Integer(row.value), row.text);
  }
}

}  // namespace
}  // namespace rabaty
