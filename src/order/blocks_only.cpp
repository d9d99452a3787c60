#include "order/blocks_only.h"

#include <bit>
#include <cstddef>
#include <string_view>

#include "common/number_conversion.h"
#include "common/rate_format.h"
#include "order/order_rewrite.h"

namespace rabaty {

namespace {

// The longest line a block has: "Rabat=" and the longest rate text. A longer
// line is no block's.
constexpr size_t kLongestBlockLine = 6 + kRateTextCapacity;

// Bytes taken by one read; one read tells an ordinary order apart.
constexpr size_t kReadChars = 4096;

// The lines of a block, in their order.
enum class BlockLine { kHeader, kDish, kPositionInDish, kRate, kDirective };

// Whether `text` is what FormatInteger writes for the value it reads as.
bool IsIntegerAsWritten(std::string_view text) {
  const IntegerConversion read = ConvertInteger(text);
  char written[kIntegerTextCapacity];
  return read.consumed == text.size() &&
         std::string_view(written, FormatInteger(read.value, written)) == text;
}

// Whether `text` is what FormatRate writes for the value it reads as, or
// for the indefinite not-a-number: its text "-nan(ind)" reads back as
// another value.
bool IsRateAsWritten(std::string_view text) {
  const DecimalConversion read = ConvertDecimal(text);
  char written[kRateTextCapacity];
  if (read.consumed == text.size() &&
      std::string_view(written, FormatRate(read.value, written)) == text) {
    return true;
  }
  const double indefinite = std::bit_cast<double>(kIndefiniteNanBits);
  return std::string_view(written, FormatRate(indefinite, written)) == text;
}

// Whether `line` (without its CR LF) is the line `which` of a block.
bool IsBlockLine(BlockLine which, std::string_view line) {
  // The rate's key, which only a block has; the dish keys are the scan's.
  constexpr std::string_view kRate = "Rabat=";
  switch (which) {
    case BlockLine::kHeader:
      return line == "[Poz]";
    case BlockLine::kDish:
      return line.starts_with(kDishKey) && IsIntegerAsWritten(line.substr(kDishKey.size()));
    case BlockLine::kPositionInDish:
      return line.starts_with(kPositionInDishKey) &&
             IsIntegerAsWritten(line.substr(kPositionInDishKey.size()));
    case BlockLine::kRate:
      return line.starts_with(kRate) && IsRateAsWritten(line.substr(kRate.size()));
    case BlockLine::kDirective:
      return line == "#PRZELICZ";
  }
  return false;
}

BlockLine NextLine(BlockLine which) {
  return which == BlockLine::kDirective ? BlockLine::kHeader
                                        : static_cast<BlockLine>(static_cast<int>(which) + 1);
}

}  // namespace

BlocksOnlyVerdict CheckBlocksOnly(ByteSource& order) {
  char buffer[kReadChars];
  // The current line, without its line end, and whether its CR has come.
  char line[kLongestBlockLine];
  size_t line_length = 0;
  bool after_cr = false;
  BlockLine expected = BlockLine::kHeader;
  bool any_block = false;
  while (true) {
    size_t count = 0;
    const ReadOutcome outcome = order.Read(buffer, sizeof buffer, &count);
    if (outcome == ReadOutcome::kError) return BlocksOnlyVerdict::kReadFailed;
    if (outcome == ReadOutcome::kEnd) break;
    for (size_t i = 0; i < count; ++i) {
      const char byte = buffer[i];
      if (after_cr) {
        // Only LF may follow a CR, and a line end only a whole block line.
        if (byte != '\n' || !IsBlockLine(expected, std::string_view(line, line_length))) {
          return BlocksOnlyVerdict::kOther;
        }
        any_block = any_block || expected == BlockLine::kDirective;
        expected = NextLine(expected);
        line_length = 0;
        after_cr = false;
      } else if (byte == '\r') {
        after_cr = true;
      } else if (byte == '\n' || line_length == sizeof line) {
        return BlocksOnlyVerdict::kOther;
      } else {
        line[line_length++] = byte;
      }
    }
  }
  const bool whole_blocks =
      any_block && expected == BlockLine::kHeader && line_length == 0 && !after_cr;
  return whole_blocks ? BlocksOnlyVerdict::kBlocksOnly : BlocksOnlyVerdict::kOther;
}

}  // namespace rabaty
