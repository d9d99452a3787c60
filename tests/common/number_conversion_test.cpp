#include "common/number_conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace rabaty {
namespace {

using namespace std::string_view_literals;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kSmallestSubnormal = 0x1p-1074;
constexpr uint64_t kQuietNan = 0x7FF8000000000000u;
constexpr uint64_t kSignBit = 0x8000000000000000u;

uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }

struct IntegerRow {
  std::string_view input;
  int32_t value;
  size_t consumed;
};

TEST(ConvertInteger, Samples) {
  const IntegerRow rows[] = {
      {"", 0, 0},
      {"0", 0, 1},
      {"42", 42, 2},
      {"007", 7, 3},
      {"-0", 0, 2},
      {"+8", 8, 2},
      {"-8", -8, 2},
      {"12ab", 12, 2},
      {"1 2", 1, 1},
      {"1.9", 1, 1},
      {"1e3", 1, 1},
      {"0x1F", 0, 1},
      // The six white space characters, and nothing else, are skipped.
      {" \t\n\v\f\r7", 7, 7},
      {"\r\n-3\r\n", -3, 4},
      {"   ", 0, 0},
      {"\xA0"
       "5",
       0, 0},
      {"\x85"
       "5",
       0, 0},
      {"\0"
       "5"sv,
       0, 0},
      // A sign needs digits directly behind it, and only one sign is taken.
      {"+", 0, 0},
      {"-", 0, 0},
      {"- 8", 0, 0},
      {"+-1", 0, 0},
      {"--1", 0, 0},
      {"-x", 0, 0},
      {"abc", 0, 0},
  };
  for (const IntegerRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.input)));
    IntegerConversion result = ConvertInteger(row.input);
    EXPECT_EQ(result.value, row.value);
    EXPECT_EQ(result.consumed, row.consumed);
  }
}

TEST(ConvertInteger, ClampsBeyondInt32) {
  const IntegerRow rows[] = {
      {"2147483647", kMax, 10},
      {"2147483648", kMax, 10},
      {"+2147483648", kMax, 11},
      {"-2147483648", kMin, 11},
      {"-2147483649", kMin, 11},
      {"-2147483647", kMin + 1, 11},
      // Values that a 32-bit or 64-bit wrap would turn into small or negative ones.
      {"4294967295", kMax, 10},
      {"4294967296", kMax, 10},
      {"4294967337", kMax, 10},
      {"-4294967296", kMin, 11},
      {"18446744073709551616", kMax, 20},
      {"-18446744073709551617", kMin, 21},
      {"99999999999999999999999999999999999999x", kMax, 38},
      {"-99999999999", kMin, 12},
      // Leading zeros do not count towards the range.
      {"0000000000000000002147483647", kMax, 28},
      {"-000000000000000000002147483648", kMin, 31},
      {"000000000000000000000000042", 42, 27},
      {"-0000000000000000000001999999999", -1999999999, 32},
      {"9999999999999999999", kMax, 19},
  };
  for (const IntegerRow& row : rows) {
    SCOPED_TRACE(row.input);
    IntegerConversion result = ConvertInteger(row.input);
    EXPECT_EQ(result.value, row.value);
    EXPECT_EQ(result.consumed, row.consumed);
  }
}

TEST(ConvertInteger, StopsAtTheEndOfTheView) {
  // The text is a view into a longer line: nothing past its end is read.
  std::string_view line = "12345";
  IntegerConversion result = ConvertInteger(line.substr(0, 3));
  EXPECT_EQ(result.value, 123);
  EXPECT_EQ(result.consumed, 3u);
}

struct DecimalRow {
  std::string input;
  double value;  // compared by its bits, so that -0 and the NaNs count
  size_t consumed;
};

void ExpectDecimalRows(const DecimalRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const DecimalRow& row = rows[i];
    SCOPED_TRACE(testing::PrintToString(row.input));
    DecimalConversion result = ConvertDecimal(row.input);
    EXPECT_EQ(Bits(result.value), Bits(row.value))
        << "got " << result.value << ", expected " << row.value;
    EXPECT_EQ(result.consumed, row.consumed);
  }
}

template <size_t N>
void ExpectDecimalRows(const DecimalRow (&rows)[N]) {
  ExpectDecimalRows(rows, N);
}

