// Writing the text files of the system.
//
// Every LF is written as CR LF; nothing else is added (no byte-order mark, no
// end-of-file byte). Output is collected in a fixed buffer and handed to the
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
  // Bytes collected before they go to the sink. Each LF may grow to two
  // bytes, so a flush happens when fewer than two places are left.
  static constexpr size_t kBufferSize = 128 * 1024;

  explicit TextWriter(ByteSink& sink) : sink_(sink) {}
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void Write(std::string_view text);
  // Writes `text` unchanged, no LF converted, so its line ends have to be
  // spelt as kLineEnd already. A text put together from fixed parts spells
  // them once this way instead of having every byte tested for an LF.
  void WriteAsIs(std::string_view text);
  static constexpr std::string_view kLineEnd = "\r\n";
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
