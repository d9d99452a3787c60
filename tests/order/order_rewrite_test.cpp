/*
 * Tests RewriteOrder, which reads an order from a source and writes one discount block to a work
 * sink for each [Poz] section whose group has a nonzero rate in a GroupRateTable, returning a
 * status and a block count. The scan samples run every order at several piece sizes, so how the
 * source splits its bytes must never change the work file. One TextStorage is reused across all
 * scans. Further tests cover EmitDiscountBlock's rate texts, the capacity of FormatDiscountBlock's
 * buffer, read and write failures, and the order in which an OrderObserver is called.
 */
#include "order/order_rewrite.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/memory_streams.h"

namespace rabaty {
namespace {

// The block of one position as it stands in the work file.
std::string Block(const std::string& dish, const std::string& position, const std::string& rate) {
  // The block always uses CR LF, whatever line ends the order had. The rate arrives as finished
  // text, so each case spells it as formatting yields it, e.g. 7.5 as "7.50".
  return "[Poz]\r\nDanie=" + dish + "\r\nPozWDaniu=" + position + "\r\nRabat=" + rate +
         "\r\n#PRZELICZ\r\n";
}

// Groups left out keep whatever a fresh GroupRateTable holds. The samples rely on that giving no
// block, e.g. group 0 in `table`.
GroupRateTable TableWith(std::initializer_list<std::pair<int, double>> rates) {
  GroupRateTable table;
  // The group indexes the table unchecked, so every group listed here must lie inside it. A later
  // pair for the same group overwrites an earlier one.
  for (auto [group, rate] : rates) table.rate[group] = rate;
  return table;
}

// An empty `work` with block_count 0 means the order must produce no block at all.
struct ScanCase {
  const char* name;
  std::string order;
  std::string work;  // the expected work file
  int32_t block_count;
};

// Tracing the second case: group 5 gives 7.50 and group 6 gives -5.00. Group 9 has no rate, so its
// position writes nothing, giving a count of 2. The order's own Rabat lines are ignored, since
// only the table decides the rate.
TEST(RewriteOrder, ScanSamples) {
  // Group 0 has no rate unless a row says so; group 5 has 7.5, group 6 -5.
  // Groups 10 and 11 have long rate texts (16 and 17 characters), groups 12
  // and 13 block tails that just fit and just miss the scan's cache of them
  // (BlockTailCache::kCachedChars).
  const GroupRateTable table = TableWith({{5, 7.5},
                                          {6, -5},
                                          {7, 0.125},
                                          {10, 1234567890123.0},
                                          {11, 12345678901234.0},
                                          {12, -1234567.0},
                                          {13, -12345678.0}});
  // Rate 1 for group 0, so even a position with no Grupa key gets a "1.00" block.
  const GroupRateTable group0 = TableWith({{0, 1}});
  // Each row holds a reference to one of the two tables above, which are locals that outlive the
  // loop.
  struct {
    const GroupRateTable& table;
    ScanCase scan;
  } cases[] = {
      {table, {"no positions", "Danie=1\r\nGrupa=5\r\n[Naglowek]\r\nGrupa=5\r\n", "", 0}},
      {table,
       {"three positions, one without rate",
        "[Zamowienie]\r\nStol=4\r\n"
        "[Poz]\r\nDanie=1\r\nPozWDaniu=1\r\nNazwa=Zupa\r\nGrupa=5\r\nRabat=3\r\n"
        "[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nGrupa=9\r\nRabat=10\r\n"
        "[Poz]\r\nDanie=2\r\nPozWDaniu=1\r\nGrupa=6\r\n",
        Block("1", "1", "7.50") + Block("2", "1", "-5.00"), 2}},
      {table,
       {"any header starting [Poz opens a position",
        "[Pozycja]\nDanie=3\nGrupa=7\n[Poz1]\nDanie=4\nGrupa=5\n",
        Block("3", "0", "0.13") + Block("4", "0", "7.50"), 2}},
      {table,
       {"other case and other sections are skipped",
        "[POZ]\nDanie=1\nGrupa=5\n[poz]\nGrupa=5\n[Inne]\nGrupa=5\n", "", 0}},
      {table,
       {"each group its own rate, also when a group comes again",
        "[Poz]\nDanie=1\nGrupa=5\n[Poz]\nDanie=2\nGrupa=6\n[Poz]\nDanie=3\nGrupa=5\n"
        "[Poz]\nDanie=4\nGrupa=7\n[Poz]\nDanie=5\nGrupa=6\n",
        Block("1", "0", "7.50") + Block("2", "0", "-5.00") + Block("3", "0", "7.50") +
            Block("4", "0", "0.13") + Block("5", "0", "-5.00"),
        5}},
      {table,
       {"block tails as long as the scan's cache holds and one longer, each group twice",
        "[Poz]\nGrupa=12\n[Poz]\nGrupa=13\n[Poz]\nGrupa=12\n[Poz]\nGrupa=13\n",
        Block("0", "0", "-1234567.00") + Block("0", "0", "-12345678.00") +
            Block("0", "0", "-1234567.00") + Block("0", "0", "-12345678.00"),
        4}},
      {table,
       {"rate texts as long as the cache holds and one longer, each group twice",
        "[Poz]\nGrupa=10\n[Poz]\nGrupa=11\n[Poz]\nGrupa=10\n[Poz]\nGrupa=11\n",
        Block("0", "0", "1234567890123.00") + Block("0", "0", "12345678901234.00") +
            Block("0", "0", "1234567890123.00") + Block("0", "0", "12345678901234.00"),
        4}},
      {table,
       {"another header finishes a position", "[Poz]\nDanie=8\nGrupa=5\n[Suma]\nGrupa=6\n",
        Block("8", "0", "7.50"), 1}},
      {table,
       {"last occurrence of a key counts",
        "[Poz]\nDanie=1\nDanie=2\nGrupa=6\nGrupa=5\nPozWDaniu=3\nPozWDaniu=4\n",
        Block("2", "4", "7.50"), 1}},
      {table,
       {"keys only at the first character, blanks after the equals sign",
        "[Poz]\n Danie=1\nDanie= 12abc\ngrupa=6\nGrupa=\t5 uwaga\nPozWDaniu=-3\n",
        Block("12", "-3", "7.50"), 1}},
      {table, {"keys need the equals sign", "[Poz]\nDanie 5\nGrupa 5\nGrupa:5\n", "", 0}},
      {table,
       {"a group outside the table has no rate",
        "[Poz]\nGrupa=500\n[Poz]\nGrupa=-1\n[Poz]\nGrupa=99999999999\n", "", 0}},
      {group0,
       {"position without keys belongs to group 0", "[Poz]\n[Poz]\nDanie=5\n",
        Block("0", "0", "1.00") + Block("5", "0", "1.00"), 2}},
      {group0,
       {"lines before the first header are skipped", "Danie=3\nPozWDaniu=4\n[Poz]\n",
        Block("0", "0", "1.00"), 1}},
      {table,
       {"a NUL ends the line's text",
        std::string("[Poz]\nGrupa=5\0"
                    "6\nDanie=1\0"
                    "2\n",
                    26),
        Block("1", "0", "7.50"), 1}},
      {table,
       {"a line starting with NUL is no header", std::string("[Poz]\nGrupa=5\n\0[Inne]\n", 22),
        Block("0", "0", "7.50"), 1}},
      {table,
       {"0x1A ends the order", "[Poz]\nGrupa=5\n\x1A[Poz]\nGrupa=5\n", Block("0", "0", "7.50"), 1}},
      {table, {"a last line without line end", "[Poz]\r\nGrupa=5", Block("0", "0", "7.50"), 1}},
      {table,
       {"a lone CR is no line end", "[Poz]\rGrupa=5\r\n[Poz]\r\nGrupa=5\rDanie=1\r\n",
        Block("0", "0", "7.50"), 1}},
      {table,
       {"extreme numbers saturate", "[Poz]\nDanie=2147483648\nPozWDaniu=-2147483649\nGrupa=5\n",
        Block("2147483647", "-2147483648", "7.50"), 1}},
  };
  // One storage for every scan, as a run hands it to each step.
  auto storage = std::make_unique<TextStorage>();
  // Every row must give the same status, count and bytes at each piece size.
  for (const auto& row : cases) {
    // Pieces of 1 to 3 bytes split every CR LF, key and header across reads, while 4096 hands over
    // each sample in one read.
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{4096}}) {
      SCOPED_TRACE(std::string(row.scan.name) + ", pieces of " + std::to_string(piece));
      MemorySource order(row.scan.order, piece);
      MemorySink work;
      // The same storage is used scan after scan, so a scan must not depend on what an earlier one
      // left in it.
      RewriteResult result = RewriteOrder(order, work, row.table, *storage);
      EXPECT_EQ(result.status, RewriteStatus::kDone);
      EXPECT_EQ(result.block_count, row.scan.block_count);
      EXPECT_EQ(work.bytes(), row.scan.work);
    }
  }
}