TEST(ConvertDecimal, DecimalForms) {
  const DecimalRow rows[] = {
      {"7.5", 7.5, 3},
      {"0", 0.0, 1},
      {"-0", -0.0, 2},
      {"-0.0e5", -0.0, 6},
      {"+0.0", 0.0, 4},
      {".5", 0.5, 2},
      {"5.", 5.0, 2},
      {"-.25", -0.25, 4},
      {"0001.5000", 1.5, 9},
      {"1E5", 1e5, 3},
      {"1e+05", 1e5, 5},
      {"2.5E-1", 0.25, 6},
      {"1e0001", 10.0, 6},
      {"0e999999", 0.0, 8},
      {"12,5", 12.0, 2},
      {"1.2.3", 1.2, 3},
      {"1 e5", 1.0, 1},
      {"1_000", 1.0, 1},
      {"1d5", 1.0, 1},
      {" +.5e1x", 5.0, 6},
      {" \t\n\v\f\r2", 2.0, 7},
      // An exponent letter without digits after it is not part of the number.
      {"1e", 1.0, 1},
      {"1E+", 1.0, 1},
      {"1e-", 1.0, 1},
      {"1.5e", 1.5, 3},
      {"1ex", 1.0, 1},
      {"1e 5", 1.0, 1},
      {"1e+-5", 1.0, 1},
      {".5e", 0.5, 2},
      // No digit before or after the point: no number.
      {"", 0.0, 0},
      {".", 0.0, 0},
      {"-.", 0.0, 0},
      {".e1", 0.0, 0},
      {"+.e1", 0.0, 0},
      {"e1", 0.0, 0},
      {"+", 0.0, 0},
      {"-", 0.0, 0},
      {"- 1", 0.0, 0},
      {"+-1", 0.0, 0},
      {"--1", 0.0, 0},
      {"   ", 0.0, 0},
      {"\xA0"
       "1",
       0.0, 0},
      {"x1", 0.0, 0},
      {std::string("\0"
                   "1",
                   2),
       0.0, 0},
  };
  ExpectDecimalRows(rows);
}

TEST(ConvertDecimal, HexadecimalForms) {
  const DecimalRow rows[] = {
      {"0x1F", 31.0, 4},
      {"0X1f", 31.0, 4},
      {"0xAbCdEf", 11259375.0, 8},
      {"-0x10", -16.0, 5},
      {"+0x10", 16.0, 5},
      {" 0x1", 1.0, 4},
      {"0x1e5", 485.0, 5},
      {"0x1.8p1", 3.0, 7},
      {"0x1.8P+1", 3.0, 8},
      {"0X1P-2", 0.25, 6},
      {"0x.8", 0.5, 4},
      {"0x.8p1", 1.0, 6},
      {"0x1.", 1.0, 4},
      {"0x0", 0.0, 3},
      {"-0x0", -0.0, 4},
      {"0x1p10x", 1024.0, 6},
      // A binary exponent letter without digits after it is not part of the number.
      {"0x1p", 1.0, 3},
      {"0x1p-", 1.0, 3},
      {"0x1P+", 1.0, 3},
      {"0x1pA", 1.0, 3},
      // Without a hexadecimal digit the number is the 0 before the x.
      {"0x", 0.0, 1},
      {"0X", 0.0, 1},
      {"-0x", -0.0, 2},
      {"0x.", 0.0, 1},
      {"0x.p1", 0.0, 1},
      {"0xp1", 0.0, 1},
      {"0xg", 0.0, 1},
      {"0x 1", 0.0, 1},
      {"0x+1", 0.0, 1},
      {"00x1", 0.0, 2},
      // Ties between two doubles go to the even one, in the middle of the
      // range and at its ends.
      {"0x1.fffffffffffff8p0", 2.0, 20},
      {"0x1.00000000000008p0", 1.0, 20},
      {"0x1.00000000000018p0", 0x1.0000000000002p0, 20},
      {"0x1.000000000000080000000000000001p0", 0x1.0000000000001p0, 36},
      {"0x1.fffffffffffffp1023", kLargest, 22},
      {"0x1.fffffffffffff7ffp1023", kLargest, 25},
      {"0x1.fffffffffffff8p1023", kInf, 23},
      {"0x1p1024", kInf, 8},
      {"-0x1p1024", -kInf, 9},
      {"0x1p99999999999999999999", kInf, 24},
      {"0x1p-1022", 0x1p-1022, 9},
      {"0x1p-1074", kSmallestSubnormal, 9},
      {"0x1p-1075", 0.0, 9},
      {"-0x1p-1075", -0.0, 10},
      {"0x1.0000000000001p-1075", kSmallestSubnormal, 23},
      {"0x1.8p-1074", 0x1p-1073, 11},
      {"0x1p-1076", 0.0, 9},
      {"0x1p-99999999999999999999", 0.0, 25},
      {"-0x1p-99999999999999999999", -0.0, 26},
      {"0x0p99999999999999999999", 0.0, 24},
      {"0x.00000000000000000000000000000000000000001p1", 0x1p-163, 46},
  };
  ExpectDecimalRows(rows);
}

