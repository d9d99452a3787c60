#include "rates/group_rates.h"

#include <optional>

#include "common/number_conversion.h"
#include "common/text_reader.h"

namespace rabaty {

namespace {

int ClampBound(int32_t bound) {
  if (bound > kGroupBoundLimit) return kGroupBoundLimit;
  if (bound < 0) return 0;
  return bound;
}

}  // namespace

void ClearGroupRates(GroupRateTable& table) {
  for (double& rate : table.rate) rate = 0.0;
}

double GroupRate(const GroupRateTable& table, int group) {
  if (group < 0 || group >= kGroupCount) return 0.0;
  return table.rate[group];
}

void ApplyDefinitionLine(std::string_view line, GroupRateTable& table) {
  const size_t comma = line.find(',');
  if (comma == std::string_view::npos) return;
  const size_t hyphen = line.find('-');
  const int32_t lower_bound = ConvertInteger(line).value;
  const int32_t upper_bound = hyphen == std::string_view::npos
                                  ? lower_bound
                                  : ConvertInteger(line.substr(hyphen + 1)).value;
  const int lower = ClampBound(lower_bound);
  int upper = ClampBound(upper_bound);
  const double rate = ConvertDecimal(line.substr(comma + 1)).value;
  if (lower > upper) return;
  if (upper > kGroupCount - 1) upper = kGroupCount - 1;
  for (int group = lower; group <= upper; ++group) table.rate[group] = rate;
}

bool LoadGroupRates(ByteSource& definitions, GroupRateTable& table) {
  // In static storage: the reader's buffer would take most of a small stack.
  static std::optional<TextReader> reader_storage;
  TextReader& reader = reader_storage.emplace(definitions);
  char line[kDefinitionLineChars];
  size_t length = 0;
  LineStatus status;
  while ((status = reader.ReadLine(line, sizeof line, &length)) == LineStatus::kLine) {
    ApplyDefinitionLine(LineText(line, length), table);
  }
  return status == LineStatus::kEnd;
}

}  // namespace rabaty
