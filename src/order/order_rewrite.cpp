#include "order/order_rewrite.h"

#include <cstring>
#include <limits>
#include <string_view>

#include "common/number_conversion.h"
#include "common/rate_format.h"
#include "common/text_reader.h"

namespace rabaty {

size_t WriteRateText(double rate, int32_t group, RateTextCache* cache, char* text) {
  if (cache == nullptr) return FormatRate(rate, text);
  const size_t index = static_cast<size_t>(group);
  size_t length = cache->length[index];
  if (length != 0) {
    std::memcpy(text, cache->text[index], length);
    return length;
  }
  length = FormatRate(rate, text);
  if (length <= RateTextCache::kCachedChars) {
    std::memcpy(cache->text[index], text, length);
    cache->length[index] = static_cast<uint8_t>(length);
  }
  return length;
}

namespace {

size_t Append(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return text.size();
}

// The block's end from the rate on: "\r\nRabat=", the rate, the directive.
size_t FormatBlockTail(double rate, char* text) {
  size_t length = Append(kBlockAfterPosition, text);
  length += FormatRate(rate, text + length);
  return length + Append(kBlockTail, text + length);
}

constexpr size_t kBlockTailCapacity =
    kBlockAfterPosition.size() + kRateTextCapacity + kBlockTail.size();

// Writes the tail of a block of `group` (0..499), taken from `tails` once it
// holds it, when there is a cache.
size_t WriteBlockTail(double rate, int32_t group, BlockTailCache* tails, char* text) {
  if (tails == nullptr) return FormatBlockTail(rate, text);
  const size_t index = static_cast<size_t>(group);
  size_t length = tails->length[index];
  if (length != 0) {
    // The whole entry, a copy of fixed size, is cheaper than one of the
    // tail's own length; the text has room for it.
    static_assert(BlockTailCache::kCachedChars <= kBlockTailCapacity);
    std::memcpy(text, tails->text[index], BlockTailCache::kCachedChars);
    return length;
  }
  length = FormatBlockTail(rate, text);
  if (length <= BlockTailCache::kCachedChars) {
    std::memcpy(tails->text[index], text, length);
    tails->length[index] = static_cast<uint8_t>(length);
  }
  return length;
}

// The one writer of block texts. `text` holds kDiscountBlockCapacity bytes.
size_t FormatBlock(const DiscountBlock& block, int32_t group, BlockTailCache* tails, char* text) {
  size_t length = Append(kBlockHead, text);
  length += FormatInteger(block.dish_number, text + length);
  length += Append(kBlockAfterDish, text + length);
  length += FormatInteger(block.position_in_dish, text + length);
  return length + WriteBlockTail(block.rate, group, tails, text + length);
}

// Whether a line's first byte is that of a key: the other lines, most of a
// position's, are then passed over without a call. About 2 instructions a
// line on the 10 MB benchmark order (cachegrind).
bool MayBeKeyLine(std::string_view line) {
  static_assert(kDishKey[0] == 'D' && kPositionInDishKey[0] == 'P' && kGroupKey[0] == 'G');
  return line[0] == 'D' || line[0] == 'P' || line[0] == 'G';
}

// Sets the field that a key line of a position names. The line may still end
// in CR LF (TextReader::ReadEachRawLine): a CR is no character of a key, and
// the integer conversion stops at it as at the LF, so it changes nothing
// here. Looking at the first byte before comparing a key saves the two other
// comparisons on most lines. Left a call of its own: inlined into the
// scan's loop it costs about 22 instructions a line more on the 10 MB
// benchmark order (cachegrind), for the registers the loop then lacks.
void ApplyPositionLine(std::string_view line, OrderPosition& position) {
  switch (line[0]) {
    case 'D':
      if (line.starts_with(kDishKey)) {
        position.dish_number = ConvertInteger(line.substr(kDishKey.size())).value;
      }
      break;
    case 'P':
      if (line.starts_with(kPositionInDishKey)) {
        position.position_in_dish = ConvertInteger(line.substr(kPositionInDishKey.size())).value;
      }
      break;
    case 'G':
      if (line.starts_with(kGroupKey)) {
        position.group_number = ConvertInteger(line.substr(kGroupKey.size())).value;
      }
      break;
    default:
      break;
  }
}

}  // namespace

size_t FormatDiscountBlock(const DiscountBlock& block, char* text) {
  return FormatBlock(block, 0, nullptr, text);
}

bool EmitDiscountBlock(const OrderPosition& position, const GroupRateTable& table, TextWriter& work,
                       BlockTailCache* tails) {
  const double rate = GroupRate(table, position.group_number);
  if (rate == 0.0) return false;
  // Written straight into the writer's buffer, with one test of its room a
  // block: against a block put together on the stack and then copied, this
  // saves about 3 instructions a line on the 10 MB benchmark order
  // (cachegrind).
  char* text = work.Room(kDiscountBlockCapacity);
  if (text == nullptr) return true;  // the work stream failed; the writer knows
  // A rate other than zero means that the group lies in the table.
  work.Commit(FormatBlock({position.dish_number, position.position_in_dish, rate},
                          position.group_number, tails, text));
  return true;
}

RewriteResult RewriteOrder(ByteSource& order, ByteSink& work_sink, const GroupRateTable& table,
                           TextStorage& storage, OrderObserver* observer) {
  TextReader& reader = storage.reader.emplace(order);
  TextWriter& work = storage.writer.emplace(work_sink);
  BlockTailCache tails;  // about 16 KiB: the stack has room for it
  bool in_position = false;
  OrderPosition position;
  int32_t block_count = 0;
  // Writes the block of the position that a header or the end of the file
  // finishes, if it gets one. False once the work stream has failed.
  auto finish_position = [&] {
    if (!in_position) return true;
    if (observer != nullptr) {
      observer->OnPositionFinished(position, GroupRate(table, position.group_number) != 0.0);
    }
    if (!EmitDiscountBlock(position, table, work, &tails)) return true;
    // The count only has to tell whether anything was written; it stops at
    // its maximum instead of wrapping.
    if (block_count < std::numeric_limits<int32_t>::max()) ++block_count;
    return !work.failed();
  };

  // The scan's rules for one line, the same for both ways of reading below.
  // The line's text ends at a NUL (LineText), but here that cut cannot change
  // a result: the header and the keys hold no NUL, so a line with one among
  // their characters fails the comparison either way, and the integer
  // conversion stops at a NUL. A CR LF at the line's end cannot either: a CR
  // is not '[', no character of the header or a key, and ends a number. A
  // line read is never empty.
  auto apply_line = [&](std::string_view text) {
    if (text[0] == '[') {
      if (!finish_position()) return false;
      position = OrderPosition{};
      in_position = text.starts_with(kPositionHeader);
    } else if (in_position && MayBeKeyLine(text)) {
      ApplyPositionLine(text, position);
    }
    return true;
  };
  // The program's own run reads the raw lines, with no per-line call of an
  // observer; a tool that watches sees the lines as ReadEachLine has them.
  const LineStatus status = observer == nullptr
                                ? reader.ReadEachRawLine(kOrderLineChars,
                                                         [&](char* text, size_t length) {
                                                           return apply_line({text, length});
                                                         })
                                : reader.ReadEachLine(kOrderLineChars, [&](std::string_view text) {
                                    observer->OnOrderLine(text);
                                    return apply_line(text);
                                  });
  // Only a failed write stops the reading before the end.
  if (status == LineStatus::kLine) return {RewriteStatus::kWriteFailed, block_count};
  if (status == LineStatus::kError) return {RewriteStatus::kReadFailed, block_count};
  if (!finish_position() || !work.Flush()) return {RewriteStatus::kWriteFailed, block_count};
  return {RewriteStatus::kDone, block_count};
}

}  // namespace rabaty
