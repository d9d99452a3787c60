// The platform on POSIX systems, for development and for users who run the
// program there. Messages go to standard error as one line each.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace rabaty {

namespace {

// The file-time clock of FileFacts::modified: 100-nanosecond ticks from the
// start of 1601, as Windows counts.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kNanosecondsPerTick = 100;

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kLink;
  return FileKind::kOther;
}

// The change time is left out: a hard link made to the file, which changes
// no byte of it, changes that too.
FileFacts FactsOf(const struct stat& status) {
  FileFacts facts;
  facts.kind = KindOf(status.st_mode);
  facts.volume = static_cast<uint64_t>(status.st_dev);
  facts.index = static_cast<uint64_t>(status.st_ino);
  facts.size = static_cast<int64_t>(status.st_size);
  facts.modified =
      (static_cast<int64_t>(status.st_mtim.tv_sec) + kSecondsFrom1601To1970) * kTicksPerSecond +
      static_cast<int64_t>(status.st_mtim.tv_nsec) / kNanosecondsPerTick;
  facts.links = static_cast<uint32_t>(status.st_nlink);
  return facts;
}

FileResult ResultOf(int error) {
  if (error == ENOENT || error == ENOTDIR) return FileResult::kMissing;
  if (error == EEXIST || error == ENOTEMPTY) return FileResult::kExists;
  return FileResult::kFailed;
}

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, const struct stat& opened) : fd_(fd), opened_(FactsOf(opened)) {}
  ~PosixInputFile() override { close(fd_); }

  bool Rewind() override { return lseek(fd_, 0, SEEK_SET) == 0; }
  const FileFacts& OpenedFacts() const override { return opened_; }
  bool CurrentFacts(FileFacts* facts) const override {
    struct stat status;
    if (fstat(fd_, &status) != 0) return false;
    *facts = FactsOf(status);
    return true;
  }

  ReadOutcome Read(char* buffer, size_t capacity, size_t* count) override {
    *count = 0;
    ssize_t got;
    do {
      got = read(fd_, buffer, capacity);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return ReadOutcome::kError;
    if (got == 0) return ReadOutcome::kEnd;
    *count = static_cast<size_t>(got);
    return ReadOutcome::kData;
  }

 private:
  int fd_;
  FileFacts opened_;
};

class PosixOutputFile : public OutputFile {
 public:
  // `fd` writes; `hold_`, a duplicate of it made by Restart, keeps the lock
  // on the file after Close, since a lock lasts as long as any descriptor of
  // the opening.
  void Adopt(int fd, const std::string& path) {
    fd_ = fd;
    path_ = path;
  }
  ~PosixOutputFile() override {
    if (fd_ >= 0) close(fd_);
    if (hold_ >= 0) close(hold_);
  }

  bool Write(const char* data, size_t size) override {
    while (size > 0) {
      ssize_t written = write(fd_, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      data += written;
      size -= static_cast<size_t>(written);
    }
    return true;
  }

  bool Facts(FileFacts* facts) const override {
    struct stat status;
    if (fstat(fd_ >= 0 ? fd_ : hold_, &status) != 0) return false;
    *facts = FactsOf(status);
    return true;
  }

  bool Sync() override { return fdatasync(fd_) == 0; }

  bool Close() override {
    int result = close(fd_);
    fd_ = -1;
    return result == 0;
  }

  // The held duplicate shares the opening, its lock and its offset; it is
  // made at the first emptying, so that a file refused before it is only
  // closed.
  bool Restart() override {
    if (fd_ < 0 && (fd_ = fcntl(hold_, F_DUPFD_CLOEXEC, 0)) < 0) return false;
    if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) return false;
    return hold_ >= 0 || (hold_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0)) >= 0;
  }

  // The lock goes with the last descriptor, after the name is gone.
  bool Discard() override { return unlink(path_.c_str()) == 0; }

 private:
  int fd_ = -1;
  int hold_ = -1;
  std::string path_;
};

