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

// An open file for writing; destroying it closes the file if Close was not
// called.
class OutputFile : public ByteSink {
 public:
  // Closes the file. False when the close failed, which can mean that data
  // written before was lost.
  virtual bool Close() = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // A modal message with one OK button and no owner window; returns once the
  // user has dismissed it. Both texts are Windows-1250 bytes.
  virtual void ShowMessageBox(const char* text, const char* caption) = 0;

  // The current directory's path, of any length, ending without a separator
  // except at the root. False when it cannot be fetched.
  virtual bool FetchCurrentDirectory(std::string* directory) = 0;

  // What joins a directory and a file name: "\" on Windows, "/" elsewhere.
  virtual const char* DirectorySeparator() = 0;

  // Opens a file for reading while other processes may read and write it.
  // Null when it cannot be opened, a directory included.
  virtual std::unique_ptr<InputFile> OpenForReading(const std::string& path) = 0;

  // Creates a file, or empties an existing one, for writing. Null when that
  // is not possible, a directory of that name included.
  virtual std::unique_ptr<OutputFile> OpenForWriting(const std::string& path) = 0;

  // Deletes a file, never a directory. False when nothing was deleted.
  virtual bool RemoveFile(const std::string& path) = 0;

  // Renames a file; fails, changing nothing, when `to` exists.
  virtual bool RenameWithoutReplacing(const std::string& from, const std::string& to) = 0;
};

// The implementation for the target the program is built for.
Platform& SystemPlatform();

}  // namespace rabaty

#endif  // RABATY_PLATFORM_PLATFORM_H_