TEST(ConvertDecimal, HexadecimalDigitStringsBeyondTheRange) {
  // 300 hexadecimal digits are 1200 binary places: far beyond double.
  std::string huge = "0x" + std::string(300, 'f');
  std::string tiny = "0x0." + std::string(300, '0') + "1";
  std::string unit = "0x0." + std::string(300, '0') + "1p1204";
  const DecimalRow rows[] = {
      {huge, kInf, huge.size()},
      {"-" + huge, -kInf, huge.size() + 1},
      {tiny, 0.0, tiny.size()},
      {unit, 1.0, unit.size()},
  };
  ExpectDecimalRows(rows);
}

TEST(ConvertDecimal, InfinityAndNotANumberWords) {
  const double nan = std::bit_cast<double>(kQuietNan);
  const double indefinite = std::bit_cast<double>(kIndefiniteNanBits);
  const DecimalRow rows[] = {
      {"inf", kInf, 3},
      {"INF", kInf, 3},
      {"iNf", kInf, 3},
      {"+inf", kInf, 4},
      {"-Inf", -kInf, 4},
      {" \t-inf", -kInf, 6},
      {"infinity", kInf, 8},
      {"INFINITY", kInf, 8},
      {"-InFiNiTy", -kInf, 9},
      {"infinityx", kInf, 8},
      {"infinit", kInf, 3},
      {"infx", kInf, 3},
      {"inf(1)", kInf, 3},
      {"in", 0.0, 0},
      {"i", 0.0, 0},
      {"-in", 0.0, 0},
      {"- inf", 0.0, 0},
      {"nan", nan, 3},
      {"NAN", nan, 3},
      {"NaN", nan, 3},
      {"+nan", nan, 4},
      {"nanx", nan, 3},
      {"nan(abc_1)", nan, 10},
      {"NAN(123)", nan, 8},
      {"nan(_)", nan, 6},
      {"nan()", nan, 5},
      // A parenthesis that the run does not close is not part of the number.
      {"nan(", nan, 3},
      {"nan(abc", nan, 3},
      {"nan(a-b)", nan, 3},
      {"nan(a b)", nan, 3},
      {"nan)", nan, 3},
      {"na", 0.0, 0},
      {"n", 0.0, 0},
      {"nan(ind)", indefinite, 8},
      {"NAN(IND)", indefinite, 8},
      {"NaN(InD)", indefinite, 8},
      {" nan(ind)x", indefinite, 9},
      {"+nan(ind)", indefinite, 9},
      // Only the exact run IND is the indefinite value.
      {"nan(indx)", nan, 9},
      {"nan(in)", nan, 7},
      {"nan(ind", nan, 3},
      {"nan(ind_)", nan, 9},
  };
  ExpectDecimalRows(rows);
}

TEST(ConvertDecimal, MinusNotANumberKeepsApartFromTheIndefiniteValue) {
  // The rate text writes a negative not-a-number as "-nan" and the value of
  // NAN(IND) as "-nan(ind)": the two must not come out as the same bits.
  const struct {
    std::string_view input;
    size_t consumed;
  } rows[] = {{"-nan", 4}, {"-NaN", 4}, {" -nan(abc_1)", 12}, {"-nan(", 4}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    DecimalConversion result = ConvertDecimal(row.input);
    EXPECT_TRUE(result.value != result.value);
    EXPECT_NE(Bits(result.value) & kSignBit, 0u);
    EXPECT_NE(Bits(result.value), kIndefiniteNanBits);
    EXPECT_EQ(result.consumed, row.consumed);
  }
  // A minus sign turns the sign bit of the indefinite value off, as it turns
  // off the sign of any other value.
  DecimalConversion result = ConvertDecimal("-nan(ind)");
  EXPECT_EQ(Bits(result.value), kQuietNan);
  EXPECT_EQ(result.consumed, 9u);
}

