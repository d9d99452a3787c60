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
#include "common/text_storage.h"

namespace rabaty {

enum class BlocksOnlyVerdict {
  kBlocksOnly,  // one or more blocks and nothing else
  kOther,       // anything else, an empty file included
  kReadFailed,  // the stream failed before the verdict
};

// Reads `order` through the reader of the scan, made in `storage`, until
// the first line that no block could have there, or to its end. By the
// reading rules (see common/text_reader.h) every section must be a whole
// block: kBlockHeader, then kDishKey and kPositionInDishKey with integers
// and kRateKey with a rate, each spelt exactly as FormatInteger and
// FormatRate spell them, then kBlockDirective. What the reading rules make
// no difference of makes none here either: LF or CR LF line ends, a 0x1A and
// whatever follows it, a last line without its line end, empty lines after
// the last block. A block cut short, whatever line it ends in, is no run's
// result: it is an order.
//   "[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nRabat=7.50\r\n#PRZELICZ\r\n" -> kBlocksOnly
//   the same with LF line ends, or "\r\n" or "\x1A" after it         -> kBlocksOnly
//   the same with "Rabat=7.5" or "Danie=01"                          -> kOther
//   the same without its "#PRZELICZ" line                            -> kOther
//   "[Zamowienie]\r\n..." (a real order's first line)                 -> kOther
//   ""                                                                 -> kOther
// An ordinary order is told apart within its first line or two, so the look
// costs one read of the file; only a file of blocks is read to its end.
BlocksOnlyVerdict CheckBlocksOnly(ByteSource& order, TextStorage& storage);

}  // namespace rabaty

#endif  // RABATY_ORDER_BLOCKS_ONLY_H_