// "Nazwa=" plus 249 x's is exactly 255 characters, so the first piece ends there and the next
// starts at "[Poz]", opening a second position.
TEST(RewriteOrder, LongLineIsReadInPiecesOf255) {
  const GroupRateTable table = TableWith({{5, 2}});
  // The second piece of a long line starts with '[', so it is a header.
  std::string order = "[Poz]\nGrupa=5\nNazwa=" + std::string(249, 'x') + "[Poz]\nGrupa=5\n";
  MemorySource source(order);
  MemorySink work;
  auto storage = std::make_unique<TextStorage>();
  RewriteResult result = RewriteOrder(source, work, table, *storage);
  EXPECT_EQ(result.block_count, 2);
  EXPECT_EQ(work.bytes(), Block("0", "0", "2.00") + Block("0", "0", "2.00"));

  // One character more and the piece starts with 'x': no header.
  std::string longer = "[Poz]\nGrupa=5\nNazwa=" + std::string(250, 'x') + "[Poz]\nGrupa=5\n";
  MemorySource longer_source(longer);
  MemorySink longer_work;
  // With 250 x's the second piece starts "x[Poz]", so no position opens and only the first block
  // is written.
  EXPECT_EQ(RewriteOrder(longer_source, longer_work, table, *storage).block_count, 1);
}

