// LoadGroupRates on arbitrary definitions against a model that reads the
// lines one byte at a time and applies the steps of a definitions line to a
// table of its own.
//
// Input: piece size, flags, [failure offset (2 bytes)], definitions.
// Flags: 1 the source fails at the offset.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/number_conversion.h"
#include "fuzz_support.h"
#include "rates/group_rates.h"
#include "reference_numbers.h"

namespace rabaty::fuzz {
namespace {

void ApplyModelLine(std::string_view line, double* rates) {
  const size_t comma = line.find(',');
  if (comma == std::string_view::npos) return;
  const size_t hyphen = line.find('-');
  int64_t lower = ReferenceConvertInteger(line).value;
  int64_t upper = hyphen == std::string_view::npos
                      ? lower
                      : ReferenceConvertInteger(line.substr(hyphen + 1)).value;
  lower = std::clamp<int64_t>(lower, 0, 500);
  upper = std::clamp<int64_t>(upper, 0, 500);
  const double rate = ConvertDecimal(line.substr(comma + 1)).value;
  for (int64_t group = lower; group <= upper && group < kGroupCount; ++group) rates[group] = rate;
}

}  // namespace
}  // namespace rabaty::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rabaty;
  using namespace rabaty::fuzz;
  FuzzInput input(data, size);
  const size_t piece = PieceSize(input.Byte());
  const uint8_t flags = input.Byte();
  const size_t fail_offset = (flags & 1) != 0 ? input.TwoBytes() : kNoFailure;
  const std::string_view text = input.rest();
  const size_t fail_after =
      fail_offset == kNoFailure ? kNoFailure : fail_offset % (text.size() + 2);

  MemorySource source(text, piece, fail_after);
  auto table = std::make_unique<GroupRateTable>();
  static TextStorage storage;  // one input at a time
  const bool loaded = LoadGroupRates(source, *table, storage);
  RABATY_FUZZ_CHECK(loaded == !FailureReachable(text, fail_after));
  if (!loaded) return 0;

  double expected[kGroupCount] = {};
  ModelReader model(text);
  std::string line;
  while (model.ReadLine(kDefinitionLineChars, &line)) ApplyModelLine(ModelLineText(line), expected);
  for (int group = 0; group < kGroupCount; ++group) {
    RABATY_FUZZ_CHECK(std::bit_cast<uint64_t>(table->rate[group]) ==
                      std::bit_cast<uint64_t>(expected[group]));
  }
  return 0;
}
