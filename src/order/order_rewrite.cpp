#include "order/order_rewrite.h"

#include <cstring>
#include <limits>
#include <optional>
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

// The end of a block, from the line end after the position within the dish
// on: the rate and the closing line.
constexpr std::string_view kRateKey = "\r\nRabat=";
constexpr std::string_view kBlockClose = "\r\n#PRZELICZ\r\n";
constexpr size_t kBlockEndCapacity = kRateKey.size() + kRateTextCapacity + kBlockClose.size();
// The longest block: the fixed text before the end, two integers and the end.
constexpr size_t kBlockCapacity = 64 + 2 * kIntegerTextCapacity + kBlockEndCapacity;

size_t Append(char* block, size_t length, std::string_view text) {
  std::memcpy(block + length, text.data(), text.size());
  return length + text.size();
}

size_t FormatBlockEnd(double rate, char* text) {
  size_t length = Append(text, 0, kRateKey);
  length += FormatRate(rate, text + length);
  return Append(text, length, kBlockClose);
}

// Blocks are the bulk of the output: built with their line ends already as
// the writer writes them, a block is copied once instead of tested byte by
// byte.
void WriteDiscountBlock(int32_t dish_number, int32_t position_in_dish, std::string_view block_end,
                        TextWriter& work) {
  static_assert(TextWriter::kLineEnd == "\r\n");
  char block[kBlockCapacity];
  size_t length = Append(block, 0, "[Poz]\r\nDanie=");
  length += FormatInteger(dish_number, block + length);
  length = Append(block, length, "\r\nPozWDaniu=");
  length += FormatInteger(position_in_dish, block + length);
  length = Append(block, length, block_end);
  work.WriteAsIs(std::string_view(block, length));
}

// Every position of a group ends its block the same way: the end is
// formatted at the group's first block and copied after that.
class BlockEnds {
 public:
  explicit BlockEnds(const GroupRateTable& table) : table_(table) {}

  // The end of the blocks of a group in the table.
  std::string_view For(int group) {
    const auto index = static_cast<size_t>(group);
    char* text = texts_ + index * kBlockEndCapacity;
    if (lengths_[index] == 0) lengths_[index] = FormatBlockEnd(table_.rate[index], text);
    return std::string_view(text, lengths_[index]);
  }

 private:
  const GroupRateTable& table_;
  size_t lengths_[kGroupCount] = {};  // 0 until formatted
  // Not initialised: an order with few groups touches little of it. Static,
  // as nothing may be allocated once the work file exists.
  static inline char texts_[kGroupCount * kBlockEndCapacity];
};

// Sets the field that a key line of a position names. The keys differ in
// their first character, which alone sorts out the other lines.
void ApplyPositionLine(std::string_view line, OrderPosition& position) {
  switch (line[0]) {
    case kDishKey[0]:
      if (line.starts_with(kDishKey)) {
        position.dish_number = ConvertInteger(line.substr(kDishKey.size())).value;
      }
      break;
    case kPositionInDishKey[0]:
      if (line.starts_with(kPositionInDishKey)) {
        position.position_in_dish = ConvertInteger(line.substr(kPositionInDishKey.size())).value;
      }
      break;
    case kGroupKey[0]:
      if (line.starts_with(kGroupKey)) {
        position.group_number = ConvertInteger(line.substr(kGroupKey.size())).value;
      }
      break;
    default:
      break;
  }
}

}  // namespace

bool EmitDiscountBlock(const OrderPosition& position, const GroupRateTable& table,
                       TextWriter& work) {
  const double rate = GroupRate(table, position.group_number);
  if (rate == 0.0) return false;
  char block_end[kBlockEndCapacity];
  const size_t length = FormatBlockEnd(rate, block_end);
  WriteDiscountBlock(position.dish_number, position.position_in_dish,
                     std::string_view(block_end, length), work);
  return true;
}

RewriteResult RewriteOrder(ByteSource& order, ByteSink& work_sink, const GroupRateTable& table) {
  // The reader and the writer in static storage, reserved when the program
  // is loaded: on the stack their buffers would overflow a small one, and
  // nothing may fail for want of memory once the work file exists.
  static std::optional<TextReader> reader_storage;
  static std::optional<TextWriter> writer_storage;
  TextReader& reader = reader_storage.emplace(order);
  TextWriter& work = writer_storage.emplace(work_sink);
  BlockEnds block_ends(table);
  bool in_position = false;
  OrderPosition position;
  int32_t block_count = 0;
  // Writes the block of the position that a header or the end of the file
  // finishes, if it gets one. False once the work stream has failed.
  auto finish_position = [&] {
    if (!in_position || GroupRate(table, position.group_number) == 0.0) return true;
    WriteDiscountBlock(position.dish_number, position.position_in_dish,
                       block_ends.For(position.group_number), work);
    // The count only has to tell whether anything was written; it stops at
    // its maximum instead of wrapping.
    if (block_count < std::numeric_limits<int32_t>::max()) ++block_count;
    return !work.failed();
  };

  // The line's text ends at a NUL (LineText), but here that cut cannot change
  // a result: the header and the keys hold no NUL, so a line with one among
  // their characters fails the comparison either way, and the integer
  // conversion stops at a NUL. Not looking for one saves a search per line.
  // A line read is never empty.
  const LineStatus status = reader.ReadEachLine(kOrderLineChars, [&](std::string_view text) {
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
