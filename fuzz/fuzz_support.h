// What the fuzz targets share: a check that stops the run with a message,
// the fuzzer's input taken apart into settings and text, byte streams over
// memory that enforce the stream contracts, and the text-file reading rules
// written the slow, obvious way, one byte at a time, as a model.
#ifndef RABATY_FUZZ_FUZZ_SUPPORT_H_
#define RABATY_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/byte_stream.h"
#include "common/text_reader.h"
#include "support/memory_streams.h"

// Always on: the fuzz targets are built without NDEBUG games, and a finding
// must say which property broke.
#define RABATY_FUZZ_CHECK(condition)                                                     \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace rabaty::fuzz {

inline constexpr size_t kNoFailure = static_cast<size_t>(-1);

// The fuzzer's bytes: a few leading bytes choose the settings, the rest is
// the text. Missing setting bytes read as 0, so every input is usable.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto byte = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
  }
  size_t TwoBytes() {
    const size_t low = Byte();
    return low | size_t{Byte()} << 8;
  }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// Sizes of the pieces a source delivers: the small ones split CR LF pairs at
// every place, the large ones fill the reader's buffer to its last byte.
inline size_t PieceSize(uint8_t choice) {
  static constexpr size_t kSizes[] = {1,
                                      2,
                                      3,
                                      4,
                                      5,
                                      7,
                                      8,
                                      13,
                                      64,
                                      254,
                                      255,
                                      256,
                                      4096,
                                      TextReader::kMaxBufferSize - 1,
                                      TextReader::kMaxBufferSize,
                                      kNoFailure};
  return kSizes[choice % (sizeof kSizes / sizeof kSizes[0])];
}

// The reading rules of the text files, one byte at a time, without buffers.
// It also tracks how far into the bytes the rules had to look: a reader
// cannot know a line before the source has delivered everything up to there,
// and it cannot know the input ends before the source has said so.
class ModelReader {
 public:
  explicit ModelReader(std::string_view bytes) : bytes_(bytes) {}

  // The next line (or piece of at most `max_chars` characters) with its line
  // end as one LF; false when there is none.
  bool ReadLine(size_t max_chars, std::string* line) {
    line->clear();
    while (line->size() < max_chars && !ended_) {
      LookAt(position_);
      if (position_ == bytes_.size() || bytes_[position_] == '\x1A') {
        ended_ = true;
        break;
      }
      const char c = bytes_[position_++];
      if (c == '\n') {
        line->push_back('\n');
        break;
      }
      if (c == '\r') {
        LookAt(position_);
        if (position_ < bytes_.size() && bytes_[position_] == '\n') {
          ++position_;
          line->push_back('\n');
          break;
        }
      }
      line->push_back(c);
    }
    return !line->empty();
  }

  // Bytes the rules have looked at so far, the end of the input counting as
  // one more byte.
  size_t looked_at() const { return looked_at_; }

 private:
  void LookAt(size_t index) {
    if (index + 1 > looked_at_) looked_at_ = index + 1;
  }

  std::string_view bytes_;
  size_t position_ = 0;
  size_t looked_at_ = 0;
  bool ended_ = false;
};

// Whether a source failing from byte `fail_after` on can be noticed at all:
// only when the rules must look at that byte, or at the end behind it,
// before the input ends.
inline bool FailureReachable(std::string_view bytes, size_t fail_after) {
  const size_t end_of_file = bytes.find('\x1A');
  const size_t looked_at =
      end_of_file == std::string_view::npos ? bytes.size() + 1 : end_of_file + 1;
  return fail_after != kNoFailure && fail_after < looked_at;
}

// A line's text as the rules see it: up to its first NUL.
inline std::string_view ModelLineText(const std::string& line) {
  return std::string_view(line.data(), std::strlen(line.c_str()));
}

}  // namespace rabaty::fuzz

#endif  // RABATY_FUZZ_FUZZ_SUPPORT_H_