// The code points of the Windows-1250 bytes 0x80 to 0xFF; U+FFFD stands for
// the five bytes the code page leaves undefined. A table of our own instead of
// iconv keeps the program free of the C library's conversion modules, so it
// can be linked statically.
constexpr char32_t kCp1250UpperHalf[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 0x88
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 0x98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // 0xA0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // 0xA8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // 0xB8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // 0xC0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // 0xC8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // 0xD0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // 0xD8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // 0xE0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // 0xE8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // 0xF0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // 0xF8
};

// The UTF-8 bytes of `code_point` (below U+10000) in `out`; returns their
// count.
size_t EncodeUtf8(char32_t code_point, char* out) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code_point >> 6));
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (code_point >> 12));
  out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 3;
}

// A message line put together without allocating: a message may be what is
// left to do when memory has run out. A line longer than the buffer (a long
// caption) goes out in pieces.
class MessageLine {
 public:
  void Put(const char* bytes, size_t size) {
    while (size > 0) {
      if (used_ == sizeof line_) Send();
      const size_t room = sizeof line_ - used_;
      const size_t piece = size < room ? size : room;
      memcpy(line_ + used_, bytes, piece);
      used_ += piece;
      bytes += piece;
      size -= piece;
    }
  }
  // The texts are Windows-1250; a terminal here expects UTF-8.
  void PutCp1250(const char* text) {
    for (; *text != '\0'; ++text) {
      const unsigned char byte = static_cast<unsigned char>(*text);
      char utf8[3];
      Put(utf8, EncodeUtf8(byte < 0x80 ? char32_t{byte} : kCp1250UpperHalf[byte - 0x80], utf8));
    }
  }
  // Failures are ignored: there is nowhere else to report them.
  void Send() {
    const char* data = line_;
    while (used_ > 0) {
      const ssize_t written = write(STDERR_FILENO, data, used_);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      data += written;
      used_ -= static_cast<size_t>(written);
    }
    used_ = 0;
  }

 private:
  // Static: a message never needs stack or heap.
  static inline char line_[8192];
  size_t used_ = 0;
};

class PosixPlatform : public Platform {
 public:
  // A message to a standard error that is a closed pipe would otherwise end
  // the run with SIGPIPE: the write fails instead, and the status stays 0.
  PosixPlatform() { signal(SIGPIPE, SIG_IGN); }

  void ShowMessageBox(const char* text, const char* caption) override {
    MessageLine line;
    line.Put(caption, strlen(caption));
    line.Put(": ", 2);
    line.PutCp1250(text);
    line.Put("\n", 1);
    line.Send();
  }

