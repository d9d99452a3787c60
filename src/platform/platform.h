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

// The clock of FileFacts::modified and CurrentTime: ticks of 100 ns since the
// start of 1601 (UTC), as Windows counts file times; POSIX times are brought
// to the same scale.
inline constexpr int64_t kClockTicksPerMillisecond = 10000;

// What a file is, as the platform tells it; what to make of it is the
// caller's (see app/file_policy.h).
enum class FileKind {
  kMissing,    // no file of that name
  kRegular,    // a regular file on a disk
  kDirectory,  // a folder
  kLink,       // a symbolic link, a junction or another reparse point itself
  kOther,      // a device, a pipe, a socket
};

// The facts of one file. `volume` and `index` tell which file it is (device
// and inode; volume serial number and file index), `modified` its last
// write (see kClockTicksPerMillisecond). `hidden_or_system`: Windows'
// attributes of files that are not a user's (always false elsewhere).
struct FileFacts {
  FileKind kind = FileKind::kMissing;
  uint64_t volume = 0;
  uint64_t index = 0;
  int64_t size = 0;
  int64_t modified = 0;
  uint32_t links = 0;
  bool hidden_or_system = false;
};

// How a file operation by name ended.
enum class FileResult {
  kDone,
  kMissing,  // no such file
  kExists,   // the target name is taken
  kInUse,    // another process has the file open in a way that forbids it
  kFailed,   // anything else
};

// An open file for reading; destroying it closes the file.
class InputFile : public ByteSource {
 public:
  // Goes back to the file's first byte, for a second pass over the same
  // opening. False when that failed.
  virtual bool Rewind() = 0;
  // The facts of the file noted at the opening.
  virtual const FileFacts& OpenedFacts() const = 0;
  // The facts of the open file now, whatever its name names meanwhile.
  // False when they cannot be had.
  virtual bool CurrentFacts(FileFacts* facts) const = 0;
};

// An open work file. From its opening until it is destroyed no other
// opening for writing gets the file, Close included: a second run started
// meanwhile must neither empty nor replace what this one writes.
class OutputFile : public ByteSink {
 public:
  // The facts of the open file. False when they cannot be had.
  virtual bool Facts(FileFacts* facts) const = 0;
  // Puts what was written on the disk, so that a power cut after the order
  // file's deletion cannot leave an empty or zeroed file in its place. False
  // when that failed.
  virtual bool Sync() = 0;
  // Closes the file for writing; it stays held until destroyed. False when
  // the close failed, which can mean that data written before was lost.
  virtual bool Close() = 0;
  // Empties the file and writes it again from its start, still held; after
  // Close it is opened for writing again. False when that failed.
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
  // file, a directory, a pipe, a device (a serial port, the null device);
  // *why (when not null) then says which, as the opening found it.
  virtual std::unique_ptr<InputFile> OpenForReading(const std::string& path,
                                                    ReadFailure* why = nullptr) = 0;

  // Opens the file `path` itself for writing, created when missing and not
  // emptied, and holds it (see OutputFile): never a file that a link names
  // (a symbolic link, a dangling one too, or a junction is opened itself or
  // refused), never waiting on the opening (a FIFO without a reader).
  // Whether it is a file to write is the caller's to tell from its facts.
  // Null when it cannot be opened so, or another opening holds it.
  virtual std::unique_ptr<OutputFile> OpenForWriting(const std::string& path) = 0;

  // The facts of what `path` names, following a link to its file; kind
  // kMissing when nothing. False when they cannot be had.
  virtual bool FactsOfName(const std::string& path, FileFacts* facts) = 0;

  // The facts of the file `path` itself (a link is not followed), through an
  // opening that shares nothing (Windows): kInUse while another process has
  // the file open, so that no one is writing it as it is taken.
  virtual FileResult FactsOfUnsharedFile(const std::string& path, FileFacts* facts) = 0;

  // Deletes a file, never a directory. False when nothing was deleted.
  // Windows: only while no other process has the file open, so that no
  // delete is ever left pending until another process closes it.
  virtual bool RemoveFile(const std::string& path) = 0;

  // Renames a file; fails, changing nothing, when `to` exists (kExists).
  // kInUse: another process has `from` open without sharing its deletion.
  virtual FileResult RenameWithoutReplacing(const std::string& from, const std::string& to) = 0;

  // From DeferTermination until AllowTermination a request to end the
  // process that it can catch (SIGTERM, SIGINT, SIGHUP) waits, and takes
  // effect at AllowTermination: the replacement of the order file is never
  // cut in two. Windows has no such request for a program without a console;
  // both do nothing there.
  virtual void DeferTermination() = 0;
  virtual void AllowTermination() = 0;

  // Waits about `milliseconds` before it returns.
  virtual void SleepFor(int32_t milliseconds) = 0;

  // The time now in the clock of FileFacts::modified (see
  // kClockTicksPerMillisecond): how long ago a file was written tells whether
  // its writer may still be at it.
  virtual int64_t CurrentTime() = 0;

  // The name of `path` as a report shows it: `path` itself (Windows-1250
  // text), or UTF-8 where the file operations take an exact name that the
  // ANSI text only stands in for (Windows: a look-alike or "?").
  virtual std::string ShownName(const std::string& path) { return path; }
};

// The implementation for the target the program is built for.
Platform& SystemPlatform();

}  // namespace rabaty

#endif  // RABATY_PLATFORM_PLATFORM_H_
