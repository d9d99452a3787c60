// The `input -> result` examples in the comments of the headers in src/, run.
// Each example line is quoted here exactly as the header has it (white space
// aside): a changed or added example fails until it is checked here too, so
// the comments cannot drift away from the code.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/argument_vector.h"
#include "check/definitions_rules.h"
#include "check/report.h"
#include "common/number_conversion.h"
#include "common/rate_format.h"
#include "common/text_reader.h"
#include "order/blocks_only.h"
#include "order/order_rewrite.h"
#include "rates/group_rates.h"
#include "support/memory_streams.h"

namespace rabaty {
namespace {

using namespace std::string_view_literals;

// The infinity that overflowing and spelled-out inputs must produce.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares doubles by their bits, so that -0 differs from 0 and a NaN equals its own pattern;
// comparing the values would hide both.
uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }

// One line of examples and the checks of everything it claims.
struct Example {
  // The example text exactly as the header's comment has it.
  std::string_view line;
  // Checks everything the line claims.
  std::function<void()> check;
};

// Turns each run of spaces and tabs into one space and drops a leading or trailing run. For
// example, "  a \t b " becomes "a b": the leading spaces are skipped while out is empty, the tab
// and the second space follow a space, and the final space is popped.
std::string Collapse(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The comment lines of a header that hold an example.
// `header` is the path below src/.
std::set<std::string> ExampleLines(const std::string& header) {
  // RABATY_SOURCE_DIR comes from the build and points at the source tree.
  std::ifstream file(std::string(RABATY_SOURCE_DIR) + "/src/" + header);
  // A header that cannot be opened fails here and yields no lines.
  EXPECT_TRUE(file.is_open()) << header;
  std::set<std::string> lines;
  std::string line;
  while (std::getline(file, line)) {
    size_t start = line.find_first_not_of(' ');
    // Only lines whose first non-space characters are "//" count, so a comment after code on the
    // same line is never an example.
    if (start == std::string::npos || line.compare(start, 2, "//") != 0) continue;
    std::string text = Collapse(std::string_view(line).substr(start + 2));
    // Any comment line holding " -> " counts as an example, prose lines included, so each one must
    // be checked below. Identical lines merge into one in the set.
    if (text.find(" -> ") != std::string::npos) lines.insert(text);
  }
  return lines;
}

// Matches in both directions: each listed example must appear in the header, and each example line
// in the header must be listed. A changed comment therefore fails either way.
void RunExamples(const std::string& header, const std::vector<Example>& examples) {
  std::set<std::string> in_header = ExampleLines(header);
  std::set<std::string> checked;
  for (const Example& example : examples) {
    std::string line = Collapse(example.line);
    SCOPED_TRACE(header + ": " + line);
    // The set holds each line once, so the count is 0 or 1.
    EXPECT_EQ(in_header.count(line), 1u) << "not (or no longer) in the header";
    checked.insert(line);
    // The check runs even when the line is missing from the header, so both failures are reported.
    example.check();
  }
  for (const std::string& line : in_header) {
    EXPECT_EQ(checked.count(line), 1u) << header << ": example not checked: " << line;
  }
}

// Checks both the value and how many characters were consumed.
void ExpectInteger(std::string_view input, int32_t value, size_t consumed) {
  IntegerConversion result = ConvertInteger(input);
  EXPECT_EQ(result.value, value) << input;
  EXPECT_EQ(result.consumed, consumed) << input;
}

void ExpectDecimal(std::string_view input, double value, size_t consumed) {
  DecimalConversion result = ConvertDecimal(input);
  // Compares bits, so that the sign of zero and the bits of a NaN count.
  EXPECT_EQ(Bits(result.value), Bits(value)) << input << " gave " << result.value;
  EXPECT_EQ(result.consumed, consumed) << input;
}

// FormatRate fills a buffer of kRateTextCapacity and returns the length used.
std::string Rate(double rate) {
  char text[kRateTextCapacity];
  return std::string(text, FormatRate(rate, text));
}

std::string Integer(int32_t value) {
  char text[kIntegerTextCapacity];
  return std::string(text, FormatInteger(value, text));
}

TEST(CommentExamples, NumberConversion) {
  // Some examples leave out the consumed count, which the checks still pin down. "+8" consumes 2,
  // and "2147483648" saturates yet consumes all 10 digits.
  RunExamples(
      "common/number_conversion.h",
      {
          {R"x("42" -> 42, consumed 2)x", [] { ExpectInteger("42", 42, 2); }},
          {R"x("  -17xyz" -> -17, consumed 5)x", [] { ExpectInteger("  -17xyz", -17, 5); }},
          {R"x("+8" -> 8)x", [] { ExpectInteger("+8", 8, 2); }},
          {R"x("- 8" -> 0, consumed 0 (no digits directly after the sign))x",
           [] { ExpectInteger("- 8", 0, 0); }},
          {R"x("abc" -> 0, consumed 0)x", [] { ExpectInteger("abc", 0, 0); }},
          {R"x("2147483648" -> 2147483647 (saturated))x",
           [] { ExpectInteger("2147483648", 2147483647, 10); }},
          {R"x("-99999999999" -> -2147483648 (saturated))x",
           [] { ExpectInteger("-99999999999", std::numeric_limits<int32_t>::min(), 12); }},
          {R"x("0x1F" -> 0, consumed 1 (hexadecimal is not taken))x",
           [] { ExpectInteger("0x1F", 0, 1); }},

          {R"x("7.5" -> 7.5)x", [] { ExpectDecimal("7.5", 7.5, 3); }},
          {R"x(" +.5e1x" -> 5, consumed 6)x", [] { ExpectDecimal(" +.5e1x", 5.0, 6); }},
          {R"x("1e" -> 1, consumed 1 (an exponent letter needs digits))x",
           [] { ExpectDecimal("1e", 1.0, 1); }},
          {R"x("12,5" -> 12, consumed 2 (the point is the only separator))x",
           [] { ExpectDecimal("12,5", 12.0, 2); }},
          {R"x("." -> 0, consumed 0)x", [] { ExpectDecimal(".", 0.0, 0); }},
          {R"x("-0" -> -0)x", [] { ExpectDecimal("-0", -0.0, 2); }},
          {R"x("0x1.8p1" -> 3)x", [] { ExpectDecimal("0x1.8p1", 3.0, 7); }},
          {R"x("0x" -> 0, consumed 1 (the number is the 0 before the x))x",
           [] { ExpectDecimal("0x", 0.0, 1); }},
          {R"x("1e400" -> +infinity; "-1e400" -> -infinity)x",
           [] {
             // Overflow gives an infinity of the input's sign.
             ExpectDecimal("1e400", kInf, 5);
             ExpectDecimal("-1e400", -kInf, 6);
           }},
          {R"x("1e-400" -> 0; "-1e-400" -> -0; "4e-324" -> 4.94e-324 (subnormal))x",
           [] {
             // Underflow keeps the sign as a signed zero.
             ExpectDecimal("1e-400", 0.0, 6);
             ExpectDecimal("-1e-400", -0.0, 7);
             // Both spellings give the same smallest subnormal, 0x1p-1074, which the comment shows
             // as 4.94e-324.
             ExpectDecimal("4e-324", 0x1p-1074, 6);
             ExpectDecimal("4.94e-324", 0x1p-1074, 9);
           }},
          {R"x("Infinity" -> +infinity, consumed 8; "-inf" -> -infinity)x",
           [] {
             // The whole word "Infinity" is consumed, all 8 characters.
             ExpectDecimal("Infinity", kInf, 8);
             ExpectDecimal("-inf", -kInf, 4);
           }},
          {R"x("nan" -> not a number (bits 0x7FF8000000000000))x",
           [] { ExpectDecimal("nan", std::bit_cast<double>(uint64_t{0x7FF8000000000000}), 3); }},
          {R"x("nan(abc_1)" -> the same, consumed 10)x",
           [] {
             // The text inside the brackets is consumed but does not change the bits.
             ExpectDecimal("nan(abc_1)", std::bit_cast<double>(uint64_t{0x7FF8000000000000}), 10);
           }},
          {R"x("NAN(IND)" -> not a number with the bits kIndefiniteNanBits)x",
           [] { ExpectDecimal("NAN(IND)", std::bit_cast<double>(kIndefiniteNanBits), 8); }},
          {R"x("-nan" -> not a number with the sign bit set, not kIndefiniteNanBits)x",
           [] {
             // Only a NaN is unequal to itself. Bit 63 is the sign, and "-nan" must not give
             // kIndefiniteNanBits.
             DecimalConversion result = ConvertDecimal("-nan");
             EXPECT_TRUE(result.value != result.value);
             EXPECT_TRUE(Bits(result.value) >> 63);
             EXPECT_NE(Bits(result.value), kIndefiniteNanBits);
             EXPECT_EQ(result.consumed, 4u);
           }},
      });
}

TEST(CommentExamples, RateFormat) {
  // A quiet NaN with the sign bit clear, used by the lambdas that capture it.
  const double nan = std::bit_cast<double>(uint64_t{0x7FF8000000000000});
  RunExamples(
      "common/rate_format.h",
      {
          {R"x(0 -> "0"; -42 -> "-42"; -2147483648 -> "-2147483648")x",
           [] {
             EXPECT_EQ(Integer(0), "0");
             EXPECT_EQ(Integer(-42), "-42");
             EXPECT_EQ(Integer(std::numeric_limits<int32_t>::min()), "-2147483648");
           }},
          {R"x(7.5 -> "7.50" -5 -> "-5.00")x",
           [] {
             // Rates print with two decimals and keep their sign.
             EXPECT_EQ(Rate(7.5), "7.50");
             EXPECT_EQ(Rate(-5), "-5.00");
           }},
          {R"x(0.125 -> "0.13" -0.125 -> "-0.13" (ties away from zero))x",
           [] {
             // 0.125 is exact in binary, so it is a real tie and rounds away from zero.
             EXPECT_EQ(Rate(0.125), "0.13");
             EXPECT_EQ(Rate(-0.125), "-0.13");
           }},
          {R"x(0.375 -> "0.38" 2.675 -> "2.67" (the double lies below 2.675))x",
           [] {
             EXPECT_EQ(Rate(0.375), "0.38");
             // 2.675 is not a tie for the double, so it rounds down.
             EXPECT_EQ(Rate(2.675), "2.67");
             // The hexadecimal literal is the check behind the comment's parenthesis.
             EXPECT_LT(2.675, 0x1.5666666666667p+1);
           }},
          {R"x(0.001 -> "0.00" -0.001 -> "-0.00")x",
           [] {
             // A negative rate that rounds to zero keeps its minus sign.
             EXPECT_EQ(Rate(0.001), "0.00");
             EXPECT_EQ(Rate(-0.001), "-0.00");
           }},
          {R"x(1e23 -> "99999999999999991611392.00" (the exact value of the double))x",
           [] { EXPECT_EQ(Rate(1e23), "99999999999999991611392.00"); }},
          {R"x(+inf -> "inf" -inf -> "-inf")x",
           [] {
             EXPECT_EQ(Rate(kInf), "inf");
             EXPECT_EQ(Rate(-kInf), "-inf");
           }},
          {R"x(nan -> "nan" the value of "-nan" -> "-nan")x",
           [nan] {
             EXPECT_EQ(Rate(nan), "nan");
             // The "-nan" read by ConvertDecimal prints with its sign.
             EXPECT_EQ(Rate(ConvertDecimal("-nan").value), "-nan");
           }},
          {R"x(the value of "NAN(IND)" (kIndefiniteNanBits, which is also -NAN) -> "-nan(ind)")x",
           [nan] {
             // Negating the quiet nan gives kIndefiniteNanBits, which ConvertDecimal("-nan") does
             // not, as the NumberConversion checks show. Both "NAN(IND)" and -nan therefore print
             // as "-nan(ind)".
             EXPECT_EQ(Bits(ConvertDecimal("NAN(IND)").value), kIndefiniteNanBits);
             EXPECT_EQ(Bits(-nan), kIndefiniteNanBits);
             EXPECT_EQ(Rate(std::bit_cast<double>(kIndefiniteNanBits)), "-nan(ind)");
           }},
      });
}

TEST(CommentExamples, TextReader) {
  RunExamples("common/text_reader.h", {
                                          {R"x("Grupa=5\n" -> "Grupa=5\n")x",
                                           [] {
                                             std::string_view line = "Grupa=5\n";
                                             // A line without a zero byte comes back whole, line
                                             // end included.
                                             EXPECT_EQ(LineText(line), "Grupa=5\n");
                                           }},
                                          {R"x("Grupa=5\0 7\n" -> "Grupa=5")x",
                                           [] {
                                             // The sv literal keeps the zero byte and what follows
                                             // it; a plain char literal would end at the zero.
                                             // LineText stops before the zero byte.
                                             std::string_view line = "Grupa=5\0 7\n"sv;
                                             EXPECT_EQ(LineText(line), "Grupa=5");
                                           }},
                                      });
}

// The groups with a rate after the line, each range of groups with one rate
// as "lower..upper rate" or "group rate", separated by ", ".
std::string Rated(std::string_view line) {
  // Applies one line to an empty table and lists the runs of equal non-zero rates. For "-5,10",
  // groups 0 to 5 hold 10, which gives "0..5 10".
  GroupRateTable table;
  ApplyDefinitionLine(line, table);
  std::ostringstream out;
  for (int group = 0; group < kGroupCount; ++group) {
    // Groups at 0, including -0.0, are left out.
    if (table.rate[group] == 0.0) continue;
    int last = group;
    while (last + 1 < kGroupCount && table.rate[last + 1] == table.rate[group]) ++last;
    // Adds the separator only once something is already written.
    if (out.tellp() > 0) out << ", ";
    out << group;
    if (last > group) out << ".." << last;
    // The default stream format prints 12 as "12" and 7.5 as "7.5", as the header's examples write
    // them.
    out << " " << table.rate[group];
    // Skips the run just written; the loop's ++group then moves to the group after it.
    group = last;
  }
  return out.str();
}

TEST(CommentExamples, GroupRates) {
  RunExamples(
      "rates/group_rates.h",
      {
          {R"x("7,12,5" -> group 7 gets 12 (the rate stops at the second comma))x",
           [] { EXPECT_EQ(Rated("7,12,5"), "7 12"); }},
          {R"x("text,5" -> group 0 gets 5 (no digits convert to 0))x",
           [] { EXPECT_EQ(Rated("text,5"), "0 5"); }},
          {R"x("-5,10" -> groups 0..5 get 10 (the minus sign is the first hyphen))x",
           [] { EXPECT_EQ(Rated("-5,10"), "0..5 10"); }},
          {R"x("3,-5" -> groups 3..5 get -5)x", [] { EXPECT_EQ(Rated("3,-5"), "3..5 -5"); }},
          {R"x("7,-5" -> nothing (upper bound 5 is below 7))x",
           [] { EXPECT_EQ(Rated("7,-5"), ""); }},
          {R"x("5-,10" -> nothing (upper bound 0))x", [] { EXPECT_EQ(Rated("5-,10"), ""); }},
          {R"x("490-999,1" -> groups 490..499 get 1)x",
           [] { EXPECT_EQ(Rated("490-999,1"), "490..499 1"); }},
          {R"x("5,12,5" -> comma 1, groups 5..5, rate 12, rate_end 4 (the second comma))x",
           [] {
             const DefinitionLine line = InterpretDefinitionLine("5,12,5");
             // comma and rate_end are positions in the text: 1 for the first comma and 4 for the
             // second, where the rate stops.
             EXPECT_EQ(line.comma, 1u);
             EXPECT_TRUE(line.applies);
             EXPECT_EQ(line.first_group, 5);
             EXPECT_EQ(line.last_group, 5);
             EXPECT_EQ(line.rate, 12.0);
             EXPECT_EQ(line.rate_end, 4u);
           }},
          {R"x("495-600,5" -> bounds 495 and 600, groups 495..499)x",
           [] {
             const DefinitionLine line = InterpretDefinitionLine("495-600,5");
             EXPECT_EQ(line.lower_bound, 495);
             // The bounds stay as written, while the groups are clipped to the table's last group,
             // 499.
             EXPECT_EQ(line.upper_bound, 600);
             EXPECT_EQ(line.first_group, 495);
             EXPECT_EQ(line.last_group, 499);
           }},
          {R"x("30-10,5" -> applies false (lower above upper), no group)x",
           [] {
             const DefinitionLine line = InterpretDefinitionLine("30-10,5");
             EXPECT_FALSE(line.applies);
             // When a line does not apply, its group range is empty (first_group > last_group).
             EXPECT_GT(line.first_group, line.last_group);
           }},
          {R"x("600,5" -> applies true, but first_group 500 > last_group 499: no group)x",
           [] {
             const DefinitionLine line = InterpretDefinitionLine("600,5");
             EXPECT_TRUE(line.applies);
             // 500 is one past the last group, so Rated finds no group with the rate.
             EXPECT_EQ(line.first_group, 500);
             EXPECT_EQ(line.last_group, 499);
             EXPECT_EQ(Rated("600,5"), "");
           }},
      });
}

// The arguments of a split tail as the header shows them: joined by " | ",
// a tab as <TAB>, and the count.
std::string Split(std::string tail) {
  // SplitCommandLine takes a char pointer, so it gets the parameter's own copy. Entries are shown
  // from index 1, while count includes entry 0, so "" gives count 1.
  ArgumentVector arguments;
  SplitCommandLine(tail.data(), arguments);
  std::string shown;
  for (int32_t i = 1; i < arguments.count; ++i) {
    if (i > 1) shown += " | ";
    for (const char* c = arguments.vector[i]; *c != '\0'; ++c) {
      shown += *c == '\t' ? std::string("<TAB>") : std::string(1, *c);
    }
  }
  // The vector ends with a null pointer at index count.
  EXPECT_EQ(arguments.vector[arguments.count], nullptr);
  return shown + " count " + std::to_string(arguments.count);
}

TEST(CommentExamples, ArgumentVector) {
  // Examples are compared after Collapse, so the header's "a b" example matches the call with two
  // spaces, "a  b". That call yields an empty argument between the a and the b.
  RunExamples(
      "app/argument_vector.h",
      {
          {R"x("" -> count 1, no argument)x", [] { EXPECT_EQ(Split(""), " count 1"); }},
          {R"x("a.txt" -> a.txt count 2)x", [] { EXPECT_EQ(Split("a.txt"), "a.txt count 2"); }},
          {R"x("\"a b\" x" -> a b | x count 3)x",
           [] { EXPECT_EQ(Split("\"a b\" x"), "a b | x count 3"); }},
          {R"x("a b" -> a | | b count 4)x", [] { EXPECT_EQ(Split("a  b"), "a |  | b count 4"); }},
          {R"x("\"a b\"c d" -> a b | d count 3)x",
           [] { EXPECT_EQ(Split("\"a b\"c d"), "a b | d count 3"); }},
          {R"x("\"\" x" -> | x count 3)x", [] { EXPECT_EQ(Split("\"\" x"), " | x count 3"); }},
          {R"x("\"a b" -> a b count 2)x", [] { EXPECT_EQ(Split("\"a b"), "a b count 2"); }},
          {R"x("a\tb" -> a<TAB>b count 2)x", [] { EXPECT_EQ(Split("a\tb"), "a<TAB>b count 2"); }},
      });
}