TEST(ConvertDecimal, OverflowGivesSignedInfinity) {
  std::string ones = "1" + std::string(400, '0');
  std::string scaled_down = ones + "e-400";
  std::string scaled_up = "0." + std::string(400, '0') + "1e800";
  const DecimalRow rows[] = {
      {"1e309", kInf, 5},
      {"-1e309", -kInf, 6},
      {"1e400", kInf, 5},
      {"-1e400", -kInf, 6},
      {"1e99999999999999999999", kInf, 22},
      {"-1e99999999999999999999x", -kInf, 23},
      {"1.7976931348623157e308", kLargest, 22},
      // The halfway point between the largest double and 2^1024 lies at
      // 1.797693134862315807...e308.
      {"1.7976931348623158e308", kLargest, 22},
      {"1.7976931348623159e308", kInf, 22},
      {"-1.7976931348623159e308", -kInf, 23},
      {ones, kInf, ones.size()},
      {"-" + ones, -kInf, ones.size() + 1},
      {scaled_down, 1.0, scaled_down.size()},
      {scaled_up, kInf, scaled_up.size()},
  };
  ExpectDecimalRows(rows);
}

// The exact decimal value of 2^-1075, halfway between zero and the smallest
// subnormal double.
constexpr char kHalfOfSmallestSubnormal[] =
    "2.47032822920623272088284396434110686182529901307162382212792841250337753635"
    "1043759326499181808179961898982823477228588654633283551779698981993873980053"
    "9093906315035659515570226392290858392449105184435931802849936536152500319370"
    "4576782492193656236698636584807570015857692699037063119282795585513329278343"
    "3840935197801553124659726357957462276646527282722005637400648549997709659947"
    "0454020828166226237857393450736339007967761930577506740176324673600968951340"
    "5355374585166611342237666786041621596804619144672918403005300575308490487653"
    "9171138659164623952491262365388187963623937328042389101867234849766823508986"
    "3388587925628302755995657524455507255189313690836254779186948667994968324049"
    "705821028513185451396213837722826145437693412532098591327667236328125e-324";
// The exact value of 3 * 2^-1075, halfway between the two smallest subnormals.
constexpr char kThreeHalvesOfSmallestSubnormal[] =
    "7.41098468761869816264853189302332058547589703921487146638378523751013260905"
    "3131277979497545424539885696948470431685765963899850655339096945981621940161"
    "7281718945106978546710679176872575177347315553307795408549809608457500958111"
    "3730347476580968710095909754422710047573078097111189357848386756539987835030"
    "1522805593404659373979179073872386829939581848166016912201945649993128979841"
    "1362062484498678713572180352209017023903285791732520220528974020802906854021"
    "6066123755499834026713000358124864790413857434018755209015901725925471462961"
    "7513415977493871857473787096164563890871811984127167305601704549300470526959"
    "0165763776884908267986972573366521765567941072508764337560846003984904972149"
    "117463085539556354188641513168478436313080237596295773983001708984375e-324";
// The exact value of 2^1024 - 2^970, halfway between the largest double and
// 2^1024.
constexpr char kHalfwayAboveLargest[] =
    "1797693134862315807937289714053034150799341327100378269361737789804449682927"
    "6475094664901797758720709633028641669288791094655554785194040263065748867150"
    "5820681908902000708383676273854845817711531764475730270069855571366959622842"
    "9148198608349364752927190741684443655107043427115596995080930428801779041744"
    "97792";

