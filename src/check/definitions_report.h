// The definitions part of a checker report: a line for each line (or piece)
// of the definitions file, the warnings about it, and the final table.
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

class DefinitionsReport : public DefinitionObserver {
 public:
  DefinitionsReport(Report& report, const LastSetters& last_setters)
      : report_(report), last_setters_(last_setters) {}

  void OnDefinitionLine(std::string_view piece, const DefinitionLine& line,
                        const GroupRateTable& table) override;

  // The warning for a 0x1A that cut the file short.
  void EndedEarly();

 private:
  void WarnAboutDefinition(const std::string& where, std::string_view text,
                           const DefinitionLine& line, const GroupRateTable& table);

  Report& report_;
  const LastSetters& last_setters_;
  LineCounter counter_;
  int64_t index_ = 0;
  bool utf16_ = false;
  // The line that set each group so far, for the warning about a rate of 0
  // over earlier rates.
  LastSetters current_;
};

// "Tabela rabatów:" and the table as runs of groups with the same rate text,
// or "brak rabatów".
void PrintTable(Report& report, const GroupRateTable& table);

}  // namespace rabaty

#endif  // RABATY_CHECK_DEFINITIONS_REPORT_H_