// A block is written only when the group's rate is nonzero. Both 0.0 and -0.0 compare equal to
// zero, while infinities and NaN do not.
TEST(EmitDiscountBlock, RatesThatGiveABlock) {
  struct RateCase {
    double rate;
    const char* text;  // null: no block
  };
  // 0.125 is exact in binary, so "0.13" shows a tie rounded away from zero. 2.675 is stored just
  // below itself and gives "2.67"; 0.001 still gets a block, as "0.00".
  const RateCase cases[] = {
      {0.0, nullptr},
      {-0.0, nullptr},
      {7.5, "7.50"},
      {-5, "-5.00"},
      {0.001, "0.00"},
      {-0.001, "-0.00"},
      {2.675, "2.67"},
      {0.125, "0.13"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {std::bit_cast<double>(uint64_t{0xFFF8000000000000}), "-nan(ind)"},
  };
  for (const RateCase& row : cases) {
    SCOPED_TRACE(row.rate);
    // Group 3 matches the position {dish 11, position 2, group 3} passed below.
    GroupRateTable table = TableWith({{3, row.rate}});
    MemorySink sink;
    TextWriter work(sink);
    bool written = EmitDiscountBlock({11, 2, 3}, table, work);
    // TextWriter buffers its output, so the sink is only compared after a successful Flush.
    ASSERT_TRUE(work.Flush());
    EXPECT_EQ(written, row.text != nullptr);
    EXPECT_EQ(sink.bytes(), row.text ? Block("11", "2", row.text) : "");
  }
}

// INT32_MIN is the longest 32-bit integer text, 11 characters. -DBL_MAX prints every digit of the
// largest double.
TEST(FormatDiscountBlock, TheLongestBlockFits) {
  // The widest integers and the rate with the most digits, in a buffer of
  // exactly the capacity (the sanitizer build catches a byte past it).
  const int32_t widest = std::numeric_limits<int32_t>::min();
  const double longest = -std::numeric_limits<double>::max();
  // The heap buffer is exactly kDiscountBlockCapacity long, so even one byte written past it
  // leaves the allocation.
  auto text = std::make_unique<char[]>(kDiscountBlockCapacity);
  const size_t length = FormatDiscountBlock({widest, widest, longest}, text.get());
  char rate[kRateTextCapacity];
  const std::string expected =
      Block("-2147483648", "-2147483648", std::string(rate, FormatRate(longest, rate)));
  EXPECT_EQ(std::string(text.get(), length), expected);
  EXPECT_LE(length, kDiscountBlockCapacity);
}

TEST(RewriteOrder, ReadErrorIsReported) {
  const GroupRateTable table = TableWith({{0, 1}});
  // The source's third argument is what makes reading fail. The result must then be kReadFailed,
  // not kDone with fewer blocks.
  MemorySource order("[Poz]\n[Poz]\n[Poz]\n", 4096, 8);
  MemorySink work;
  auto storage = std::make_unique<TextStorage>();
  EXPECT_EQ(RewriteOrder(order, work, table, *storage).status, RewriteStatus::kReadFailed);
}

// Each block here is 52 bytes: 7 for "[Poz]", 9 for Danie, 13 for PozWDaniu, 12 for Rabat and 11
// for "#PRZELICZ", each line with its CR LF.
TEST(RewriteOrder, WriteErrorIsReported) {
  const GroupRateTable table = TableWith({{0, 1}});
  std::string order;
  for (int i = 0; i < 3; ++i) order += "[Poz]\n";
  auto storage = std::make_unique<TextStorage>();
  // Fails at the final flush.
  MemorySource small_order(order);
  // Three blocks are 156 bytes against room for 10, and they stay in the writer's buffer until the
  // final flush.
  MemorySink full(10);
  EXPECT_EQ(RewriteOrder(small_order, full, table, *storage).status, RewriteStatus::kWriteFailed);
  // Fails while scanning, once the writer's buffer had to go out.
  for (int i = 0; i < 20000; ++i) order += "[Poz]\n";
  MemorySource large_order(order);
  MemorySink limited(1000);
  EXPECT_EQ(RewriteOrder(large_order, limited, table, *storage).status,
            RewriteStatus::kWriteFailed);
  // Exactly enough room is no failure.
  MemorySource exact_order("[Poz]\n");
  // A capacity of exactly 52 bytes must still report kDone.
  MemorySink exact(Block("0", "0", "1.00").size());
  EXPECT_EQ(RewriteOrder(exact_order, exact, table, *storage).status, RewriteStatus::kDone);
}

}  // namespace
}  // namespace rabaty