TEST(ConvertDecimal, ExactHalfwayPointsAtTheEndsOfTheRange) {
  std::string half(kHalfOfSmallestSubnormal);
  std::string three_halves(kThreeHalvesOfSmallestSubnormal);
  std::string halfway(kHalfwayAboveLargest);
  std::string below_halfway = halfway;
  below_halfway.back() = '1';
  const DecimalRow rows[] = {
      // Ties to even: zero is even, so the exact half rounds down; a digit
      // more beyond it rounds up.
      {half, 0.0, half.size()},
      {"-" + half, -0.0, half.size() + 1},
      {half.substr(0, half.size() - 5) + "1" + half.substr(half.size() - 5), kSmallestSubnormal,
       half.size() + 1},
      {three_halves, 0x1p-1073, three_halves.size()},
      // The largest double is odd: its tie goes up, out of the range.
      {halfway, kInf, halfway.size()},
      {"-" + halfway, -kInf, halfway.size() + 1},
      {below_halfway, kLargest, below_halfway.size()},
      {halfway + ".5", kInf, halfway.size() + 2},
  };
  ExpectDecimalRows(rows);
}

TEST(ConvertDecimal, UnderflowGivesZeroOrSubnormal) {
  std::string tiny = "0." + std::string(400, '0') + "1";
  std::string ones = "1" + std::string(400, '0') + "e-800";
  const DecimalRow rows[] = {
      {"1e-400", 0.0, 6},
      {"-1e-400", -0.0, 7},
      {"1e-99999999999999999999", 0.0, 23},
      {"-1e-99999999999999999999", -0.0, 24},
      {tiny, 0.0, tiny.size()},
      {"-" + tiny, -0.0, tiny.size() + 1},
      {ones, 0.0, ones.size()},
      {"4.9406564584124654e-324", kSmallestSubnormal, 23},
      {"4e-324", kSmallestSubnormal, 6},
      {"3e-324", kSmallestSubnormal, 6},
      {"-3e-324", -kSmallestSubnormal, 7},
      {"2.4703282292062328e-324", kSmallestSubnormal, 23},
      {"2.4703282292062327e-324", 0.0, 23},
      {"2e-324", 0.0, 6},
      {"1e-310", 0x0.012688b70e62bp-1022, 6},
      {"2.2250738585072009e-308", 0x0.fffffffffffffp-1022, 23},
      {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022, 23},
      {"2.2250738585072012e-308", 0x1p-1022, 23},
      {"2.2250738585072014e-308", 0x1p-1022, 23},
  };
  ExpectDecimalRows(rows);
}

TEST(ConvertDecimal, RoundsCorrectly) {
  std::string long_up = "9007199254740993." + std::string(300, '0') + "1";
  std::string long_down = "9007199254740992." + std::string(300, '9');
  const DecimalRow rows[] = {
      {"0.1", 0x1.999999999999ap-4, 3},
      {"2.675", 0x1.5666666666666p+1, 5},
      {"123456789012345678901234567890", 0x1.8ee90ff6c373ep+96, 30},
      {"1e23", 0x1.52d02c7e14af6p+76, 4},
      {"8.98846567431158e307", 0x1p1023, 20},
      // 2^53 + 1 and 2^53 + 3 are ties between two doubles: they go to the even one.
      {"9007199254740993", 9007199254740992.0, 16},
      {"9007199254740995", 9007199254740996.0, 16},
      {"9007199254740993.0000000000000000000000000001", 9007199254740994.0, 45},
      {long_up, 9007199254740994.0, long_up.size()},
      {long_down, 9007199254740992.0, long_down.size()},
      // 1 + 2^-53 and 1 + 3 * 2^-53, written out exactly.
      {"1.00000000000000011102230246251565404236316680908203125", 1.0, 55},
      {"1.000000000000000111022302462515654042363166809082031250001", 0x1.0000000000001p0, 59},
      {"1.00000000000000033306690738754696212708950042724609375", 0x1.0000000000002p0, 55},
      {"1.000000000000000111022302462515654042363166809082031249999", 1.0, 59},
  };
  ExpectDecimalRows(rows);
}

TEST(ConvertDecimal, StopsAtTheEndOfTheView) {
  std::string_view line = "1.25e3";
  DecimalConversion result = ConvertDecimal(line.substr(0, 4));
  EXPECT_EQ(result.value, 1.25);
  EXPECT_EQ(result.consumed, 4u);
  result = ConvertDecimal(std::string_view("0x1p4").substr(0, 2));
  EXPECT_EQ(result.value, 0.0);
  EXPECT_EQ(result.consumed, 1u);
  result = ConvertDecimal(std::string_view("nan(ind)").substr(0, 7));
  EXPECT_EQ(Bits(result.value), kQuietNan);
  EXPECT_EQ(result.consumed, 3u);
}

}  // namespace
}  // namespace rabaty
