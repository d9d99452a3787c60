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

#include <bit>
#include <cstddef>
#include <cstdint>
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
  static constexpr size_t kBufferSize = 128 * 1024;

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
  LineStatus ReadLineInPlace(size_t max_chars, std::string_view* line) {
    if (TakeFoundLine(max_chars, begin_, word_, lf_bits_, line)) return LineStatus::kLine;
    return ReadLineSlowly(max_chars, line);
  }

  // Reads the lines that follow, each as ReadLineInPlace would (with the same
  // bounds on `max_chars`), and hands every one to `take_line`, which is
  // called with a std::string_view valid during the call and returns false
  // to stop. Returns kEnd when the input ended, kError when the source failed
  // and kLine when take_line stopped the reading.
  template <typename LineFunction>
  LineStatus ReadEachLine(size_t max_chars, LineFunction&& take_line) {
    for (;;) {
      // The reader's place is kept in locals while lines are taken from the
      // line ends already found: a store of it after every line would cost
      // as much as taking the line.
      size_t begin = begin_;
      size_t word = word_;
      uint64_t lf_bits = lf_bits_;
      std::string_view line;
      bool stopped = false;
      while (TakeFoundLine(max_chars, begin, word, lf_bits, &line)) {
        if (!take_line(line)) {
          stopped = true;
          break;
        }
      }
      begin_ = begin;
      word_ = word;
      lf_bits_ = lf_bits;
      if (stopped) return LineStatus::kLine;
      const LineStatus status = ReadLineSlowly(max_chars, &line);
      if (status != LineStatus::kLine) return status;
      if (!take_line(line)) return LineStatus::kLine;
    }
  }

  // A line read in place has to fit the buffer with a byte to spare.
  static constexpr size_t kMaxInPlaceChars = kBufferSize;

 private:
  // Moves the unread bytes to the front of the buffer and reads behind them.
  // False at the end of the input or after a failure (see failed_).
  bool ReadMore();
  // Sets line_ends_ and the taking of them after a read behind the `unread`
  // bytes at the front.
  void FindLineEnds(size_t unread);
  LineStatus ReadLineSlowly(size_t max_chars, std::string_view* line);
  // The position of the first LF at or after begin_, or end_ when the bytes
  // read hold none.
  size_t NextLineEnd();

  // Nearly every line lies whole in the buffer with its line end already
  // found: that case is taken here, inline, from the place given by `begin`,
  // `word` and `lf_bits` (see the members of those names), which is moved
  // past the line. Everything else (a long line cut into pieces, a refill,
  // the end of the input) is left to ReadLineSlowly: false then.
  bool TakeFoundLine(size_t max_chars, size_t& begin, size_t& word, uint64_t& lf_bits,
                     std::string_view* line) {
    while (lf_bits == 0 && word + 1 < words_) lf_bits = line_ends_[++word];
    if (lf_bits == 0) return false;
    const size_t lf = word * kWordBytes + static_cast<size_t>(std::countr_zero(lf_bits));
    const size_t plain = lf - begin;
    if (plain >= max_chars) return false;
    lf_bits &= lf_bits - 1;
    *line = CutLine(buffer_ + begin, plain);
    begin = lf + 1;
    return true;
  }
  // The line of `plain` characters at `run` and the LF after them.
  static std::string_view CutLine(char* run, size_t plain) {
    // A CR LF pair reads as one LF: the CR's place is the line's end.
    if (plain > 0 && run[plain - 1] == '\r') {
      run[plain - 1] = '\n';
      return std::string_view(run, plain);
    }
    return std::string_view(run, plain + 1);
  }

  // The line ends of a whole read are found at once, one bit per byte, so
  // that a line costs a bit count instead of a search of its own.
  static constexpr size_t kWordBytes = 64;  // one bit each in a uint64_t
  static constexpr size_t kWords = kBufferSize / kWordBytes;
  static_assert(kBufferSize % kWordBytes == 0);

  ByteSource& source_;
  // Left as it comes: a small file touches only the memory it fills. The
  // bytes behind the last one read in its word, which are scanned with it,
  // are zeroed by FindLineEnds.
  char buffer_[kBufferSize];
  size_t begin_ = 0;  // first unread byte
  size_t end_ = 0;    // one past the last byte read, or the 0x1A that ends the input
  // Bit i of line_ends_[w] is set when buffer_[64 * w + i] is an LF before
  // end_; the first words_ words are up to date.
  uint64_t line_ends_[kWords];
  size_t words_ = 0;
  // The LFs of line_ends_[word_] not yet taken. Every byte from begin_ to
  // the first of them (or to the end of that word, when none is left) is no
  // LF.
  size_t word_ = 0;
  uint64_t lf_bits_ = 0;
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
