#include "common/text_writer.h"

#include <cstring>

namespace rabaty {

void TextWriter::Write(std::string_view text) {
  while (!text.empty() && !failed_) {
    if (kBufferSize - used_ < 2 && !Flush()) return;
    // Copy up to the next LF, leaving room for its CR LF.
    size_t room = kBufferSize - used_ - 1;
    size_t run = text.size() < room ? text.size() : room;
    const void* lf = std::memchr(text.data(), '\n', run);
    size_t plain =
        lf == nullptr ? run : static_cast<size_t>(static_cast<const char*>(lf) - text.data());
    std::memcpy(buffer_ + used_, text.data(), plain);
    used_ += plain;
    text.remove_prefix(plain);
    if (lf != nullptr) {
      buffer_[used_++] = '\r';
      buffer_[used_++] = '\n';
      text.remove_prefix(1);
    }
  }
}

void TextWriter::WriteAsIs(std::string_view text) {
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
  used_ = 0;
  return !failed_;
}

}  // namespace rabaty
