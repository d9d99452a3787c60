/*
 * Copies text into the fixed buffer in runs that fit its room, handing the full buffer to the
 * sink; once a sink write fails, later text is dropped.
 */
#include "common/text_writer.h"

#include <cstring>

namespace rabaty {

void TextWriter::Write(std::string_view text) {
  while (!text.empty() && !failed_) {
    if (used_ == kBufferSize && !Flush()) return;
    const size_t room = kBufferSize - used_;
    const size_t run = text.size() < room ? text.size() : room;
    std::memcpy(buffer_ + used_, text.data(), run);
    used_ += run;
    text.remove_prefix(run);
  }
}

bool TextWriter::Flush() {
  if (!failed_ && used_ > 0 && !sink_.Write(buffer_, used_)) failed_ = true;
  // Emptied on failure too: the collected bytes are dropped, not kept for retry.
  used_ = 0;
  return !failed_;
}

}  // namespace rabaty
