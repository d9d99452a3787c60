// The definitions part of a checker report: a line for each line (or piece)
// of the definitions file saying what it sets, at most one diagnosis for it,
// and the final table.
//
// A diagnosis is a warning ("linia N: UWAGA: ...") when the line does not do
// what its writer plainly meant, or a note ("linia N: informacja: ...") when
// it does, with something that rabaty passes over: a "%" after the rate, a
// rate of 0 that switches off an earlier one. Each quotes the line, says what
// rabaty does with it and, where the intent is plain, ends in the corrected
// line ("popraw na: 5,12.5").
#ifndef RABATY_CHECK_DEFINITIONS_REPORT_H_
#define RABATY_CHECK_DEFINITIONS_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "check/report.h"
#include "rates/group_rates.h"

namespace rabaty {

// The last line that set each group, from a first reading of the file; the
// second reading then tells which lines leave no group of their own. One
// entry a group keeps this bounded whatever the file's size.
struct LastSetters {
  struct Setter {
    int64_t piece = -1;  // index of the line or piece that set it; -1 none
    LinePlace place;
  };
  Setter group[kGroupCount];
  // A file saved with semicolons: its first line that shows as a definition
  // once its semicolons are replaced (SemicolonLineFixed), for the one
  // warning about the file.
  std::string semicolon_example;
  int32_t semicolon_example_line = 0;
};

// A line saved from a spreadsheet as CSV with semicolons, as the definition
// it was meant to be; empty when its fields are not two or three numbers.
//   "1;20;7,5" -> "1-20,7.5"    "1-20;7,5" -> "1-20,7.5"    "Od;Do;Rabat" -> ""
std::string SemicolonLineFixed(std::string_view text);

// The first reading of the file: fills `setters`.
class SetterRecorder : public DefinitionObserver {
 public:
  explicit SetterRecorder(LastSetters& setters) : setters_(setters) {}
  void OnDefinitionLine(std::string_view piece, const DefinitionLine& line,
                        const GroupRateTable&) override;

 private:
  LastSetters& setters_;
  LineCounter counter_;
  int64_t index_ = 0;
};

// The lines to fix, for the report's verdict: how many, and the first few.
struct LinesToFix {
  static constexpr size_t kListed = 8;
  int32_t count = 0;
  int32_t listed[kListed] = {};
};

// What a definitions file shows about itself beyond its lines.
struct DefinitionsFindings {
  LinesToFix lines;
  // The first line that only an order has ("[Poz", "Grupa=", "Danie="), when
  // there is one: the two files are probably swapped.
  int32_t order_line = 0;
  std::string order_text;  // quoted
};

class DefinitionsReport : public DefinitionObserver {
 public:
  DefinitionsReport(Report& report, const LastSetters& last_setters)
      : report_(report), last_setters_(last_setters) {}

  void OnDefinitionLine(std::string_view piece, const DefinitionLine& line,
                        const GroupRateTable& table) override;

  // The warning for a 0x1A that cut the file short.
  void EndedEarly();

  const DefinitionsFindings& findings() const { return findings_; }

 private:
  // A diagnosis: a warning, a note, or (empty text) none.
  struct Diagnosis {
    bool warning = false;
    std::string text;
  };

  Diagnosis Diagnose(const LinePlace& place, std::string_view piece, std::string_view text,
                     const DefinitionLine& line, const GroupRateTable& table);
  Diagnosis DiagnoseDefinition(std::string_view text, const DefinitionLine& line,
                               const GroupRateTable& table);
  Diagnosis DiagnoseSemicolons(std::string_view text);
  void MarkToFix(int32_t line);

  Report& report_;
  const LastSetters& last_setters_;
  LineCounter counter_;
  int64_t index_ = 0;
  bool utf16_ = false;
  bool semicolon_told_ = false;
  int32_t last_marked_ = 0;  // the last line counted in findings_.lines
  DefinitionsFindings findings_;
  // The line that set each group so far, for the note about a rate of 0
  // over earlier rates.
  LastSetters current_;
};

// "Tabela rabatów:" and the table as runs of groups with the same rate text,
// or "brak rabatów".
void PrintTable(Report& report, const GroupRateTable& table);

// Whether any group has a rate other than zero.
bool AnyRate(const GroupRateTable& table);

}  // namespace rabaty

#endif  // RABATY_CHECK_DEFINITIONS_REPORT_H_
