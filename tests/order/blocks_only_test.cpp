/*
 * Checks CheckBlocksOnly, which reads a ByteSource to its end and returns kBlocksOnly, kOther or
 * kReadFailed. In every accepted input, each block is a [Poz] header followed by Danie, PozWDaniu,
 * Rabat and #PRZELICZ lines in that order. Every row is fed in pieces of 1, 2, 3 and 4096 bytes,
 * so the verdict must not depend on how reads split lines or CR LF pairs.
 */
#include "order/blocks_only.h"

#include <gtest/gtest.h>

#include <string>

#include "common/rate_format.h"
#include "support/memory_streams.h"

namespace rabaty {
namespace {

// The rows cut this block counting from its end: dropping 2 bytes loses the last CR LF, 5 bytes
// cuts into the directive, and 11 bytes removes "#PRZELICZ\r\n" whole.
const std::string kBlock = "[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nRabat=7.50\r\n#PRZELICZ\r\n";

// The texts go in verbatim, which lets rows place numbers that no formatter would write.
std::string Block(const std::string& dish, const std::string& position, const std::string& rate) {
  return "[Poz]\r\nDanie=" + dish + "\r\nPozWDaniu=" + position + "\r\nRabat=" + rate +
         "\r\n#PRZELICZ\r\n";
}

// The text of a rate of 1e300: over 300 digits, a line longer than 255.
std::string LongRate() {
  // The text comes from FormatRate itself, so the row checks that the scan accepts the formatter's
  // own output even when that output is longer than 255 characters.
  char text[kRateTextCapacity];
  return std::string(text, FormatRate(1e300, text));
}

BlocksOnlyVerdict Verdict(ByteSource& source) {
  // Being static, one storage object is passed to every call in both tests.
  static TextStorage storage;  // too large for the stack
  return CheckBlocksOnly(source, storage);
}

struct VerdictRow {
  const char* what;
  std::string bytes;
  BlocksOnlyVerdict verdict;
};

TEST(CheckBlocksOnly, TellsARunsResultFromAnOrder) {
  const BlocksOnlyVerdict kBlocks = BlocksOnlyVerdict::kBlocksOnly;
  const BlocksOnlyVerdict kOther = BlocksOnlyVerdict::kOther;
  // The accepted numbers are spelt as FormatInteger and FormatRate write them ("-0.00",
  // "-nan(ind)", the text of 1e23). Rows such as "7.5", "1e1", "01", "+1" and "2147483648" return
  // kOther.
  const VerdictRow rows[] = {
      {"one block", kBlock, kBlocks},
      {"three blocks", kBlock + Block("2", "1", "10.00") + Block("3", "7", "-5.00"), kBlocks},
      {"the integers' ends", Block("-2147483648", "2147483647", "0.13"), kBlocks},
      {"rates spelt as written",
       Block("0", "0", "inf") + Block("1", "1", "-inf") + Block("1", "1", "nan") +
           Block("1", "1", "-nan(ind)") + Block("1", "1", "-0.00") +
           Block("1", "1", "99999999999999991611392.00"),
       kBlocks},
      {"empty", "", kOther},
      {"a real order", "[Zamowienie]\r\nStol=4\r\n[Poz]\r\nDanie=1\r\nGrupa=5\r\n", kOther},
      {"a position with its group", "[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nGrupa=5\r\n", kOther},
      // What the reading rules make no difference of.
      {"a last line without its line end", kBlock.substr(0, kBlock.size() - 2), kBlocks},
      {"an empty line after the blocks", kBlock + kBlock + "\r\n", kBlocks},
      {"empty lines after the blocks, LF and CR LF", kBlock + "\n\r\n\n", kBlocks},
      {"Ctrl-Z after the blocks", kBlock + "\x1A", kBlocks},
      {"Ctrl-Z and anything after it", kBlock + "\x1A[Poz]\r\nGrupa=5\r\n", kBlocks},
      {"Ctrl-Z at the end of the last line", kBlock.substr(0, kBlock.size() - 2) + "\x1A", kBlocks},
      {"LF line ends", "[Poz]\nDanie=1\nPozWDaniu=2\nRabat=7.50\n#PRZELICZ\n", kBlocks},
      {"LF and CR LF mixed", "[Poz]\nDanie=1\r\nPozWDaniu=2\nRabat=7.50\r\n#PRZELICZ\n", kBlocks},
      {"a NUL, which ends its line's text",
       "[Poz]\r\nDanie=1" + std::string(1, '\0') +
           "x\r\nPozWDaniu=2\r\nRabat=7.50\r\n#PRZELICZ\r\n",
       kBlocks},
      {"a rate whose line is longer than the scan's pieces", Block("1", "2", LongRate()), kBlocks},
      // Cut short inside a block: an order, not a run's result.
      {"cut short in the directive", kBlock.substr(0, kBlock.size() - 5), kOther},
      {"a block without its directive", kBlock.substr(0, kBlock.size() - 11), kOther},
      {"cut short after the header", kBlock + "[Poz]\r\n", kOther},
      {"Ctrl-Z inside a block", kBlock.substr(0, 20) + "\x1A" + kBlock.substr(20), kOther},
      // Real orders.
      {"an empty line inside a block",
       "[Poz]\r\n\r\nDanie=1\r\nPozWDaniu=2\r\nRabat=7.50\r\n#PRZELICZ\r\n", kOther},
      {"an empty line between blocks", kBlock + "\r\n" + kBlock, kOther},
      {"an empty line before the blocks", "\r\n" + kBlock, kOther},
      {"only empty lines", "\r\n\r\n", kOther},
      {"a group after the directive", kBlock + "Grupa=5\r\n", kOther},
      {"a CR before the CR LF", "[Poz]\r\r\nDanie=1\r\nPozWDaniu=2\r\nRabat=7.50\r\n#PRZELICZ\r\n",
       kOther},
      {"another section after the blocks", kBlock + "[Zamowienie]\r\n", kOther},
      {"a lone CR", "[Poz]\rDanie=1\r\nPozWDaniu=2\r\nRabat=7.50\r\n#PRZELICZ\r\n", kOther},
      {"a rate of one decimal", Block("1", "2", "7.5"), kOther},
      {"a rate with an exponent", Block("1", "2", "1e1"), kOther},
      {"a rate of more digits than a double holds", Block("1", "2", "12345678901234567890.12"),
       kOther},
      {"a rate over the longest line", Block("1", "2", std::string(400, '9') + ".00"), kOther},
      {"a leading zero", Block("01", "2", "7.50"), kOther},
      {"a plus sign", Block("+1", "2", "7.50"), kOther},
      {"a blank before the number", Block(" 1", "2", "7.50"), kOther},
      {"past the 32-bit range", Block("2147483648", "2", "7.50"), kOther},
      {"a blank after the header",
       "[Poz] \r\nDanie=1\r\nPozWDaniu=2\r\nRabat=7.50\r\n#PRZELICZ\r\n", kOther},
      {"the keys swapped", "[Poz]\r\nPozWDaniu=2\r\nDanie=1\r\nRabat=7.50\r\n#PRZELICZ\r\n",
       kOther},
  };
  for (const VerdictRow& row : rows) {
    // Pieces of 1 to 3 bytes split keys, numbers and CR LF pairs across reads; 4096 delivers each
    // input whole.
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{4096}}) {
      SCOPED_TRACE(std::string(row.what) + ", pieces of " + std::to_string(piece));
      MemorySource source(row.bytes, piece);
      EXPECT_EQ(Verdict(source), row.verdict);
    }
  }
}

TEST(CheckBlocksOnly, ReportsAFailedRead) {
  // The failure comes 3 bytes into the second block, when the verdict is still open, so the read
  // error decides the result.
  MemorySource failing(kBlock + kBlock, 4096, kBlock.size() + 3);
  EXPECT_EQ(Verdict(failing), BlocksOnlyVerdict::kReadFailed);
  // An ordinary order is told apart before the failure is reached.
  MemorySource order("[Zamowienie]\r\n" + std::string(10000, 'x'), 4096, 5000);
  // The first line, "[Zamowienie]" plus CR LF, is 14 bytes, well before the failure at byte 5000.
  EXPECT_EQ(Verdict(order), BlocksOnlyVerdict::kOther);
}

}  // namespace
}  // namespace rabaty