TEST(CommentExamples, OrderRewrite) {
  RunExamples(
      "order/order_rewrite.h",
      {
          {R"x({12, 3, 7.5} -> "[Poz]\r\nDanie=12\r\nPozWDaniu=3\r\nRabat=7.50\r\n#PRZELICZ\r\n")x",
           [] {
             // FormatDiscountBlock returns the length written into a buffer of
             // kDiscountBlockCapacity.
             char text[kDiscountBlockCapacity];
             EXPECT_EQ(std::string_view(text, FormatDiscountBlock({12, 3, 7.5}, text)),
                       "[Poz]\r\nDanie=12\r\nPozWDaniu=3\r\nRabat=7.50\r\n#PRZELICZ\r\n");
           }},
      });
}

TEST(CommentExamples, CheckReport) {
  RunExamples("check/report.h",
              {
                  {R"x(0 -> "0"; -5 -> "-5"; 5000000000 -> "2147483647")x",
                   [] {
                     EXPECT_EQ(IntegerText(0), "0");
                     EXPECT_EQ(IntegerText(-5), "-5");
                     // A value too large for 32 bits saturates to 2147483647.
                     EXPECT_EQ(IntegerText(5000000000), "2147483647");
                   }},
                  {R"x("C:\Kasa\rabaty.txt" -> "rabaty.txt"    "rabaty.txt" -> "rabaty.txt")x",
                   [] {
                     // The C++ literal doubles each backslash that the header writes once. The
                     // label is the part after the last backslash, or the whole text when there is
                     // none.
                     EXPECT_EQ(FileLabel("C:\\Kasa\\rabaty.txt"), "rabaty.txt");
                     EXPECT_EQ(FileLabel("rabaty.txt"), "rabaty.txt");
                   }},
              });
}

