// The scan of the order file and the discount blocks it yields.
//
// The order file is a sequence of sections. A line whose first character is
// '[' is a section header; a header that begins with "[Poz" opens a position
// section, any other header a section that is skipped. Inside a position the
// key lines "Danie=", "PozWDaniu=" and "Grupa=" (at the line's first
// character, case-sensitive) set its fields; every other line, "Rabat=" among
// them, is ignored. A position is finished by the next header or by the end
// of the file, and gets a block when its group's rate is not zero.
#ifndef RABATY_ORDER_ORDER_REWRITE_H_
#define RABATY_ORDER_ORDER_REWRITE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/byte_stream.h"
#include "common/rate_format.h"
#include "common/text_storage.h"
#include "common/text_writer.h"
#include "rates/group_rates.h"

namespace rabaty {

// Characters taken by one read of the order file; the rest of a longer line
// is read, and treated, as a line of its own.
inline constexpr size_t kOrderLineChars = 255;

// The header that opens a position, and the key lines read inside one.
inline constexpr std::string_view kPositionHeader = "[Poz";
inline constexpr std::string_view kDishKey = "Danie=";
inline constexpr std::string_view kPositionInDishKey = "PozWDaniu=";
inline constexpr std::string_view kGroupKey = "Grupa=";

// One position section; a key that is missing leaves its field 0, a key that
// occurs again overwrites it.
struct OrderPosition {
  int32_t dish_number = 0;
  int32_t position_in_dish = 0;
  int32_t group_number = 0;
};

// The block written for a position whose group has a rate.
struct DiscountBlock {
  int32_t dish_number;
  int32_t position_in_dish;
  double rate;
};

// The lines of a block besides the dish keys above, each spelt here alone:
// the writer (FormatDiscountBlock) and the check of a run's result
// (CheckBlocksOnly) both take them from here.
inline constexpr std::string_view kBlockHeader = "[Poz]";
inline constexpr std::string_view kRateKey = "Rabat=";
inline constexpr std::string_view kBlockDirective = "#PRZELICZ";

// The texts of `parts`, one after the other, made when the program is built.
template <const std::string_view&... parts>
struct JoinedText {
  static constexpr size_t kSize = (parts.size() + ...);
  static constexpr std::array<char, kSize> kChars = [] {
    std::array<char, kSize> chars{};
    size_t at = 0;
    ((parts.copy(chars.data() + at, parts.size()), at += parts.size()), ...);
    return chars;
  }();
  static constexpr std::string_view kText{kChars.data(), kSize};
};

// The fixed text of a block, around its two integers and the rate, with the
// line ends that the work file has.
inline constexpr std::string_view kBlockHead =
    JoinedText<kBlockHeader, TextWriter::kLineEnd, kDishKey>::kText;
inline constexpr std::string_view kBlockAfterDish =
    JoinedText<TextWriter::kLineEnd, kPositionInDishKey>::kText;
inline constexpr std::string_view kBlockAfterPosition =
    JoinedText<TextWriter::kLineEnd, kRateKey>::kText;
inline constexpr std::string_view kBlockTail =
    JoinedText<TextWriter::kLineEnd, kBlockDirective, TextWriter::kLineEnd>::kText;
// Room for the longest block text.
inline constexpr size_t kDiscountBlockCapacity =
    kBlockHead.size() + kIntegerTextCapacity + kBlockAfterDish.size() + kIntegerTextCapacity +
    kBlockAfterPosition.size() + kRateTextCapacity + kBlockTail.size();

// The block's five lines, each ending CR LF as the work file has them
// (integers and the rate as FormatInteger and FormatRate spell them). `text`
// must hold kDiscountBlockCapacity bytes; no terminator is written.
//   {12, 3, 7.5} -> "[Poz]\r\nDanie=12\r\nPozWDaniu=3\r\nRabat=7.50\r\n#PRZELICZ\r\n"
size_t FormatDiscountBlock(const DiscountBlock& block, char* text);

// The rate texts of the groups that have had a block in one scan, so that a
// group's rate is formatted once instead of at every block: that saves about
// 4 % of the instructions of the 10 MB benchmark order (callgrind) and 5 to
// 7 % of the wall time of the 100 MB one on tmpfs. Valid for one table.
struct RateTextCache {
  // Longer texts (rates of 10^13 and more) are formatted at every block.
  static constexpr size_t kCachedChars = 16;
  uint8_t length[kGroupCount] = {};  // 0: not formatted yet
  char text[kGroupCount][kCachedChars];
};

// Writes the text of `rate`, the rate of `group` (0..499), into `text`
// (kRateTextCapacity bytes) and returns its length: taken from `cache` once it
// holds it, when there is a cache.
size_t WriteRateText(double rate, int32_t group, RateTextCache* cache, char* text);

// The end of a block from its rate on ("\r\nRabat=", the rate's text and
// the directive line), per group, each written once by FormatRate and then
// copied whole into every block of the group. Valid for one table. About 8 KiB
// more than RateTextCache, still small for the stack. Against the rate text
// alone cached (RateTextCache) and the fixed parts around it copied one by
// one, this saves about 1 instruction a line on the 10 MB benchmark order
// (cachegrind).
struct BlockTailCache {
  // Longer tails (rates of 10^9 and more) are written at every block.
  static constexpr size_t kCachedChars = 32;
  uint8_t length[kGroupCount] = {};  // 0: not written yet
  char text[kGroupCount][kCachedChars];
};

// Writes the block of a finished position when the rate of its group compares
// unequal to zero (negative rates, infinities and not-a-number included).
// True when a block was written. With `tails` the block's end is taken from
// there once written.
bool EmitDiscountBlock(const OrderPosition& position, const GroupRateTable& table, TextWriter& work,
                       BlockTailCache* tails = nullptr);

enum class RewriteStatus {
  kDone,
  kReadFailed,   // the order stream failed before its end
  kWriteFailed,  // a write to the work stream failed
};

struct RewriteResult {
  RewriteStatus status;
  int32_t block_count;
};

// Sees the order scan as it goes; for tools that show what an order gets.
class OrderObserver {
 public:
  virtual ~OrderObserver() = default;
  // Each line or piece as read, its line end (one LF) included, before the
  // scan applies it.
  virtual void OnOrderLine(std::string_view line) = 0;
  // A position finished by a header or the end of the file, and whether its
  // group's rate gives it a block; before the block is written.
  virtual void OnPositionFinished(const OrderPosition& position, bool gets_block) = 0;
};

// Scans the order stream to its end and writes a block for each position with
// a rate into the work stream, in the order of the positions, telling
// `observer`, when there is one, about every line and position. The reader
// and the writer are made in `storage`. Neither stream is closed here. The
// work stream has received everything when the status is kDone.
RewriteResult RewriteOrder(ByteSource& order, ByteSink& work, const GroupRateTable& table,
                           TextStorage& storage, OrderObserver* observer = nullptr);

}  // namespace rabaty

#endif  // RABATY_ORDER_ORDER_REWRITE_H_
