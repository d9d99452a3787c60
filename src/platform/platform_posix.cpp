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

#include "common/windows1250.h"
#include "platform/platform.h"

namespace rabaty {

namespace {

// Seconds from the start of 1601, where the file-time clock starts, to the
// start of 1970, where POSIX time does.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr int64_t kClockTicksPerSecond = kClockTicksPerMillisecond * 1000;
constexpr int64_t kNanosecondsPerClockTick = 100;

int64_t ClockTicks(const struct timespec& time) {
  return (static_cast<int64_t>(time.tv_sec) + kSecondsFrom1601To1970) * kClockTicksPerSecond +
         time.tv_nsec / kNanosecondsPerClockTick;
}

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
  facts.modified = ClockTicks(status.st_mtim);
  facts.links = static_cast<uint32_t>(status.st_nlink);
  return facts;
}

// The flags of the openings, O_NONBLOCK aside. Once the file is known for
// what it is, F_SETFL sets its status flags to these, which clears
// O_NONBLOCK; no F_GETFL first, as F_SETFL changes only the status flags
// (O_APPEND, O_NONBLOCK, O_ASYNC, O_DIRECT, O_NOATIME), none of which the
// openings ask for: the access mode, O_CREAT, O_NOFOLLOW and O_CLOEXEC stay.
constexpr int kReadingFlags = O_RDONLY | O_CLOEXEC;
constexpr int kWritingFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;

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
    moved_ = moved_ || size > 0;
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
  // closed. The offset goes back to the start only when a write moved it: an
  // opening starts there (no O_APPEND).
  bool Restart() override {
    if (fd_ < 0 && (fd_ = fcntl(hold_, F_DUPFD_CLOEXEC, 0)) < 0) return false;
    if (ftruncate(fd_, 0) != 0 || (moved_ && lseek(fd_, 0, SEEK_SET) != 0)) return false;
    moved_ = false;
    return hold_ >= 0 || (hold_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0)) >= 0;
  }

  // The lock goes with the last descriptor, after the name is gone.
  bool Discard() override { return unlink(path_.c_str()) == 0; }

 private:
  int fd_ = -1;
  int hold_ = -1;
  bool moved_ = false;  // the shared offset is past the start
  std::string path_;
};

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
      char utf8[kUtf8MaxBytes];
      Put(utf8, EncodeUtf8(Windows1250Char(byte), utf8));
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
    int fd = open(path.c_str(), kReadingFlags | O_NONBLOCK);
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
        if (fcntl(fd, F_SETFL, kReadingFlags) == 0) {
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
    int fd = open(path.c_str(), kWritingFlags | O_NONBLOCK, 0666);
    if (fd < 0) return nullptr;
    const bool usable = (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) &&
                        fcntl(fd, F_SETFL, kWritingFlags) == 0;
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

  // A signal that interrupts the wait does not shorten it.
  void SleepFor(int32_t milliseconds) override {
    struct timespec left;
    left.tv_sec = milliseconds / 1000;
    left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  int64_t CurrentTime() override {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return ClockTicks(now);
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
