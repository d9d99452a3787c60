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
  // The most bytes asked of the source at once, and the default. Large reads
  // keep the system calls few (800 for a 100 MB order); memory stays this
  // size however large the file is.
  static constexpr size_t kMaxBufferSize = 128 * 1024;
  // The buffer is used in whole words (see kWordBytes below).
  static constexpr size_t kBufferGranule = 64;

  // `buffer_size` bytes of the buffer are used, rounded down to a multiple
  // of kBufferGranule and kept between kBufferGranule and kMaxBufferSize.
  // A small buffer lets a test meet its end with a few lines; the storage is
  // the reader's own either way, nothing is allocated.
  explicit TextReader(ByteSource& source, size_t buffer_size = kMaxBufferSize)
      : source_(source), buffer_size_(UsableBufferSize(buffer_size)) {}
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Reads the lines that follow and hands each to `take_line`, which is
  // called with a std::string_view of at most `max_chars` characters (at
  // least one), a line end stored as a single LF, and returns false to stop.
  // The characters lie in the reader's buffer, valid during the call only.
  // `max_chars` must be at least 1 and below buffer_size(): a line has to
  // fit the buffer with a byte to spare, for the LF after a CR. Returns kEnd
  // when the input ended, kError when the source failed (whatever was read
  // of the line then is dropped) and kLine when take_line stopped the
  // reading; a later call goes on from the next line.
  template <typename LineFunction>
  LineStatus ReadEachLine(size_t max_chars, LineFunction&& take_line) {
    return ReadEachRawLine(max_chars, WithOneLineFeed<LineFunction>{take_line});
  }

  // The same lines as ReadEachLine, except that a CR LF pair stays two bytes
  // (so a line has at most `max_chars` characters, a CR LF counting as one,
  // and at most `max_chars` + 1 bytes). `take_raw_line(char* text, size_t
  // length)` may change the bytes of its line. A line of at most `max_chars`
  // bytes with its LF cannot be a piece and is taken without a look at its
  // CR: the piece rule stays here, its CR test run only for longer lines. A
  // reader of raw lines must be one whose tests a CR before the LF cannot
  // change.
  // The lines found in the buffer are taken here, inline, with the reader's
  // place kept in locals rather than in the object: the caller's work on a
  // line (a write, a conversion) may touch memory that the compiler cannot
  // tell from the reader's. Against a call of TakeFoundLine for each line,
  // with the place kept in the object, this saves about 29 instructions a
  // line on the 10 MB benchmark order (cachegrind); the scan's reading of raw
  // lines instead of ReadEachLine's, with its CR test on every line, about 13.
  template <typename RawLineFunction>
  LineStatus ReadEachRawLine(size_t max_chars, RawLineFunction&& take_raw_line) {
    for (;;) {
      char* const buffer = buffer_;
      char* run = buffer + begin_;
      size_t word = word_;
      uint64_t bits = lf_bits_;
      const size_t words = words_;
      char* word_start = buffer + word * kWordBytes;
      for (;;) {
        if (bits == 0) {
          while (bits == 0 && word + 1 < words) bits = line_ends_[++word];
          if (bits == 0) break;
          word_start = buffer + word * kWordBytes;
        }
        char* const lf = word_start + std::countr_zero(bits);
        const auto length = static_cast<size_t>(lf + 1 - run);
        if (length > max_chars) break;
        bits &= bits - 1;
        char* const text = run;
        run = lf + 1;
        if (!take_raw_line(text, length)) {
          begin_ = static_cast<size_t>(run - buffer);
          word_ = word;
          lf_bits_ = bits;
          return LineStatus::kLine;
        }
      }
      begin_ = static_cast<size_t>(run - buffer);
      word_ = word;
      lf_bits_ = bits;
      // No line end found, or one too far on: the found lines are used up.
      std::string_view line;
      const LineStatus status = ReadLineSlowly(max_chars, &line);
      if (status != LineStatus::kLine) return status;
      // The line lies in buffer_, which is the reader's to change.
      if (!take_raw_line(const_cast<char*>(line.data()), line.size())) return LineStatus::kLine;
    }
  }

  // Gives a function of lines (std::string_view, as ReadEachLine has them)
  // the raw lines of ReadEachRawLine: a CR LF at the end becomes one LF.
  template <typename LineFunction>
  struct WithOneLineFeed {
    LineFunction& take_line;
    bool operator()(char* text, size_t length) const {
      if (length >= 2 && text[length - 1] == '\n' && text[length - 2] == '\r') {
        text[length - 2] = '\n';
        --length;
      }
      return take_line(std::string_view(text, length));
    }
  };

  size_t buffer_size() const { return buffer_size_; }

 private:
  static constexpr size_t UsableBufferSize(size_t size) {
    if (size > kMaxBufferSize) size = kMaxBufferSize;
    if (size < kBufferGranule) size = kBufferGranule;
    return size / kBufferGranule * kBufferGranule;
  }

  // Moves the unread bytes to the front of the buffer and reads behind them.
  // False at the end of the input or after a failure (see failed_).
  bool ReadMore();
  // Sets line_ends_ and the taking of them after a read behind the `unread`
  // bytes at the front.
  void FindLineEnds(size_t unread);
  // A line that TakeFoundLine cannot take, raw as ReadEachRawLine gives it:
  // a piece of a longer line, or one that needs more of the input.
  LineStatus ReadLineSlowly(size_t max_chars, std::string_view* line);

  // A line found in the buffer whose bytes, its LF included, are at most
  // `max_chars`: taken raw, a CR LF at its end left as it is. False when the
  // found line ends are used up or the next one lies too far on.
  bool TakeFoundLine(size_t max_chars, std::string_view* line) {
    while (lf_bits_ == 0 && word_ + 1 < words_) lf_bits_ = line_ends_[++word_];
    if (lf_bits_ == 0) return false;
    const size_t lf = word_ * kWordBytes + static_cast<size_t>(std::countr_zero(lf_bits_));
    if (lf - begin_ >= max_chars) return false;
    lf_bits_ &= lf_bits_ - 1;
    *line = std::string_view(buffer_ + begin_, lf + 1 - begin_);
    begin_ = lf + 1;
    return true;
  }

  // The line ends of a whole read are found at once, one bit per byte, so
  // that a line costs a bit count instead of a search of its own: a search
  // (memchr) from each line's start takes about 17 % more CPU time for the
  // 100 MB benchmark order.
  static constexpr size_t kWordBytes = 64;  // one bit each in a uint64_t
  static_assert(kBufferGranule % kWordBytes == 0);
  static_assert(kMaxBufferSize % kBufferGranule == 0);
  static constexpr size_t kWords = kMaxBufferSize / kWordBytes;

  ByteSource& source_;
  const size_t buffer_size_;
  // Left as it comes, like the line ends and the writer's buffer: a small
  // file touches only the memory it fills. Zeroed, the three add about
  // 0.9 ms to the 2.7 ms of CPU time of the typical benchmark order. The
  // bytes behind the last one read in its word, which are scanned with it,
  // are zeroed by FindLineEnds.
  char buffer_[kMaxBufferSize];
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
std::string_view LineText(std::string_view line);

}  // namespace rabaty

#endif  // RABATY_COMMON_TEXT_READER_H_