namespace rabaty {
namespace {

// Writes down every call in order: "line <text>" and "position D/P/G block|none".
class RecordingOrderObserver : public OrderObserver {
 public:
  // Each entry takes one of two forms, "line <text>" or "position dish/position/group block|none".
  std::vector<std::string> calls;

  // The text keeps its line end, with a CR LF reported as "\n"; a last line without a line end has
  // none.
  void OnOrderLine(std::string_view line) override { calls.push_back("line " + std::string(line)); }
  void OnPositionFinished(const OrderPosition& position, bool gets_block) override {
    calls.push_back("position " + std::to_string(position.dish_number) + "/" +
                    std::to_string(position.position_in_dish) + "/" +
                    std::to_string(position.group_number) + (gets_block ? " block" : " none"));
  }
};

// "[Inne]" finishes dish 1, group 5, which gets a block, and that is reported after the header
// line itself. Group 600 lies outside the table, so it gets none. The final "[Poz]" has no keys
// and finishes at end of input as group 0, which has no rate here.
TEST(RewriteOrder, ObserverSeesLinesAndFinishedPositions) {
  const GroupRateTable table = TableWith({{5, 7.5}});
  const std::string order =
      "x\r\n[Poz]\r\nDanie=1\r\nGrupa=5\r\n[Inne]\r\nGrupa=5\r\n[Poz]\r\nGrupa=600\r\n[Poz]";
  auto storage = std::make_unique<TextStorage>();
  for (size_t piece : {size_t{1}, size_t{3}, size_t{4096}}) {
    SCOPED_TRACE(piece);
    MemorySource source(order, piece);
    MemorySink work;
    RecordingOrderObserver observer;
    // The observer is optional; the same call without it comes below.
    const RewriteResult result = RewriteOrder(source, work, table, *storage, &observer);
    EXPECT_EQ(result.block_count, 1);
    // The header is reported before the position it finishes.
    const std::vector<std::string> expected = {
        "line x\n",         "line [Poz]\n",         "line Danie=1\n",        "line Grupa=5\n",
        "line [Inne]\n",    "position 1/0/5 block", "line Grupa=5\n",        "line [Poz]\n",
        "line Grupa=600\n", "line [Poz]",           "position 0/0/600 none", "position 0/0/0 none",
    };
    EXPECT_EQ(observer.calls, expected);

    // The work file is the same as without an observer.
    MemorySource plain_source(order, piece);
    MemorySink plain_work;
    RewriteOrder(plain_source, plain_work, table, *storage);
    // Observing must leave the work file byte for byte unchanged.
    EXPECT_EQ(work.bytes(), plain_work.bytes());
  }
}

}  // namespace
}  // namespace rabaty
