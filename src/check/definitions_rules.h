// The diagnosis of one definitions line as an ordered table of small rules.
//
// Each rule looks at the facts of one line, as the core's reader gives them
// (the piece as read, its text, what InterpretDefinitionLine makes of it, and
// what the report knows of the other lines), and either passes or returns a
// finding: a warning, when the line does not do what its writer plainly
// meant; a note, when it does, with something rabaty passes over. A finding
// may carry a candidate corrected line. The first rule that finds something
// decides the line's diagnosis.
//
// A candidate is offered ("popraw na: ...") only once it is proved: read
// through LoadGroupRates exactly as rabaty reads a file, the rules find
// nothing in it, and it holds the numbers of the original line in their
// order, nothing dropped and nothing invented (a reversed range may swap its
// two bounds). A candidate that is itself a line to correct is corrected in
// turn, a few times at most (a reversed range with a decimal comma: first
// the bounds, then the point). A
// candidate that fails the proof is dropped, and the finding's plain
// instruction is said instead.
#ifndef RABATY_CHECK_DEFINITIONS_RULES_H_
#define RABATY_CHECK_DEFINITIONS_RULES_H_

#include <string>
#include <string_view>

#include "check/report.h"
#include "rates/group_rates.h"

namespace rabaty {

// The largest group number that has a rate.
inline constexpr int kLastGroup = kGroupCount - 1;

// What a rule sees of one line.
struct LineFacts {
  std::string_view piece;  // as read: the line end (one LF) and any NUL in it
  std::string_view text;   // LineText(piece): up to a NUL
  DefinitionLine line;     // InterpretDefinitionLine(text)
  LinePlace place;
  bool first_line = false;  // the file's first read
  // What the report knows of the other lines; in a proof, none of it.
  const GroupRateTable* before = nullptr;  // what the lines before set
  // Every group the line sets is set again by later lines that begin with a
  // group number: "Linia 3 zmienia" / "Linie 3, 5 zmieniają", else empty.
  std::string overridden_by;
  // For a rate of 0 over earlier rates: "z linii 2 w grupach: 1-20".
  std::string clears;
};

// Whether the file's first piece shows a UTF-16 file: its mark, or a zero
// byte after the first character.
bool LooksLikeUtf16(std::string_view piece);

// The facts of a line with no context, as a proof sees a candidate.
LineFacts FactsOfLine(std::string_view piece);

// kNone: the rule passes the line on to the next; kFine: the line is decided,
// with nothing to say.
enum class Severity { kNone, kFine, kNote, kWarning };

struct Finding {
  Severity severity = Severity::kNone;
  std::string text;         // the quoted line and what rabaty does with it
  std::string fix;          // a candidate corrected line; empty for none
  std::string instruction;  // said when no corrected line is offered
};

struct DefinitionRule {
  const char* name;
  Finding (*check)(const LineFacts& facts);
};

// The rule that decides the line, and its raw finding; nullptr when no rule
// finds anything.
const DefinitionRule* MatchRule(const LineFacts& facts, Finding* finding);

// The proved corrected line for `finding` of the line `original` (its text),
// or empty when none holds up.
std::string ProvedFix(std::string_view original, const Finding& finding);

// The numbers of a text as written, in order:
//   "1-20,7.5" -> "1 20 7 5"    "Grupa 05: 10%" -> "05 10"
std::string NumbersWritten(std::string_view text);

// The diagnosis as the report prints it: the finding's text, then "; popraw
// na: FIX" or ". INSTRUCTION".
struct Diagnosis {
  Severity severity = Severity::kNone;
  std::string text;
};
Diagnosis DiagnoseDefinitionLine(const LineFacts& facts);

// A line saved from a spreadsheet as CSV with semicolons, as the definition
// it was meant to be when that is plain; empty otherwise (three fields may be
// a range or a group and two other columns).
//   "5;10" -> "5,10"    "1-20;7,5" -> "1-20,7.5"    "1;20;7,5" -> ""
std::string SemicolonLineFixed(std::string_view text);

}  // namespace rabaty

#endif  // RABATY_CHECK_DEFINITIONS_RULES_H_
