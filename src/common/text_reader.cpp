#include "common/text_reader.h"

#include <cstring>

namespace rabaty {

namespace {

constexpr char kEndOfFileByte = '\x1A';

}  // namespace

bool TextReader::Fill() {
  if (begin_ < end_) return true;
  if (ended_ || failed_) return false;
  begin_ = 0;
  end_ = 0;
  size_t count = 0;
  switch (source_.Read(buffer_, kBufferSize, &count)) {
    case ReadOutcome::kData: {
      // Looking for the end-of-file byte once per read, not once per line,
      // leaves the lines only their line ends to look for.
      const void* stop = std::memchr(buffer_, kEndOfFileByte, count);
      if (stop == nullptr) {
        end_ = count;
        return true;
      }
      ended_ = true;
      end_ = static_cast<size_t>(static_cast<const char*>(stop) - buffer_);
      return end_ > 0;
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

LineStatus TextReader::ReadLine(char* line, size_t max_chars, size_t* length) {
  // Each pass copies the bytes up to the line end or the room left, whichever
  // comes first; a line that lies within the buffer takes one pass. Every
  // byte but a line end is stored as it is, a CR not followed by LF included,
  // so a CR LF pair is found as an LF whose stored predecessor is a CR, even
  // when the two came with different reads.
  size_t stored = 0;
  *length = 0;
  while (stored < max_chars) {
    if (!Fill()) break;
    const char* run = buffer_ + begin_;
    size_t room = max_chars - stored;
    size_t available = end_ - begin_;
    size_t window = available < room ? available : room;
    const void* lf = std::memchr(run, '\n', window);
    size_t plain = lf == nullptr ? window : static_cast<size_t>(static_cast<const char*>(lf) - run);
    std::memcpy(line + stored, run, plain);
    stored += plain;
    begin_ += plain;
    if (lf != nullptr) {
      ++begin_;
      if (stored > 0 && line[stored - 1] == '\r') {
        line[stored - 1] = '\n';
      } else {
        line[stored++] = '\n';
      }
      *length = stored;
      return LineStatus::kLine;
    }
  }
  // The line is full, or the input ended or failed. A full line whose last
  // character is a CR still takes the LF that may follow: the pair is one
  // character.
  if (stored == max_chars && line[stored - 1] == '\r' && Fill() && buffer_[begin_] == '\n') {
    ++begin_;
    line[stored - 1] = '\n';
  }
  if (failed_) return LineStatus::kError;
  *length = stored;
  return stored > 0 ? LineStatus::kLine : LineStatus::kEnd;
}

std::string_view LineText(const char* line, size_t length) {
  const void* nul = std::memchr(line, '\0', length);
  if (nul != nullptr) length = static_cast<size_t>(static_cast<const char*>(nul) - line);
  return std::string_view(line, length);
}

}  // namespace rabaty
