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
    bool without_group = false;  // the line does not begin with a group number
  };
  Setter group[kGroupCount];
  int64_t pieces = 0;  // lines and pieces in the file
};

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

// Above this many lines a report shows only the lines with something to
// say, and a count of the others.
inline constexpr int64_t kFullReportLines = 200;

class DefinitionsReport : public DefinitionObserver {
 public:
  // `all_lines` shows every line however long the file. The places begin
  // with the report's file label.
  DefinitionsReport(Report& report, const LastSetters& last_setters, bool all_lines = false)
      : report_(report),
        last_setters_(last_setters),
        all_lines_(all_lines || last_setters.pieces <= kFullReportLines) {}

  void OnDefinitionLine(std::string_view piece, const DefinitionLine& line,
                        const GroupRateTable& table) override;

  // The warning for a 0x1A that cut the file short.
  void EndedEarly();
  // After the last line: how many lines without a diagnosis were not shown.
  void Finish();

  const DefinitionsFindings& findings() const { return findings_; }

 private:
  static std::string EffectLine(std::string_view where, std::string_view text,
                                const DefinitionLine& line);
  std::string OverriddenBy(const DefinitionLine& line) const;
  std::string Clears(const DefinitionLine& line, const GroupRateTable& table) const;
  void MarkToFix(int32_t line);

  Report& report_;
  const LastSetters& last_setters_;
  LineCounter counter_;
  int64_t index_ = 0;
  bool all_lines_;
  int64_t lines_not_shown_ = 0;
  bool utf16_ = false;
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
