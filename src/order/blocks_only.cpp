#include "order/blocks_only.h"

#include <bit>
#include <cstddef>
#include <string_view>

#include "common/number_conversion.h"
#include "common/rate_format.h"
#include "common/text_reader.h"
#include "order/order_rewrite.h"

namespace rabaty {

namespace {

// The longest line a block has: "Rabat=" and the longest rate text (a rate
// of 1e300 has over 300 digits). Read in pieces of the scan's 255 characters,
// such a block's rate line would be no block line: a line is read here up to
// this length and its line end, and a longer one is no block's.
constexpr size_t kLongestBlockLine = kRateKey.size() + kRateTextCapacity;

// The reader's buffer: the longest block line and its line end, with room to
// spare, rounded up to the reader's granule. An ordinary order is told apart
// by its first line, so one read of this size is all it costs; the reader's
// whole buffer would cost the line ends of 4 KiB or more found for nothing
// (2,100 instructions, 1.6 % of the typical order's run, callgrind). Only a
// run's result, which is rare, is read in pieces of this size to its end.
constexpr size_t kReadChars = (kLongestBlockLine + 2 + TextReader::kBufferGranule - 1) /
                              TextReader::kBufferGranule * TextReader::kBufferGranule;
static_assert(kLongestBlockLine + 1 < kReadChars);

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

// Whether `line` (without its line end) is the line `which` of a block.
bool IsBlockLine(BlockLine which, std::string_view line) {
  switch (which) {
    case BlockLine::kHeader:
      return line == kBlockHeader;
    case BlockLine::kDish:
      return line.starts_with(kDishKey) && IsIntegerAsWritten(line.substr(kDishKey.size()));
    case BlockLine::kPositionInDish:
      return line.starts_with(kPositionInDishKey) &&
             IsIntegerAsWritten(line.substr(kPositionInDishKey.size()));
    case BlockLine::kRate:
      return line.starts_with(kRateKey) && IsRateAsWritten(line.substr(kRateKey.size()));
    case BlockLine::kDirective:
      return line == kBlockDirective;
  }
  return false;
}

BlockLine NextLine(BlockLine which) {
  return which == BlockLine::kDirective ? BlockLine::kHeader
                                        : static_cast<BlockLine>(static_cast<int>(which) + 1);
}

}  // namespace

BlocksOnlyVerdict CheckBlocksOnly(ByteSource& order, TextStorage& storage) {
  TextReader& reader = storage.reader.emplace(order, kReadChars);
  BlockLine expected = BlockLine::kHeader;
  bool any_block = false;
  bool after_blocks = false;  // an empty line has come after a whole block
  bool blocks_only = true;
  const LineStatus status = reader.ReadEachLine(kLongestBlockLine + 1, [&](std::string_view read) {
    std::string_view line = LineText(read);
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.empty() && any_block && expected == BlockLine::kHeader) {
      after_blocks = true;
    } else if (after_blocks || !IsBlockLine(expected, line)) {
      blocks_only = false;
    } else {
      any_block = any_block || expected == BlockLine::kDirective;
      expected = NextLine(expected);
    }
    return blocks_only;
  });
  if (status == LineStatus::kError) return BlocksOnlyVerdict::kReadFailed;
  // A block cut short is no run's: a run writes whole blocks.
  return blocks_only && any_block && expected == BlockLine::kHeader ? BlocksOnlyVerdict::kBlocksOnly
                                                                    : BlocksOnlyVerdict::kOther;
}

}  // namespace rabaty
