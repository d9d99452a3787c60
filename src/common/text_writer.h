// Writing the text files of the system.
//
// Every line end is CR LF, and nothing else is added (no byte-order mark, no
// end-of-file byte). The texts handed in spell their line ends as kLineEnd
// already, since the blocks are put together from fixed parts: the writer
// converts nothing. Output is collected in a fixed buffer and handed to the
// sink in large pieces; the first failed write is remembered, and nothing is
// written after it.
#ifndef RABATY_COMMON_TEXT_WRITER_H_
#define RABATY_COMMON_TEXT_WRITER_H_

#include <cstddef>
#include <string_view>

#include "common/byte_stream.h"

namespace rabaty {

class TextWriter {
 public:
  // Bytes collected before they go to the sink.
  static constexpr size_t kBufferSize = 128 * 1024;
  static constexpr std::string_view kLineEnd = "\r\n";

  explicit TextWriter(ByteSink& sink) : sink_(sink) {}
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Writes the bytes of `text` as they are.
  void Write(std::string_view text);
  // Room for `size` bytes (at most kBufferSize) in the buffer, to be written
  // there and then made part of the output by Commit; null once a write has
  // failed. Makes room by handing the buffer to the sink when needed. Lets a
  // text be put together where it goes, with one test of the room for it.
  char* Room(size_t size) {
    if (kBufferSize - used_ < size && !Flush()) return nullptr;
    if (failed_) return nullptr;
    return buffer_ + used_;
  }
  // Adds the first `size` bytes of the last Room (no more than asked for)
  // to the output.
  void Commit(size_t size) { used_ += size; }
  // Hands everything collected to the sink. False when any write so far
  // failed.
  bool Flush();
  bool failed() const { return failed_; }

 private:
  ByteSink& sink_;
  char buffer_[kBufferSize];
  size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace rabaty

#endif  // RABATY_COMMON_TEXT_WRITER_H_
