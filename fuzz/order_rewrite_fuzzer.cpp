// RewriteOrder on arbitrary orders. The work stream must hold a whole number
// of well-formed blocks, as many as the count says, and exactly the blocks
// that a model of the scan (one byte at a time, its own integer conversion
// and rate text) expects.
//
// Input: piece size, table choice, flags, [failure offset (2 bytes)],
// [sink capacity (2 bytes)], order.
// Flags: 1 the order source fails at the offset; 2 the work sink takes only
// the capacity; 4 the order is made of the lines of order/random_orders.h
// (long lines with keys in the cut piece, CR LF, lone CR, 0x1A, NUL, signs,
// blanks and huge numbers), the rest of the input choosing them; 8 the scan
// has an observer, so it reads its lines through ReadEachLine instead of
// the raw lines.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "order/order_rewrite.h"
#include "order/random_orders.h"
#include "rates/group_rates.h"
#include "reference_numbers.h"

namespace rabaty::fuzz {
namespace {

// Rates for the table, the zeros among them so that some groups have none.
const double kRates[] = {0.0,
                         7.5,
                         0.0,
                         -5.0,
                         -0.0,
                         0.125,
                         0.0,
                         -0.001,
                         1e300,
                         std::bit_cast<double>(uint64_t{0x7FF0000000000000}),  // +inf
                         std::bit_cast<double>(uint64_t{0xFFF8000000000000}),  // NAN(IND)
                         std::bit_cast<double>(uint64_t{0x7FF8000000000000}),  // nan
                         std::bit_cast<double>(uint64_t{0x0000000000000001}),  // least subnormal
                         std::bit_cast<double>(uint64_t{0xFFEFFFFFFFFFFFFF}),  // -DBL_MAX
                         0.0};

double TableRate(uint8_t choice, int group) {
  constexpr size_t kCount = sizeof kRates / sizeof kRates[0];
  return kRates[(static_cast<size_t>(group) * (choice | 1u) + choice) % kCount];
}

struct ModelBlock {
  int32_t dish;
  int32_t position_in_dish;
  double rate;
};

std::vector<ModelBlock> ModelScan(std::string_view order, const GroupRateTable& table) {
  std::vector<ModelBlock> blocks;
  ModelReader reader(order);
  std::string line;
  bool in_position = false;
  int32_t dish = 0, position_in_dish = 0, group = 0;
  auto finish = [&] {
    if (!in_position) return;
    const double rate = group >= 0 && group < kGroupCount ? table.rate[group] : 0.0;
    if (rate != 0.0) blocks.push_back({dish, position_in_dish, rate});
  };
  while (reader.ReadLine(kOrderLineChars, &line)) {
    const std::string_view text = ModelLineText(line);
    if (text.starts_with("[")) {
      finish();
      dish = position_in_dish = group = 0;
      in_position = text.starts_with("[Poz");
    } else if (in_position) {
      if (text.starts_with("Danie=")) dish = ReferenceConvertInteger(text.substr(6)).value;
      if (text.starts_with("PozWDaniu=")) {
        position_in_dish = ReferenceConvertInteger(text.substr(10)).value;
      }
      if (text.starts_with("Grupa=")) group = ReferenceConvertInteger(text.substr(6)).value;
    }
  }
  finish();
  return blocks;
}

std::string BlockText(const ModelBlock& block) {
  return "[Poz]\r\nDanie=" + std::to_string(block.dish) +
         "\r\nPozWDaniu=" + std::to_string(block.position_in_dish) +
         "\r\nRabat=" + ReferenceRateText(std::bit_cast<uint64_t>(block.rate)) +
         "\r\n#PRZELICZ\r\n";
}

bool IsIntegerText(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  if (text.empty() || text.size() > 10 || (text[0] == '0' && text.size() > 1)) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsRateText(std::string_view text) {
  if (text == "-nan(ind)") return true;
  if (text.starts_with('-')) text.remove_prefix(1);
  if (text == "inf" || text == "nan") return true;
  const size_t point = text.find('.');
  if (point == std::string_view::npos || point == 0 || text.size() - point != 3) return false;
  if (text[0] == '0' && point > 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != point && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

// The number of well-formed blocks the work bytes consist of, or -1.
int64_t CountWellFormedBlocks(std::string_view work) {
  int64_t blocks = 0;
  while (!work.empty()) {
    std::string_view lines[5];
    for (std::string_view& line : lines) {
      const size_t end = work.find("\r\n");
      if (end == std::string_view::npos) return -1;
      line = work.substr(0, end);
      work.remove_prefix(end + 2);
      if (line.find_first_of("\r\n") != std::string_view::npos) return -1;
    }
    if (lines[0] != "[Poz]" || lines[4] != "#PRZELICZ") return -1;
    if (!lines[1].starts_with("Danie=") || !IsIntegerText(lines[1].substr(6))) return -1;
    if (!lines[2].starts_with("PozWDaniu=") || !IsIntegerText(lines[2].substr(10))) return -1;
    if (!lines[3].starts_with("Rabat=") || !IsRateText(lines[3].substr(6))) return -1;
    ++blocks;
  }
  return blocks;
}

}  // namespace
}  // namespace rabaty::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rabaty;
  using namespace rabaty::fuzz;
  FuzzInput input(data, size);
  const size_t piece = PieceSize(input.Byte());
  const uint8_t table_choice = input.Byte();
  const uint8_t flags = input.Byte();
  const size_t fail_offset = (flags & 1) != 0 ? input.TwoBytes() : kNoFailure;
  const size_t capacity = (flags & 2) != 0 ? input.TwoBytes() : kNoFailure;
  std::string built;
  if ((flags & 4) != 0) {
    const std::string_view rest = input.rest();
    FuzzInput choices(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
    auto next = [&] { return choices.Byte(); };
    while (!choices.rest().empty()) testing_orders::AppendRandomLine(built, next, true);
  }
  const std::string_view order = (flags & 4) != 0 ? std::string_view(built) : input.rest();
  const size_t fail_after =
      fail_offset == kNoFailure ? kNoFailure : fail_offset % (order.size() + 2);

  auto table = std::make_unique<GroupRateTable>();
  for (int group = 0; group < kGroupCount; ++group)
    table->rate[group] = TableRate(table_choice, group);
  std::string expected;
  const std::vector<ModelBlock> blocks = ModelScan(order, *table);
  for (const ModelBlock& block : blocks) expected += BlockText(block);

  MemorySource source(order, piece, fail_after);
  MemorySink sink(capacity);
  static TextStorage storage;  // one input at a time
  struct Unseen : OrderObserver {
    void OnOrderLine(std::string_view) override {}
    void OnPositionFinished(const OrderPosition&, bool) override {}
  } observer;
  const RewriteResult result =
      RewriteOrder(source, sink, *table, storage, (flags & 8) != 0 ? &observer : nullptr);
  // Whatever reached the sink is the start of the expected blocks.
  RABATY_FUZZ_CHECK(std::string_view(expected).starts_with(sink.bytes()));
  const bool read_fails = FailureReachable(order, fail_after);
  const bool write_fails = capacity != kNoFailure && expected.size() > capacity;
  if (read_fails) {
    RABATY_FUZZ_CHECK(result.status == RewriteStatus::kReadFailed ||
                      (write_fails && result.status == RewriteStatus::kWriteFailed));
    return 0;
  }
  if (write_fails) {
    RABATY_FUZZ_CHECK(result.status == RewriteStatus::kWriteFailed);
    return 0;
  }
  RABATY_FUZZ_CHECK(result.status == RewriteStatus::kDone);
  RABATY_FUZZ_CHECK(CountWellFormedBlocks(sink.bytes()) == result.block_count);
  RABATY_FUZZ_CHECK(result.block_count == static_cast<int64_t>(blocks.size()));
  RABATY_FUZZ_CHECK(sink.bytes() == expected);
  return 0;
}
