// Reading the text files of the system.
//
// The three files are single-byte text written on Windows. The rules, applied
// to the raw bytes so that they hold on every platform:
//  1. A CR LF pair reads as one line end (LF), also when the pair straddles
//     two reads from the source.
//  2. A CR not followed by LF is an ordinary character.
//  3. A byte 0x1A ends the input as if the file ended there; the text before it
//     on its line comes as a last line.
//  4. No byte-order mark is recognised: its three bytes are ordinary text.
//  5. A read takes one line up to and including its line end, or at most
//     `max_chars` characters (a CR LF pair counting as one); the rest of a
//     longer line comes with the next read. A last line without a line end is
//     read like any other.
//  6. A NUL byte inside a line ends that line's text (see LineText): it is
//     still read as part of the line, but nothing after it is ever tested.
#ifndef RABATY_COMMON_TEXT_READER_H_
#define RABATY_COMMON_TEXT_READER_H_

#include <cstddef>
#include <string_view>

#include "common/byte_stream.h"

namespace rabaty {

enum class LineStatus {
  kLine,   // a line (or a piece of one) was read
  kEnd,    // no more lines
  kError,  // the source failed; whatever was read of the line is dropped
};

class TextReader {
 public:
  // Bytes asked of the source at once. Large reads keep the system calls few;
  // memory stays this size however large the file is.
  static constexpr size_t kBufferSize = 64 * 1024;

  explicit TextReader(ByteSource& source) : source_(source) {}
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Reads the next line into `line`, which must hold `max_chars` bytes
  // (`max_chars` >= 1; no terminator is written), and sets *length to the
  // number of characters stored. A line end is stored as a single LF. After
  // kError *length is 0.
  LineStatus ReadLine(char* line, size_t max_chars, size_t* length);

  // The same read without a copy: *line is set to the characters where they
  // lie in the reader's buffer, valid until the next call. `max_chars` must
  // be at least 1 and below kMaxInPlaceChars. After kError *line is empty.
  LineStatus ReadLineInPlace(size_t max_chars, std::string_view* line);
  // A line read in place has to fit the buffer with a byte to spare.
  static constexpr size_t kMaxInPlaceChars = kBufferSize;

 private:
  // Moves the unread bytes to the front of the buffer and reads behind them.
  // False at the end of the input or after a failure (see failed_).
  bool ReadMore();

  ByteSource& source_;
  char buffer_[kBufferSize];
  size_t begin_ = 0;     // first unread byte
  size_t end_ = 0;       // one past the last byte read, or the 0x1A that ends the input
  bool ended_ = false;   // the source ended or a 0x1A was met
  bool failed_ = false;  // the source reported an error
};

// The text of a line as every test and conversion sees it: up to the first
// NUL byte, or the whole line.
//   "Grupa=5\n"      -> "Grupa=5\n"
//   "Grupa=5\0 7\n"  -> "Grupa=5"
std::string_view LineText(const char* line, size_t length);

}  // namespace rabaty

#endif  // RABATY_COMMON_TEXT_READER_H_