  // An absolute path of PATH_MAX (4096) bytes or more is refused by every
  // call, and a current directory can be longer: the name alone always
  // works, and it names the file in the directory the run is in even when
  // that directory has been moved meanwhile.
  bool LocateInCurrentDirectory(const char* name, PathsInCurrentDirectory* paths) override {
    // getcwd(NULL, 0) allocates as much as the path needs.
    char* directory = getcwd(nullptr, 0);
    const bool fetched = directory != nullptr;
    paths->shown = fetched ? directory : "";
    free(directory);
    paths->shown += '/';
    paths->shown += name;
    paths->used = name;
    return fetched;
  }

  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  // Only a regular file is read: a FIFO, a socket or a device (/dev/zero, a
  // terminal) could block the run or never end. A regular file ignores the
  // flag; it is cleared all the same. What the opening found is the reason
  // given: a second look could find another file.
  std::unique_ptr<InputFile> OpenForReading(const std::string& path, ReadFailure* why) override {
    ReadFailure ignored;
    if (why == nullptr) why = &ignored;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) {
        *why = ReadFailure::kMissing;
      } else if (error == EISDIR) {
        *why = ReadFailure::kDirectory;
      } else {
        *why = error == EACCES || error == EPERM ? ReadFailure::kNoAccess : ReadFailure::kOther;
      }
      return nullptr;
    }
    struct stat status;
    *why = ReadFailure::kOther;
    if (fstat(fd, &status) == 0) {
      if (S_ISREG(status.st_mode)) {
        if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
          return std::make_unique<PosixInputFile>(fd, status);
        }
      } else {
        *why = S_ISDIR(status.st_mode) ? ReadFailure::kDirectory : ReadFailure::kNotRegular;
      }
    }
    close(fd);
    return nullptr;
  }

  // Opened without O_TRUNC: the caller empties it (Restart) once it knows it
  // for a plain file of its own, and a run started meanwhile finds the lock
  // and changes nothing. O_NOFOLLOW: a symbolic link, even a dangling one,
  // is refused instead of emptying or creating the file it names, which may
  // be anywhere. O_NONBLOCK: a FIFO without a reader fails at once instead
  // of waiting for one for ever. Only EWOULDBLOCK says that another opening
  // holds the lock; any other failure (ENOLCK, EINVAL, or what a file system
  // without locks answers) says nothing about another run, and refusing on
  // it would stop every run there: the file is written as before, unlocked.
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& path) override {
    // Allocated before the file is touched: a failure past this point would
    // leave an empty work file behind.
    auto file = std::make_unique<PosixOutputFile>();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    const bool usable = (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) &&
                        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    if (!usable) {
      close(fd);
      return nullptr;
    }
    file->Adopt(fd, path);
    return file;
  }

  bool FactsOfName(const std::string& path, FileFacts* facts) override {
    struct stat status;
    if (stat(path.c_str(), &status) == 0) {
      *facts = FactsOf(status);
      return true;
    }
    *facts = FileFacts{};
    return errno == ENOENT || errno == ENOTDIR;
  }

  // Nothing here can keep another process from a file: the name's own facts.
  FileResult FactsOfUnsharedFile(const std::string& path, FileFacts* facts) override {
    struct stat status;
    *facts = FileFacts{};
    if (lstat(path.c_str(), &status) != 0) return ResultOf(errno);
    *facts = FactsOf(status);
    return FileResult::kDone;
  }

  // unlink() never removes a directory.
  bool RemoveFile(const std::string& path) override { return unlink(path.c_str()) == 0; }

  // rename() would silently replace an existing target; Windows refuses, and
  // so must we: where the delete before it failed, both files have to stay.
  FileResult RenameWithoutReplacing(const std::string& from, const std::string& to) override {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return FileResult::kDone;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return ResultOf(errno);
    // A file system without that flag: a hard link fails on an existing target.
    if (link(from.c_str(), to.c_str()) == 0) {
      unlink(from.c_str());
      return FileResult::kDone;
    }
    if (errno == EEXIST || errno == ENOENT) return ResultOf(errno);
    // Neither (FAT, exFAT, some network and FUSE file systems): a plain
    // rename once the target's name is free, or the blocks would stay
    // stranded under the work file's name. Only a file created under that
    // name between the look and the rename would be replaced.
    struct stat target;
    if (lstat(to.c_str(), &target) == 0) return FileResult::kExists;
    if (errno != ENOENT) return FileResult::kFailed;
    return rename(from.c_str(), to.c_str()) == 0 ? FileResult::kDone : ResultOf(errno);
  }

  // Blocked rather than caught: a signal that arrives meanwhile is delivered
  // by AllowTermination and then ends the process as it would have.
  void DeferTermination() override {
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    sigaddset(&termination, SIGHUP);
    sigprocmask(SIG_BLOCK, &termination, &before_deferral_);
  }
  void AllowTermination() override { sigprocmask(SIG_SETMASK, &before_deferral_, nullptr); }

  void SleepFor(int32_t milliseconds) override {
    struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
  }

 private:
  sigset_t before_deferral_{};
};

}  // namespace

Platform& SystemPlatform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace rabaty
