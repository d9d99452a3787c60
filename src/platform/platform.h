// The few operating-system services the run needs, behind one interface.
//
// This header includes no system header. Each target has one file that
// implements it (platform_posix.cpp, platform_win32.cpp), chosen by the build;
// tests stand in for it with their own implementation.
#ifndef RABATY_PLATFORM_PLATFORM_H_
#define RABATY_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <memory>
#include <string>

#include "common/byte_stream.h"

namespace rabaty {

// The clock of CurrentTime and ModificationTime: ticks of 100 ns since the
// start of 1601 (UTC), as Windows counts file times; POSIX times are brought
// to the same scale.
inline constexpr int64_t kClockTicksPerMillisecond = 10000;

// An open file for reading; destroying it closes the file. The platform
// notes at the opening which file it is, its size and its modification time
// (see Platform::UnchangedSinceOpening).
class InputFile : public ByteSource {
 public:
  // Goes back to the file's first byte, for a second pass over the same
  // opening. False when that failed.
  virtual bool Rewind() = 0;
};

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
  // After Close: empties the file and opens it for writing again from its
  // start, still held, for a scan that starts over. False when that failed.
  virtual bool Restart() = 0;
  // Deletes the file by the name it was opened under, while still holding
  // it: no other run can open it in between. False when that failed.
  virtual bool Discard() = 0;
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

  // Whether `file` still reads the file that `path` names, and neither has
  // changed since the opening: the same file (device and inode; volume serial
  // number and file index) with the size and the modification time noted
  // then. False when anything differs or cannot be told. A change that keeps
  // the size and falls within one tick of the file system's clock (a few
  // milliseconds) goes unseen. `file` must come from this platform.
  virtual bool UnchangedSinceOpening(const InputFile& file, const std::string& path) = 0;

  // Creates a file, or empties an existing one, for writing, and holds it
  // (see OutputFile). It must be a plain file of our own: the name itself,
  // not a link that it follows, a regular file on disk with a single link,
  // that does not wait on its opening. Null, changing nothing inside the
  // folder or outside it, for anything else: a symbolic link (a dangling one
  // too) or another reparse point, a hard link, a FIFO, a device, a
  // directory of that name, a file that another opening holds, or the file
  // that `open_file` reads. `open_file` must come from this platform.
  virtual std::unique_ptr<OutputFile> OpenForWriting(const std::string& path,
                                                     const InputFile& open_file) = 0;

  // Deletes a file, never a directory. False when nothing was deleted.
  // Windows: only while no other process has the file open, so that no
  // delete is ever left pending until another process closes it.
  virtual bool RemoveFile(const std::string& path) = 0;

  // Renames a file; fails, changing nothing, when `to` exists.
  virtual bool RenameWithoutReplacing(const std::string& from, const std::string& to) = 0;

  // From DeferTermination until AllowTermination a request to end the
  // process that it can catch (SIGTERM, SIGINT, SIGHUP) waits, and takes
  // effect at AllowTermination: the replacement of the order file is never
  // cut in two. Windows has no such request for a program without a console;
  // both do nothing there.
  virtual void DeferTermination() = 0;
  virtual void AllowTermination() = 0;

  // Waits about `milliseconds` before it returns.
  virtual void SleepFor(int32_t milliseconds) = 0;

  // The time now and a file's last write, both in the clock of file times
  // (see kClockTicksPerMillisecond), so that they can be compared: how long
  // ago a file was written tells whether its writer may still be at it.
  virtual int64_t CurrentTime() = 0;
  // The modification time of `file` as it is now. False when it cannot be
  // told. `file` must come from this platform.
  virtual bool ModificationTime(const InputFile& file, int64_t* ticks) = 0;

  // The name of `path` as a report shows it: `path` itself (Windows-1250
  // text), or UTF-8 where the file operations take an exact name that the
  // ANSI text only stands in for (Windows: a look-alike or "?").
  virtual std::string ShownName(const std::string& path) { return path; }
};

// The implementation for the target the program is built for.
Platform& SystemPlatform();

}  // namespace rabaty

#endif  // RABATY_PLATFORM_PLATFORM_H_