TEST(CommentExamples, CheckDefinitionRules) {
  RunExamples("check/definitions_rules.h",
              {
                  {R"x("5;10" -> "5,10"    "1-20;7,5" -> "1-20,7.5"    "1;20;7,5" -> "")x",
                   [] {
                     EXPECT_EQ(SemicolonLineFixed("5;10"), "5,10");
                     EXPECT_EQ(SemicolonLineFixed("1-20;7,5"), "1-20,7.5");
                     EXPECT_EQ(SemicolonLineFixed("1;20;7,5"), "");
                   }},
                  {R"x("1-20,7.5" -> "1 20 7 5"    "Grupa 05: 10%" -> "05 10")x",
                   [] {
                     EXPECT_EQ(NumbersWritten("1-20,7.5"), "1 20 7 5");
                     EXPECT_EQ(NumbersWritten("Grupa 05: 10%"), "05 10");
                   }},
              });
}

// The storage is static, so one instance is shared by every verdict in this file.
BlocksOnlyVerdict VerdictOf(std::string_view bytes) {
  MemorySource source(bytes);
  static TextStorage storage;
  return CheckBlocksOnly(source, storage);
}

TEST(CommentExamples, BlocksOnly) {
  // One complete discount block in the same form FormatDiscountBlock writes.
  constexpr std::string_view kBlock =
      "[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nRabat=7.50\r\n#PRZELICZ\r\n";
  RunExamples(
      "order/blocks_only.h",
      {
          {R"x("[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nRabat=7.50\r\n#PRZELICZ\r\n" -> kBlocksOnly)x",
           [&] { EXPECT_EQ(VerdictOf(kBlock), BlocksOnlyVerdict::kBlocksOnly); }},
          {R"x(the same with LF line ends, or "\r\n" or "\x1A" after it -> kBlocksOnly)x",
           [&] {
             // LF line ends are accepted too, and so is a trailing empty CRLF line or the end byte
             // "\x1A".
             EXPECT_EQ(VerdictOf("[Poz]\nDanie=1\nPozWDaniu=2\nRabat=7.50\n#PRZELICZ\n"),
                       BlocksOnlyVerdict::kBlocksOnly);
             EXPECT_EQ(VerdictOf(std::string(kBlock) + "\r\n"), BlocksOnlyVerdict::kBlocksOnly);
             EXPECT_EQ(VerdictOf(std::string(kBlock) + "\x1A"), BlocksOnlyVerdict::kBlocksOnly);
           }},
          {R"x(the same with "Rabat=7.5" or "Danie=01" -> kOther)x",
           [&] {
             // Only the exact written form counts: a one-decimal rate or a leading zero makes the
             // verdict kOther.
             EXPECT_EQ(VerdictOf("[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nRabat=7.5\r\n#PRZELICZ\r\n"),
                       BlocksOnlyVerdict::kOther);
             EXPECT_EQ(VerdictOf("[Poz]\r\nDanie=01\r\nPozWDaniu=2\r\nRabat=7.50\r\n#PRZELICZ\r\n"),
                       BlocksOnlyVerdict::kOther);
           }},
          {R"x(the same without its "#PRZELICZ" line -> kOther)x",
           [&] {
             EXPECT_EQ(VerdictOf("[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nRabat=7.50\r\n"),
                       BlocksOnlyVerdict::kOther);
           }},
          {R"x("[Zamowienie]\r\n..." (a real order's first line) -> kOther)x",
           [&] {
             // A real order's first line gives kOther even when a block follows it.
             EXPECT_EQ(VerdictOf("[Zamowienie]\r\nStol=4\r\n" + std::string(kBlock)),
                       BlocksOnlyVerdict::kOther);
           }},
          {R"x("" -> kOther)x", [&] { EXPECT_EQ(VerdictOf(""), BlocksOnlyVerdict::kOther); }},
      });
}

// Every header under src/ that is not in the set must have no example lines.
TEST(CommentExamples, EveryHeaderWithExamplesIsChecked) {
  // A header that gains examples gets a test above and a place here.
  const std::set<std::string> checked = {
      "app/argument_vector.h",      "check/definitions_rules.h", "check/report.h",
      "common/number_conversion.h", "common/rate_format.h",      "common/text_reader.h",
      "order/blocks_only.h",        "order/order_rewrite.h",     "rates/group_rates.h",
  };
  const std::filesystem::path src = std::filesystem::path(RABATY_SOURCE_DIR) / "src";
  size_t headers = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (entry.path().extension() != ".h") continue;
    ++headers;
    // A path relative to src with forward slashes, so it matches the set's entries on any
    // platform.
    const std::string header = entry.path().lexically_relative(src).generic_string();
    if (checked.count(header) == 0) {
      EXPECT_TRUE(ExampleLines(header).empty()) << header << " has examples that no test runs";
    }
  }
  // The walk must find more headers than the checked ones, which proves the directory was actually
  // read.
  EXPECT_GT(headers, checked.size());
}

}  // namespace
}  // namespace rabaty
