// Byte streams over memory for the tests: a source that delivers its bytes in
// pieces of a chosen size (to split CR LF pairs across reads) and can fail,
// and a sink that collects what is written and can fail.
#ifndef RABATY_TESTS_SUPPORT_MEMORY_STREAMS_H_
#define RABATY_TESTS_SUPPORT_MEMORY_STREAMS_H_

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/byte_stream.h"

namespace rabaty {

class MemorySource : public ByteSource {
 public:
  // Delivers `bytes` in pieces of at most `piece` bytes; after
  // `fail_after` bytes (when not npos) reports an error instead.
  explicit MemorySource(std::string_view bytes, size_t piece = 4096,
                        size_t fail_after = std::string::npos)
      : bytes_(bytes), piece_(piece), fail_after_(fail_after) {}

  ReadOutcome Read(char* buffer, size_t capacity, size_t* count) override {
    // A reader must never ask for nothing: the source could not tell that
    // apart from its end.
    if (capacity == 0) std::abort();
    *count = 0;
    if (offset_ >= fail_after_) return ReadOutcome::kError;
    if (offset_ >= bytes_.size()) return ReadOutcome::kEnd;
    size_t n = bytes_.size() - offset_;
    if (n > piece_) n = piece_;
    if (n > capacity) n = capacity;
    if (fail_after_ != std::string::npos && n > fail_after_ - offset_) n = fail_after_ - offset_;
    std::memcpy(buffer, bytes_.data() + offset_, n);
    offset_ += n;
    *count = n;
    return ReadOutcome::kData;
  }

 private:
  std::string bytes_;
  size_t piece_;
  size_t fail_after_;
  size_t offset_ = 0;
};

class MemorySink : public ByteSink {
 public:
  // Accepts `capacity` bytes; a write that does not fit fails, storing
  // nothing of it.
  explicit MemorySink(size_t capacity = std::string::npos) : capacity_(capacity) {}

  bool Write(const char* data, size_t size) override {
    if (size > capacity_ - bytes_.size()) return false;
    bytes_.append(data, size);
    return true;
  }

  const std::string& bytes() const { return bytes_; }

 private:
  size_t capacity_;
  std::string bytes_;
};

// Every byte that `source` delivers up to its end or first failure, read in
// small odd pieces so that a file's reads must continue where they stopped.
inline std::string ReadAll(ByteSource& source) {
  std::string bytes;
  char buffer[7];
  size_t count = 0;
  while (source.Read(buffer, sizeof buffer, &count) == ReadOutcome::kData)
    bytes.append(buffer, count);
  return bytes;
}

}  // namespace rabaty

#endif  // RABATY_TESTS_SUPPORT_MEMORY_STREAMS_H_
