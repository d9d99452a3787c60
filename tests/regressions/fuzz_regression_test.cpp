// Inputs the fuzz targets (fuzz/) once failed on, kept so that the fault
// cannot come back unnoticed. Each row names the property it broke; the same
// inputs stand in fuzz/corpus/ as seeds.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string_view>

#include "common/number_conversion.h"

namespace rabaty {
namespace {

struct DecimalRow {
  std::string_view input;
  uint64_t bits;
  size_t consumed;
};

TEST(FuzzRegression, ConvertDecimal) {
  const DecimalRow rows[] = {
      // The standard library's hexadecimal parser took "p+-10745" as the
      // exponent -10745; a sign after the sign leaves the exponent without
      // digits, so the number is 0x58 alone.
      {"0x58p+-10745~0\xD1\x0Cx", 0x4056000000000000u, 4},
      {"0x1p+-1", 0x3FF0000000000000u, 3},
      {"-0x1.8p-+2", 0xBFF8000000000000u, 6},
  };
  for (const DecimalRow& row : rows) {
    SCOPED_TRACE(row.input);
    const DecimalConversion converted = ConvertDecimal(row.input);
    EXPECT_EQ(std::bit_cast<uint64_t>(converted.value), row.bits);
    EXPECT_EQ(converted.consumed, row.consumed);
  }
}

}  // namespace
}  // namespace rabaty
