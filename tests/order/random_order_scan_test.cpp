// The scan on random orders (order/random_orders.h) against a model that
// reads one byte at a time and converts each key line's text up to its NUL:
// the scan's raw lines, read straight from the buffer with the CR of a CR LF
// still in place, give the same blocks as the reading rules, whatever the
// pieces the source delivers and wherever the reader's buffer ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_conversion.h"
#include "order/order_rewrite.h"
#include "order/random_orders.h"
#include "support/memory_streams.h"

namespace rabaty {
namespace {

// The lines as the reading rules give them, one byte at a time: CR LF and LF
// end a line as one LF, 0x1A ends the input, a piece has at most `max_chars`
// characters.
std::vector<std::string> ModelLines(std::string_view bytes, size_t max_chars) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  for (;;) {
    const bool end = i == bytes.size() || bytes[i] == '\x1A';
    if (end || line.size() == max_chars) {
      if (!line.empty()) lines.push_back(line);
      line.clear();
      if (end) return lines;
    }
    const char c = bytes[i++];
    if (c == '\n' || (c == '\r' && i < bytes.size() && bytes[i] == '\n')) {
      if (c == '\r') ++i;
      lines.push_back(line + '\n');
      line.clear();
    } else {
      line.push_back(c);
    }
  }
}

// The blocks the scan's rules give for the model's lines, each line's text
// taken up to its first NUL.
std::string ModelWork(std::string_view order, const GroupRateTable& table, int32_t* count) {
  std::string work;
  bool in_position = false;
  OrderPosition position;
  *count = 0;
  auto finish = [&] {
    if (!in_position) return;
    const int32_t group = position.group_number;
    const double rate = group >= 0 && group < kGroupCount ? table.rate[group] : 0.0;
    if (rate == 0.0) return;
    char text[kDiscountBlockCapacity];
    work.append(text,
                FormatDiscountBlock({position.dish_number, position.position_in_dish, rate}, text));
    ++*count;
  };
  for (const std::string& line : ModelLines(order, kOrderLineChars)) {
    const std::string_view text = LineText(line);
    const auto value = [&](std::string_view key) {
      return ConvertInteger(text.substr(key.size())).value;
    };
    if (text.starts_with('[')) {
      finish();
      position = OrderPosition{};
      in_position = text.starts_with(kPositionHeader);
    } else if (in_position) {
      if (text.starts_with(kDishKey)) position.dish_number = value(kDishKey);
      if (text.starts_with(kPositionInDishKey))
        position.position_in_dish = value(kPositionInDishKey);
      if (text.starts_with(kGroupKey)) position.group_number = value(kGroupKey);
    }
  }
  finish();
  return work;
}

class NoteLines : public OrderObserver {
 public:
  void OnOrderLine(std::string_view) override {}
  void OnPositionFinished(const OrderPosition&, bool) override {}
};

GroupRateTable SomeRates() {
  GroupRateTable table;
  for (int group : {0, 2, 3, 7, 12}) table.rate[group] = 0.5 * group - 1.0;
  return table;
}

void ExpectScanAsModel(const std::string& order, const GroupRateTable& table,
                       std::initializer_list<size_t> pieces) {
  int32_t expected_count = 0;
  const std::string expected = ModelWork(order, table, &expected_count);
  auto storage = std::make_unique<TextStorage>();
  for (size_t piece : pieces) {
    for (bool observed : {false, true}) {
      SCOPED_TRACE(testing::Message() << "piece " << piece << (observed ? ", observed" : ""));
      MemorySource source(order, piece);
      MemorySink work;
      NoteLines observer;
      const RewriteResult result =
          RewriteOrder(source, work, table, *storage, observed ? &observer : nullptr);
      EXPECT_EQ(result.status, RewriteStatus::kDone);
      EXPECT_EQ(result.block_count, expected_count);
      ASSERT_EQ(work.bytes(), expected);
    }
  }
}

// The property that lets the scan read raw lines: a CR before the LF changes
// no header test, no key test and no conversion. Every line the random
// orders are made of, ended by CR LF, gives the blocks it gives ended by LF.
TEST(RewriteOrder, ACrBeforeTheLfChangesNothing) {
  using namespace testing_orders;
  const GroupRateTable table = SomeRates();
  std::vector<std::string> lines;
  for (std::string_view header : kHeaders) lines.emplace_back(header);
  for (std::string_view other : kOtherLines) lines.emplace_back(other);
  for (std::string_view key : kKeys) {
    for (std::string_view number : kNumberTexts)
      lines.push_back(std::string(key) + std::string(number));
  }
  auto storage = std::make_unique<TextStorage>();
  for (const std::string& line : lines) {
    SCOPED_TRACE(testing::PrintToString(line));
    // The line inside a position, as a header and as a key, and as the
    // position's last line before the next header.
    const auto order = [&](std::string_view end) {
      return "[Poz]" + std::string(end) + "Grupa=3" + std::string(end) + line + std::string(end) +
             "[Poz]" + std::string(end);
    };
    MemorySource with_cr(order("\r\n"));
    MemorySource without_cr(order("\n"));
    MemorySink cr_work;
    MemorySink lf_work;
    RewriteOrder(with_cr, cr_work, table, *storage);
    RewriteOrder(without_cr, lf_work, table, *storage);
    EXPECT_EQ(cr_work.bytes(), lf_work.bytes());
  }
}

TEST(RewriteOrder, RandomOrdersAsTheModel) {
  const GroupRateTable table = SomeRates();
  std::mt19937 random(25);
  auto next = [&] { return static_cast<uint8_t>(random() >> 24); };
  for (int round = 0; round < 1000; ++round) {
    SCOPED_TRACE(round);
    const std::string order = testing_orders::RandomOrder(next, 40);
    // Single bytes and small pieces split every CR LF between two reads.
    ExpectScanAsModel(order, table, {1, 2, 3, 7, 4096});
  }
}

TEST(RewriteOrder, LargeRandomOrdersAcrossBufferEnds) {
  // Several buffers' worth, no 0x1A: the reader's buffer ends at every kind
  // of place, a CR LF pair and a long line split among them.
  const GroupRateTable table = SomeRates();
  std::mt19937 random(2025);
  auto next = [&] { return static_cast<uint8_t>(random() >> 24); };
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const std::string order = testing_orders::RandomOrder(next, 30000, false);
    ASSERT_GT(order.size(), 3 * TextReader::kMaxBufferSize);
    ExpectScanAsModel(order, table, {4093, TextReader::kMaxBufferSize});
  }
}

}  // namespace
}  // namespace rabaty
