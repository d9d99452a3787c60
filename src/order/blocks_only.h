// Whether an order file is a run's result rather than an order: nothing but
// discount blocks, byte for byte as the work file has them.
//
// A second run started just after a first one has replaced the order (a
// double click, a retry) finds the first run's blocks under the order's name.
// Scanned as an order, they have no "Grupa=" and would all be group 0: the
// blocks would be deleted, or every rate replaced by group 0's.
#ifndef RABATY_ORDER_BLOCKS_ONLY_H_
#define RABATY_ORDER_BLOCKS_ONLY_H_

#include "common/byte_stream.h"

namespace rabaty {

enum class BlocksOnlyVerdict {
  kBlocksOnly,  // one or more blocks and nothing else
  kOther,       // anything else, an empty file included
  kReadFailed,  // the stream failed before the verdict
};

// Reads `order` until the first byte that no block could have there, or to
// its end. Every section must be a whole block: "[Poz]", "Danie=", then
// "PozWDaniu=" with integers and "Rabat=" with a rate each spelt exactly as
// FormatInteger and FormatRate spell them, then "#PRZELICZ", every line
// ending CR LF, and nothing after the last block's line end.
//   "[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nRabat=7.50\r\n#PRZELICZ\r\n" -> kBlocksOnly
//   the same with "Rabat=7.5" or "Danie=01" or LF line ends            -> kOther
//   "[Zamowienie]\r\n..." (a real order's first line)                 -> kOther
//   ""                                                                 -> kOther
// An ordinary order is told apart within its first line or two, so the look
// costs one read of the file; only a file of blocks is read to its end.
BlocksOnlyVerdict CheckBlocksOnly(ByteSource& order);

}  // namespace rabaty

#endif  // RABATY_ORDER_BLOCKS_ONLY_H_
