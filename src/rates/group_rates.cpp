/*
 * Turns definitions lines into group rate ranges and writes them into a rate table.
 * InterpretDefinitionLine works out a line's bounds, rate and group range without touching a
 * table. Apply writes that range. LoadGroupRates reads the stream line by line, shows each result
 * to an optional observer, then applies it, so later lines override earlier ones.
 */
#include "rates/group_rates.h"

#include "common/number_conversion.h"
#include "common/text_reader.h"

namespace rabaty {

namespace {

// Brings any converted bound into 0..500 before it is compared; for example, -5 becomes 0 and 999
// becomes 500.
int ClampBound(int32_t bound) {
  if (bound > kGroupBoundLimit) return kGroupBoundLimit;
  if (bound < 0) return 0;
  return bound;
}

}  // namespace

double GroupRate(const GroupRateTable& table, int group) {
  if (group < 0 || group >= kGroupCount) return 0.0;
  return table.rate[group];
}

DefinitionLine InterpretDefinitionLine(std::string_view line) {
  DefinitionLine result;
  result.comma = line.find(',');
  if (result.comma == std::string_view::npos) return result;
  result.hyphen = line.find('-');
  const IntegerConversion lower_bound = ConvertInteger(line);
  result.lower_bound = lower_bound.value;
  result.lower_consumed = lower_bound.consumed;
  // Without a hyphen the line names a single group, so the upper bound starts out as the lower
  // one.
  result.upper_bound = lower_bound.value;
  if (result.hyphen != std::string_view::npos) {
    const IntegerConversion upper_bound = ConvertInteger(line.substr(result.hyphen + 1));
    result.upper_bound = upper_bound.value;
    result.upper_end = result.hyphen + 1 + upper_bound.consumed;
  }
  result.lower_group = ClampBound(result.lower_bound);
  result.upper_group = ClampBound(result.upper_bound);
  const int lower = result.lower_group;
  int upper = result.upper_group;
  const DecimalConversion rate = ConvertDecimal(line.substr(result.comma + 1));
  result.rate = rate.value;
  result.rate_end = result.comma + 1 + rate.consumed;
  if (lower > upper) return result;
  if (upper > kGroupCount - 1) upper = kGroupCount - 1;
  result.applies = true;
  result.first_group = lower;
  result.last_group = upper;
  return result;
}

namespace {

// Apply does not check applies: an ignored line keeps the default range 0..-1, and a line past the
// table has first above last, so the loop runs zero times.
void Apply(const DefinitionLine& line, GroupRateTable& table) {
  for (int group = line.first_group; group <= line.last_group; ++group) {
    table.rate[group] = line.rate;
  }
}

}  // namespace

void ApplyDefinitionLine(std::string_view line, GroupRateTable& table) {
  Apply(InterpretDefinitionLine(line), table);
}

bool LoadGroupRates(ByteSource& definitions, GroupRateTable& table, TextStorage& storage,
                    DefinitionObserver* observer) {
  TextReader& reader = storage.reader.emplace(definitions);
  // Returning true keeps reading. The observer sees the table before this line's Apply.
  const LineStatus status = reader.ReadEachLine(kDefinitionLineChars, [&](std::string_view line) {
    const DefinitionLine definition = InterpretDefinitionLine(LineText(line));
    if (observer != nullptr) observer->OnDefinitionLine(line, definition, table);
    Apply(definition, table);
    return true;
  });
  return status == LineStatus::kEnd;
}

}  // namespace rabaty
