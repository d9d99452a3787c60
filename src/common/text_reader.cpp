#include "common/text_reader.h"

#include <cstring>

namespace rabaty {

namespace {

constexpr char kEndOfFileByte = '\x1A';

}  // namespace

bool TextReader::ReadMore() {
  if (ended_ || failed_) return false;
  const size_t unread = end_ - begin_;
  std::memmove(buffer_, buffer_ + begin_, unread);
  begin_ = 0;
  end_ = unread;
  size_t count = 0;
  switch (source_.Read(buffer_ + end_, kBufferSize - end_, &count)) {
    case ReadOutcome::kData: {
      // Looking for the end-of-file byte once per read, not once per line,
      // leaves the lines only their line ends to look for.
      const void* stop = std::memchr(buffer_ + end_, kEndOfFileByte, count);
      if (stop == nullptr) {
        end_ += count;
        return true;
      }
      ended_ = true;
      end_ = static_cast<size_t>(static_cast<const char*>(stop) - buffer_);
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

LineStatus TextReader::ReadLineInPlace(size_t max_chars, std::string_view* line) {
  *line = std::string_view();
  for (;;) {
    char* run = buffer_ + begin_;
    const size_t available = end_ - begin_;
    const size_t window = available < max_chars ? available : max_chars;
    if (const void* lf = std::memchr(run, '\n', window)) {
      const size_t plain = static_cast<size_t>(static_cast<const char*>(lf) - run);
      begin_ += plain + 1;
      // A CR LF pair reads as one LF: the CR's place is the line's end.
      if (plain > 0 && run[plain - 1] == '\r') {
        run[plain - 1] = '\n';
        *line = std::string_view(run, plain);
      } else {
        *line = std::string_view(run, plain + 1);
      }
      return LineStatus::kLine;
    }
    // A full piece ends at max_chars, except that a CR in its last place
    // still takes the LF after it: the pair is one character.
    if (available > max_chars || (available == max_chars && run[max_chars - 1] != '\r')) {
      begin_ += max_chars;
      if (run[max_chars - 1] == '\r' && run[max_chars] == '\n') {
        run[max_chars - 1] = '\n';
        ++begin_;
      }
      *line = std::string_view(run, max_chars);
      return LineStatus::kLine;
    }
    if (ReadMore()) continue;
    if (failed_) return LineStatus::kError;
    // The input ended: what is left is the last line, a CR at its end an
    // ordinary character.
    if (available == 0) return LineStatus::kEnd;
    *line = std::string_view(buffer_ + begin_, available);
    begin_ = end_;
    return LineStatus::kLine;
  }
}

LineStatus TextReader::ReadLine(char* line, size_t max_chars, size_t* length) {
  // Pieces read in place are joined until one ends the line; a piece is no
  // longer than the buffer allows, and the rules do not see where pieces
  // meet because every character but a line end is taken as it is.
  size_t stored = 0;
  *length = 0;
  while (stored < max_chars) {
    size_t room = max_chars - stored;
    if (room >= kMaxInPlaceChars) room = kMaxInPlaceChars - 1;
    std::string_view piece;
    const LineStatus status = ReadLineInPlace(room, &piece);
    if (status == LineStatus::kError) return status;
    if (status == LineStatus::kEnd) break;
    std::memcpy(line + stored, piece.data(), piece.size());
    stored += piece.size();
    if (piece.back() == '\n') break;
  }
  *length = stored;
  return stored > 0 ? LineStatus::kLine : LineStatus::kEnd;
}

std::string_view LineText(const char* line, size_t length) {
  const void* nul = std::memchr(line, '\0', length);
  if (nul != nullptr) length = static_cast<size_t>(static_cast<const char*>(nul) - line);
  return std::string_view(line, length);
}

}  // namespace rabaty
