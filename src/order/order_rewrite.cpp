#include "order/order_rewrite.h"

#include <cstring>
#include <limits>
#include <string_view>

#include "common/number_conversion.h"
#include "common/rate_format.h"
#include "common/text_reader.h"

namespace rabaty {

namespace {

constexpr std::string_view kPositionHeader = "[Poz";
constexpr std::string_view kDishKey = "Danie=";
constexpr std::string_view kPositionInDishKey = "PozWDaniu=";
constexpr std::string_view kGroupKey = "Grupa=";

// The longest block: the fixed text, two integers and the longest rate.
constexpr size_t kBlockCapacity = 64 + 2 * kIntegerTextCapacity + kRateTextCapacity;

size_t Append(char* block, size_t length, std::string_view text) {
  std::memcpy(block + length, text.data(), text.size());
  return length + text.size();
}

// Blocks are the bulk of the output: built with their line ends already as
// the writer writes them, a block is copied once instead of tested byte by
// byte.
void WriteDiscountBlock(const DiscountBlock& discount, TextWriter& work) {
  static_assert(TextWriter::kLineEnd == "\r\n");
  char block[kBlockCapacity];
  size_t length = Append(block, 0, "[Poz]\r\nDanie=");
  length += FormatInteger(discount.dish_number, block + length);
  length = Append(block, length, "\r\nPozWDaniu=");
  length += FormatInteger(discount.position_in_dish, block + length);
  length = Append(block, length, "\r\nRabat=");
  length += FormatRate(discount.rate, block + length);
  length = Append(block, length, "\r\n#PRZELICZ\r\n");
  work.WriteAsIs(std::string_view(block, length));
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

}  // namespace

bool EmitDiscountBlock(const OrderPosition& position, const GroupRateTable& table,
                       TextWriter& work) {
  const double rate = GroupRate(table, position.group_number);
  if (rate == 0.0) return false;
  WriteDiscountBlock({position.dish_number, position.position_in_dish, rate}, work);
  return true;
}

RewriteResult RewriteOrder(ByteSource& order, ByteSink& work_sink, const GroupRateTable& table) {
  TextReader reader(order);
  TextWriter work(work_sink);
  bool in_position = false;
  OrderPosition position;
  int32_t block_count = 0;
  auto finish_position = [&] {
    // The count only has to tell whether anything was written; it stops at
    // its maximum instead of wrapping.
    if (in_position && EmitDiscountBlock(position, table, work) &&
        block_count < std::numeric_limits<int32_t>::max()) {
      ++block_count;
    }
  };

  LineStatus status;
  std::string_view text;
  // The line's text ends at a NUL (LineText), but here that cut cannot change
  // a result: the header and the keys hold no NUL, so a line with one among
  // their characters fails the comparison either way, and the integer
  // conversion stops at a NUL. Not looking for one saves a search per line.
  while ((status = reader.ReadLineInPlace(kOrderLineChars, &text)) == LineStatus::kLine) {
    if (text.starts_with('[')) {
      finish_position();
      position = OrderPosition{};
      in_position = text.starts_with(kPositionHeader);
    } else if (in_position) {
      ApplyPositionLine(text, position);
    }
    if (work.failed()) return {RewriteStatus::kWriteFailed, block_count};
  }
  if (status == LineStatus::kError) return {RewriteStatus::kReadFailed, block_count};
  finish_position();
  if (!work.Flush()) return {RewriteStatus::kWriteFailed, block_count};
  return {RewriteStatus::kDone, block_count};
}

}  // namespace rabaty
