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
    case ReadOutcome::kData:
      end_ = count;
      return true;
    case ReadOutcome::kEnd:
      ended_ = true;
      return false;
    case ReadOutcome::kError:
      failed_ = true;
      return false;
  }
  return false;
}

bool TextReader::LookPastCarriageReturn() {
  if (begin_ + 1 < end_ || ended_) return true;
  // The CR is the last byte read so far: keep it and read on behind it.
  buffer_[0] = '\r';
  begin_ = 0;
  end_ = 1;
  size_t count = 0;
  switch (source_.Read(buffer_ + 1, kBufferSize - 1, &count)) {
    case ReadOutcome::kData:
      end_ += count;
      return true;
    case ReadOutcome::kEnd:
      ended_ = true;
      return true;
    case ReadOutcome::kError:
      failed_ = true;
      return false;
  }
  return false;
}

LineStatus TextReader::ReadLine(char* line, size_t max_chars, size_t* length) {
  size_t stored = 0;
  while (stored < max_chars) {
    if (!Fill()) break;
    // Copy the run of ordinary bytes up to the next byte with a rule of its own.
    const char* run = buffer_ + begin_;
    size_t run_length = end_ - begin_;
    if (run_length > max_chars - stored) run_length = max_chars - stored;
    size_t ordinary = 0;
    while (ordinary < run_length && run[ordinary] != '\n' && run[ordinary] != '\r' &&
           run[ordinary] != kEndOfFileByte) {
      ++ordinary;
    }
    std::memcpy(line + stored, run, ordinary);
    stored += ordinary;
    begin_ += ordinary;
    if (ordinary == run_length) continue;

    const char special = buffer_[begin_];
    if (special == kEndOfFileByte) {
      ended_ = true;
      begin_ = end_ = 0;
      break;
    }
    if (special == '\n') {
      line[stored++] = '\n';
      ++begin_;
      break;
    }
    // A CR: a line end when LF follows, else an ordinary character.
    if (!LookPastCarriageReturn()) break;
    if (begin_ + 1 < end_ && buffer_[begin_ + 1] == '\n') {
      line[stored++] = '\n';
      begin_ += 2;
      break;
    }
    line[stored++] = '\r';
    ++begin_;
  }
  *length = stored;
  if (failed_) return LineStatus::kError;
  return stored > 0 ? LineStatus::kLine : LineStatus::kEnd;
}

std::string_view LineText(const char* line, size_t length) {
  const void* nul = std::memchr(line, '\0', length);
  if (nul != nullptr) length = static_cast<size_t>(static_cast<const char*>(nul) - line);
  return std::string_view(line, length);
}

}  // namespace rabaty
