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

// Sets the field that a key line of a position names.
void ApplyPositionLine(std::string_view line, OrderPosition& position) {
  if (line.starts_with(kDishKey)) {
    position.dish_number = ConvertInteger(line.substr(kDishKey.size())).value;
  } else if (line.starts_with(kPositionInDishKey)) {
    position.position_in_dish = ConvertInteger(line.substr(kPositionInDishKey.size())).value;
  } else if (line.starts_with(kGroupKey)) {
    position.group_number = ConvertInteger(line.substr(kGroupKey.size())).value;
  }
}

size_t FormatBlock(const DiscountBlock& block, int32_t group, RateTextCache* rate_texts,
                   char* text) {
  size_t length = Append(kBlockHead, text);
  length += FormatInteger(block.dish_number, text + length);
  length += Append(kBlockAfterDish, text + length);
  length += FormatInteger(block.position_in_dish, text + length);
  length += Append(kBlockAfterPosition, text + length);
  length += WriteRateText(block.rate, group, rate_texts, text + length);
  return length + Append(kBlockTail, text + length);
}

}  // namespace

size_t FormatDiscountBlock(const DiscountBlock& block, char* text) {
  return FormatBlock(block, 0, nullptr, text);
}

bool EmitDiscountBlock(const OrderPosition& position, const GroupRateTable& table, TextWriter& work,
                       RateTextCache* rate_texts) {
  const double rate = GroupRate(table, position.group_number);
  if (rate == 0.0) return false;
  char text[kDiscountBlockCapacity];
  // A rate other than zero means that the group lies in the table.
  const size_t length = FormatBlock({position.dish_number, position.position_in_dish, rate},
                                    position.group_number, rate_texts, text);
  work.Write(std::string_view(text, length));
  return true;
}

RewriteResult RewriteOrder(ByteSource& order, ByteSink& work_sink, const GroupRateTable& table,
                           TextStorage& storage, OrderObserver* observer) {
  TextReader& reader = storage.reader.emplace(order);
  TextWriter& work = storage.writer.emplace(work_sink);
  RateTextCache rate_texts;  // a few KiB: the stack has room for it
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
    if (!EmitDiscountBlock(position, table, work, &rate_texts)) return true;
    // The count only has to tell whether anything was written; it stops at
    // its maximum instead of wrapping.
    if (block_count < std::numeric_limits<int32_t>::max()) ++block_count;
    return !work.failed();
  };

  // The line's text ends at a NUL (LineText), but here that cut cannot change
  // a result: the header and the keys hold no NUL, so a line with one among
  // their characters fails the comparison either way, and the integer
  // conversion stops at a NUL. Not looking for one saves a search per line,
  // which takes about 45 % more CPU time for the 100 MB benchmark order. A
  // line read is never empty.
  // The observer costs one test of a pointer per line, a branch that is never
  // taken in the program's own run.
  const LineStatus status = reader.ReadEachLine(kOrderLineChars, [&](std::string_view text) {
    if (observer != nullptr) observer->OnOrderLine(text);
    if (text[0] == '[') {
      if (!finish_position()) return false;
      position = OrderPosition{};
      in_position = text.starts_with(kPositionHeader);
    } else if (in_position) {
      ApplyPositionLine(text, position);
    }
    return true;
  });
  // Only a failed write stops the reading before the end.
  if (status == LineStatus::kLine) return {RewriteStatus::kWriteFailed, block_count};
  if (status == LineStatus::kError) return {RewriteStatus::kReadFailed, block_count};
  if (!finish_position() || !work.Flush()) return {RewriteStatus::kWriteFailed, block_count};
  return {RewriteStatus::kDone, block_count};
}

}  // namespace rabaty
