#include "common/text_reader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rabaty {

namespace {

constexpr char kEndOfFileByte = '\x1A';

// Bit i set when block[i] is an LF, for a block of 64 bytes.
uint64_t LineEndBits(const char* block) {
  uint64_t bits = 0;
#if defined(__SSE2__)
  // Sixteen bytes compared at once; each compare gives one bit per byte. A
  // loop over the single bytes takes about 60 % more CPU time for the 100 MB
  // benchmark order.
  const __m128i lf = _mm_set1_epi8('\n');
  const auto part = [&](int index) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * index));
    const auto found = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    return uint64_t{found} << (16 * index);
  };
  // Written out, not looped: the parts then need no shift by a count. The
  // loop takes about 4 % more instructions for the 100 MB benchmark order
  // (valgrind --tool=cachegrind); its CPU time differs by less than the
  // noise of a shared machine.
  bits = part(0) | part(1) | part(2) | part(3);
#else
  for (size_t i = 0; i < 64; ++i) {
    if (block[i] == '\n') bits |= uint64_t{1} << i;
  }
#endif
  return bits;
}

}  // namespace

bool TextReader::ReadMore() {
  if (ended_ || failed_) return false;
  const size_t unread = end_ - begin_;
  std::memmove(buffer_, buffer_ + begin_, unread);
  begin_ = 0;
  end_ = unread;
  // Whatever the read gives, no line end stays where it was found.
  words_ = 0;
  word_ = 0;
  lf_bits_ = 0;
  size_t count = 0;
  switch (source_.Read(buffer_ + end_, buffer_size_ - end_, &count)) {
    case ReadOutcome::kData: {
      // Looking for the end-of-file byte once per read, not once per line,
      // leaves the lines only their line ends to look for: a search of every
      // line takes about 45 % more CPU time for the 100 MB benchmark order.
      const void* stop = std::memchr(buffer_ + end_, kEndOfFileByte, count);
      if (stop == nullptr) {
        end_ += count;
      } else {
        ended_ = true;
        end_ = static_cast<size_t>(static_cast<const char*>(stop) - buffer_);
      }
      FindLineEnds(unread);
      return true;
    }
    case ReadOutcome::kEnd:
      ended_ = true;
      return false;
    case ReadOutcome::kError:
      failed_ = true;
      return false;
  }
  return false;
}

void TextReader::FindLineEnds(size_t unread) {
  // More is read only when the unread bytes, now at the front, hold no LF:
  // their words are clear, and only the word where the new bytes begin and
  // those behind it need a scan.
  const size_t first = unread / kWordBytes;
  std::memset(line_ends_, 0, first * sizeof line_ends_[0]);
  words_ = (end_ + kWordBytes - 1) / kWordBytes;
  // The last word is scanned whole: its bytes from end_ on (unread, or behind
  // the 0x1A) are zeroed, so that they hold no LF.
  std::memset(buffer_ + end_, 0, words_ * kWordBytes - end_);
  for (size_t w = first; w < words_; ++w) line_ends_[w] = LineEndBits(buffer_ + w * kWordBytes);
  word_ = 0;
  lf_bits_ = words_ > 0 ? line_ends_[0] : 0;
}

LineStatus TextReader::ReadLineSlowly(size_t max_chars, std::string_view* line) {
  *line = std::string_view();
  // Here no LF lies among the next max_chars bytes read: the line is either
  // cut into a piece or waits for more of the input.
  for (;;) {
    char* run = buffer_ + begin_;
    const size_t available = end_ - begin_;
    // A full piece ends at max_chars, except that a CR in its last place
    // still takes the LF after it: the pair is one character.
    if (available > max_chars || (available == max_chars && run[max_chars - 1] != '\r')) {
      size_t length = max_chars;
      if (run[max_chars - 1] == '\r' && run[max_chars] == '\n') {
        ++length;
        lf_bits_ &= lf_bits_ - 1;  // that LF was the next one
      }
      begin_ += length;
      *line = std::string_view(run, length);
      return LineStatus::kLine;
    }
    if (!ReadMore()) break;
    if (TakeFoundLine(max_chars, line)) return LineStatus::kLine;
  }
  if (failed_) return LineStatus::kError;
  // The input ended: what is left is the last line, a CR at its end an
  // ordinary character.
  if (begin_ == end_) return LineStatus::kEnd;
  *line = std::string_view(buffer_ + begin_, end_ - begin_);
  begin_ = end_;
  return LineStatus::kLine;
}

std::string_view LineText(std::string_view line) { return line.substr(0, line.find('\0')); }

}  // namespace rabaty
