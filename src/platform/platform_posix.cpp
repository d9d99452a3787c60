// The platform on POSIX systems, for development and for users who run the
// program there. Messages go to standard error as one line each.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace rabaty {

namespace {

class PosixInputFile : public InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  ~PosixInputFile() override { close(fd_); }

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
};

class PosixOutputFile : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  ~PosixOutputFile() override {
    if (fd_ >= 0) close(fd_);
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

  bool Close() override {
    int result = close(fd_);
    fd_ = -1;
    return result == 0;
  }

 private:
  int fd_;
};

// The texts are Windows-1250; a terminal here expects UTF-8.
std::string Cp1250ToUtf8(const char* text) {
  std::string input(text);
  iconv_t converter = iconv_open("UTF-8", "CP1250");
  if (converter == reinterpret_cast<iconv_t>(-1)) return input;
  std::string output(input.size() * 4, '\0');
  char* in = input.data();
  size_t in_left = input.size();
  char* out = output.data();
  size_t out_left = output.size();
  size_t converted = iconv(converter, &in, &in_left, &out, &out_left);
  iconv_close(converter);
  if (converted == static_cast<size_t>(-1)) return input;
  output.resize(output.size() - out_left);
  return output;
}

class PosixPlatform : public Platform {
 public:
  void ShowMessageBox(const char* text, const char* caption) override {
    std::string line = std::string(caption) + ": " + Cp1250ToUtf8(text) + "\n";
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
  }

  bool FetchCurrentDirectory(std::string* directory) override {
    // getcwd(NULL, 0) allocates as much as the path needs.
    char* path = getcwd(nullptr, 0);
    if (path == nullptr) return false;
    *directory = path;
    free(path);
    return true;
  }

  const char* DirectorySeparator() override { return "/"; }

  std::unique_ptr<InputFile> OpenForReading(const std::string& path) override {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // open() succeeds on a directory, which is no file to read here.
    struct stat status;
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
      close(fd);
      return nullptr;
    }
    return std::make_unique<PosixInputFile>(fd);
  }

  std::unique_ptr<OutputFile> OpenForWriting(const std::string& path) override {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixOutputFile>(fd);
  }

  // unlink() never removes a directory.
  bool RemoveFile(const std::string& path) override { return unlink(path.c_str()) == 0; }

  // rename() would silently replace an existing target; Windows refuses, and
  // so must we: where the delete before it failed, both files have to stay.
  bool RenameWithoutReplacing(const std::string& from, const std::string& to) override {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // A file system without that flag: a hard link fails on an existing target.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
  }
};

}  // namespace

Platform& SystemPlatform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace rabaty
