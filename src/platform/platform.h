// The few operating-system services the run needs, behind one interface.
//
// This header includes no system header. Each target has one file that
// implements it (platform_posix.cpp, platform_win32.cpp), chosen by the build;
// tests stand in for it with their own implementation.
#ifndef RABATY_PLATFORM_PLATFORM_H_
#define RABATY_PLATFORM_PLATFORM_H_

#include <memory>
#include <string>

#include "common/byte_stream.h"

namespace rabaty {

// An open file for reading; destroying it closes the file.
class InputFile : public ByteSource {};

// An open work file. From its opening until it is destroyed no other
// opening for writing gets the file, Close included: a second run started
// meanwhile must neither empty nor replace what this one writes.
class OutputFile : public ByteSink {
 public:
  // Puts what was written on the disk, so that a power cut after the order
  // file's deletion cannot leave an empty or zeroed file in its place. False
  // when that failed.
  virtual bool Sync() = 0;
  // Closes the file for writing; it stays held until destroyed. False when
  // the close failed, which can mean that data written before was lost.
  virtual bool Close() = 0;
};

// Why a file could not be opened for reading, for a message that says so.
enum class ReadFailure {
  kMissing,     // no such file, or no such folder on its path
  kDirectory,   // a folder of that name
  kNoAccess,    // the permissions forbid reading it
  kNotRegular,  // a device, a pipe, a socket
  kOther,
};

// A file of the current directory, as messages show it and as the file
// operations reach it (see Platform::LocateInCurrentDirectory).
struct PathsInCurrentDirectory {
  std::string shown;
  std::string used;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // A modal message with one OK button and no owner window; returns once the
  // user has dismissed it. Both texts are Windows-1250 bytes.
  virtual void ShowMessageBox(const char* text, const char* caption) = 0;

  // The file `name` of the current directory, of any length, by its two
  // paths: `shown`, the current directory's path (without a separator at
  // its end except at the root), the separator ("\" on Windows, "/"
  // elsewhere) and `name`; and `used`, what the file operations get: `shown`
  // where it names the file exactly, else `name` alone, which the system
  // resolves against the current directory itself. (Windows: the ANSI text
  // of a directory whose name the code page lacks names another folder or
  // none.) False when the current directory cannot be fetched; `shown` is
  // then the separator and `name`.
  virtual bool LocateInCurrentDirectory(const char* name, PathsInCurrentDirectory* paths) = 0;

  // Opens a regular file on disk for reading while other processes may read
  // and write it. Null, without waiting on it, for anything else: a missing
  // file, a directory, a pipe, a device (a serial port, the null device).
  virtual std::unique_ptr<InputFile> OpenForReading(const std::string& path) = 0;

  // After OpenForReading gave null: why, as far as a second look tells (the
  // file may have changed in between). Only the checker asks; rabaty's own
  // messages name no reason.
  virtual ReadFailure WhyNotReadable(const std::string& path) {
    (void)path;
    return ReadFailure::kOther;
  }

  // Creates a file, or empties an existing one, for writing, and holds it
  // (see OutputFile). Null, changing nothing, when that is not possible: a
  // directory of that name, a file that another opening holds, or the file
  // that `open_file` reads under another name (a link to it), which emptying
  // would lose. `open_file` must come from this platform.
  virtual std::unique_ptr<OutputFile> OpenForWriting(const std::string& path,
                                                     const InputFile& open_file) = 0;

  // Deletes a file, never a directory. False when nothing was deleted.
  virtual bool RemoveFile(const std::string& path) = 0;

  // Renames a file; fails, changing nothing, when `to` exists.
  virtual bool RenameWithoutReplacing(const std::string& from, const std::string& to) = 0;
};

// The implementation for the target the program is built for.
Platform& SystemPlatform();

}  // namespace rabaty

#endif  // RABATY_PLATFORM_PLATFORM_H_
