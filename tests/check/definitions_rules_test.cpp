/*
 * Tests the definition rules one line at a time, apart from the report's wording. FactsOfLine
 * turns a piece of text into LineFacts, MatchRule picks the rule that fits and fills a Finding,
 * and ProvedFix turns that Finding into a corrected line or an empty string. The kRuleCases table
 * drives both the rule-and-fix test and a property test, which says every "popraw na:" correction
 * in a DiagnoseDefinitionLine text must itself check clean and keep the line's digits. Smaller
 * tests cover first-line rules, a warning given without a fix, NumbersWritten and
 * SemicolonLineFixed.
 */
#include "check/definitions_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace rabaty {
namespace {

// The rule that decides a line of a file's middle (no other lines around),
// and the corrected line offered after the proof; the Polish wording is the
// end-to-end cases' business.
struct RuleCase {
  std::string line;  // without its line end
  const char* rule;  // nullptr: no rule finds anything
  std::string fix;   // the proved correction; empty: none offered
};

// Lines read as pieces from the middle of a file. A null rule means that either no rule matches or
// the matching rule's severity is kFine.
const RuleCase kRuleCases[] = {
    {"5,10", nullptr, ""},
    {"1-20,7.5", nullptr, ""},
    {" 1 - 20 , 7.5", nullptr, ""},
    {"5\xA0,10", nullptr, ""},  // a no-break space before the comma: read right
    {"5\xC2\xA0,10", nullptr, ""},
    {"", "no-comma", ""},
    {"komentarz", "no-comma", ""},
    {"5,10\r20,5", "carriage-returns-only", ""},
    {std::string("5,1\0"
                 "0",
                 4),
     "zero-byte", ""},
    {"5;10", "semicolon", "5,10"},
    {"1-20;7,5", "semicolon", "1-20,7.5"},
    {"1;20;7,5", "semicolon", ""},  // a range, or a group and two other columns?
    {"31;4", "semicolon", "31,4"},
    {"5:10", "colon-instead-of-comma", "5,10"},
    {"Grupa 5: 10%", "colon-instead-of-comma", "5,10"},
    {"5 10", "number-without-comma", "5,10"},
    {"1-20 7.5", "number-without-comma", "1-20,7.5"},
    {"Cena=12,50", "order-key", ""},
    {"Grupa=5", "no-comma", ""},
    {",10", "no-group-number", ""},
    {"Grupa 20, 15%", "word-before-group", "20,15"},
    {"Grupa 20, 15,5", "word-before-group", "20,15.5"},
    {"\"5,10\"", "word-before-group", "5,10"},
    {"# 5,10", "comment-with-comma", ""},
    {"Napoje - 20%, od pon.", "comment-with-comma", ""},
    {"uwaga, nowe", "comment-with-comma", ""},
    {"1\x96"
     "20,7.5",
     "dash", "1-20,7.5"},
    {"1\xE2\x80\x93"
     "20,7,5",
     "dash", "1-20,7.5"},
    {"5 12,5", "skipped-before-comma", "5,12.5"},
    {"1..20,5", "skipped-before-comma", "1-20,5"},
    {"5 zupy,10", "skipped-before-comma", "5,10"},
    {"1-1 000,5", "skipped-before-comma", ""},  // thousands: no range in it is plain
    {"3,-5", "minus-in-rate", ""},
    {"5,10 - uwaga", "hyphen-in-tail", "5,10"},
    {"5,10 -2", "hyphen-in-tail", ""},  // dropping the 2 would drop a number
    {"5,10-", "hyphen-in-tail", "5,10"},
    {"30-10,5", "reversed-range", "10-30,5"},
    {"20-1,7,5", "reversed-range", "1-20,7.5"},
    {"5,12,5", "decimal-comma", "5,12.5"},
    {"10-20,5,5 %", "decimal-comma", "10-20,5.5"},
    {"5,10;", "harmless-tail", ""},
    {"6,3,11\t", "decimal-comma", "6,3.11"},
    {"5,", "empty-rate", ""},
    {"5,\xA0"
     "10",
     "empty-rate", ""},
    {"600,5", "group-beyond-table", ""},
    {"1-600,5", "group-beyond-table", ""},
    {"5,-", "hyphen-in-tail", ""},
    {"5,inf", "unusual-rate", ""},
    {"5,150", "unusual-rate", ""},
    {"5,05/07/2026", "digits-after-rate", ""},
    {"5,5.07.2026", "digits-after-rate", ""},
    {"5,1/2", "digits-after-rate", ""},
    {"5,1 000", "digits-after-rate", ""},
    {"5,12:30", "digits-after-rate", ""},
    {"5,10 %", "harmless-tail", ""},
    {"5,10 zł", "harmless-tail", ""},
    {"5,10 zupy", "harmless-tail", ""},
    {"5,10 (zupy 3)", "harmless-tail", ""},
};

TEST(DefinitionRules, EachLineGetsItsRuleAndItsProvedFix) {
  for (const RuleCase& c : kRuleCases) {
    SCOPED_TRACE(c.line);
    // The piece carries its line end, as the reader delivers it.
    const std::string piece = c.line + "\n";
    LineFacts facts = FactsOfLine(piece);
    facts.place = {2, 1};
    Finding finding;
    const DefinitionRule* rule = MatchRule(facts, &finding);
    // A rule that matches with severity kFine counts as saying nothing.
    const bool says_something = rule != nullptr && finding.severity != Severity::kFine;
    if (c.rule == nullptr) {
      // On failure the message names the fine rule that matched, if one did.
      EXPECT_FALSE(says_something) << (rule ? rule->name : "");
      continue;
    }
    if (rule == nullptr) {
      ADD_FAILURE() << "no rule";
      continue;
    }
    EXPECT_STREQ(rule->name, c.rule);
    // The fix is built from facts.text and the finding, not from c.line.
    EXPECT_EQ(ProvedFix(facts.text, finding), c.fix);
  }
}

// Pieces that are the file's first line, so rules such as byte-order-mark and utf16-file can
// match. The UTF-16 case is built with an explicit length of 6 because its bytes include zeros.
TEST(DefinitionRules, FirstLineRules) {
  const struct {
    std::string piece;
    const char* rule;
    std::string fix;
  } cases[] = {
      {"\xEF\xBB\xBF"
       "5,10\n",
       "byte-order-mark", "5,10"},
      {"\xEF\xBB\xBF"
       "5,10,5\n",
       "byte-order-mark", "5,10.5"},
      {std::string("\xFF\xFE"
                   "5\0,\0",
                   6),
       "utf16-file", ""},
  };
  for (const auto& c : cases) {
    LineFacts facts = FactsOfLine(c.piece);
    facts.first_line = true;
    Finding finding;
    const DefinitionRule* rule = MatchRule(facts, &finding);
    ASSERT_NE(rule, nullptr);
    EXPECT_STREQ(rule->name, c.rule);
    EXPECT_EQ(ProvedFix(facts.text, finding), c.fix);
  }
}

// The property behind every "popraw na:": over every trap the checker
// knows, a printed correction is itself clean and holds the line's numbers.
TEST(DefinitionRules, EveryPrintedFixChecksCleanAndKeepsTheNumbers) {
  // Counts the corrections found. The check at the end makes sure the property was really
  // exercised and not passed with no fix at all.
  int fixes = 0;
  for (const RuleCase& c : kRuleCases) {
    SCOPED_TRACE(c.line);
    const std::string piece = c.line + "\n";
    const Diagnosis diagnosis = DiagnoseDefinitionLine(FactsOfLine(piece));
    // The correction is everything after this marker, so it must end the diagnosis text. The
    // marker is 13 characters long, hence at + 13.
    const size_t at = diagnosis.text.find("; popraw na: ");
    if (at == std::string::npos) continue;
    ++fixes;
    const std::string fix = diagnosis.text.substr(at + 13);
    Finding finding;
    const DefinitionRule* rule = MatchRule(FactsOfLine(fix + "\n"), &finding);
    // The streamed name is evaluated only when the check fails, and then rule is not null.
    EXPECT_TRUE(rule == nullptr || finding.severity == Severity::kFine) << rule->name;
    const DefinitionLine meant = InterpretDefinitionLine(fix);
    // The correction must apply to a non-empty range of groups, with first_group <= last_group.
    EXPECT_TRUE(meant.applies && meant.first_group <= meant.last_group);
    // A reversed-range fix swaps the bounds ("30-10,5" becomes "10-30,5"), so its digits come in a
    // different order and are not compared.
    const bool swapped = c.rule == std::string_view("reversed-range");
    if (!swapped) {
      EXPECT_EQ(NumbersWritten(fix), NumbersWritten(c.line));
    }
  }
  EXPECT_GT(fixes, 0);
}

TEST(DefinitionRules, WithoutAProvedFixTheInstructionIsSaid) {
  // Dropping the "2" would drop a number, so no correction is proved. The text gives an
  // instruction instead, and the line is still a warning.
  const Diagnosis diagnosis = DiagnoseDefinitionLine(FactsOfLine("5,10 -2\n"));
  EXPECT_EQ(diagnosis.severity, Severity::kWarning);
  EXPECT_EQ(diagnosis.text.find("popraw na"), std::string::npos);
  EXPECT_NE(diagnosis.text.find(". Usuń „-”"), std::string::npos);
}

TEST(NumbersWritten, DigitRunsInOrder) {
  // Each run of digits is kept as written, including leading zeros, and runs are joined by single
  // spaces. Text without digits gives "".
  EXPECT_EQ(NumbersWritten("1-20,7.5"), "1 20 7 5");
  EXPECT_EQ(NumbersWritten("Grupa 05: 10%"), "05 10");
  EXPECT_EQ(NumbersWritten("brak"), "");
}

TEST(SemicolonLineFixed, SpreadsheetLines) {
  EXPECT_EQ(SemicolonLineFixed("5;10"), "5,10");
  EXPECT_EQ(SemicolonLineFixed("1-20;7,5"), "1-20,7.5");
  // Spaces and a trailing semicolon go.
  EXPECT_EQ(SemicolonLineFixed(" 5 ; 10 ;"), "5,10");
  // Three fields, header words, a single field and a negative rate all give "".
  EXPECT_EQ(SemicolonLineFixed("1;20;7,5"), "");
  EXPECT_EQ(SemicolonLineFixed("Od;Do;Rabat"), "");
  EXPECT_EQ(SemicolonLineFixed("5"), "");
  EXPECT_EQ(SemicolonLineFixed("5;-10"), "");
}

}  // namespace
}  // namespace rabaty
