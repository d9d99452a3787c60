// Byte streams: the only way the core touches file contents.
//
// The platform files implement these over real files; tests implement them
// over memory. Everything above works on raw bytes so that the text rules are
// ours and identical on every target, whatever the C runtime does.
#ifndef RABATY_COMMON_BYTE_STREAM_H_
#define RABATY_COMMON_BYTE_STREAM_H_

#include <cstddef>

namespace rabaty {

// What one call to ByteSource::Read reports besides the bytes it delivered.
enum class ReadOutcome {
  kData,   // at least one byte was delivered
  kEnd,    // the source is exhausted; no byte was delivered
  kError,  // the source failed; no byte was delivered
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Delivers between 1 and `capacity` bytes into `buffer` and sets *count, or
  // reports the end or a failure with *count set to 0. `capacity` is never 0.
  virtual ReadOutcome Read(char* buffer, size_t capacity, size_t* count) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `size` bytes; false when any of them could not be written.
  virtual bool Write(const char* data, size_t size) = 0;
};

}  // namespace rabaty

#endif  // RABATY_COMMON_BYTE_STREAM_H_
