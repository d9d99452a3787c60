// The platform on Windows: the ANSI calls of the Windows API, so that file
// names and message texts stay in the system's code page, and the wide calls
// where the ANSI ones would miss the file: a path too long for them, and an
// argument whose ANSI text lost characters that the code page lacks.
// The current directory is fetched wide for the same reason, and a file in
// one whose name the code page lacks is reached by its name alone.
#include "platform/platform_win32.h"

#include <windows.h>

#include <climits>
#include <cwchar>
#include <iterator>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace rabaty {

namespace {

// The longest path, in characters, that the ANSI file calls accept (MAX_PATH
// less the terminator). A path longer than this, or one whose absolute form
// is longer, goes through the wide calls with the \\?\ prefix instead, which
// allow up to 32767 characters.
constexpr size_t kMaxAnsiPathLength = MAX_PATH - 1;

// The most that one ReadFile or WriteFile call is asked to move; larger
// requests are split. Far above anything the run reads or writes at once.
constexpr DWORD kMaxTransfer = DWORD{1} << 30;

// Other processes may go on reading and writing a file that is read, as with
// the C runtime's fopen.
constexpr DWORD kShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The work file may be read meanwhile, but no one else gets it for writing: a
// second run fails to open it instead of emptying it under the first. Delete
// sharing lets the run rename it by name while it holds it.
constexpr DWORD kWorkShareMode = FILE_SHARE_READ | FILE_SHARE_DELETE;
// For a look at a file's identity only: no access asked, every sharing
// granted, so that it conflicts with no one.
constexpr DWORD kAnyShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::char_traits<wchar_t>::length(prefix), prefix) == 0;
}

// The ANSI code page is what the ANSI calls would have assumed for the same
// bytes.
bool AnsiToWide(const std::string& text, std::wstring* wide) {
  if (text.size() > static_cast<size_t>(INT_MAX)) return false;
  const int size = static_cast<int>(text.size());
  wide->clear();
  if (size == 0) return true;
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return false;
  wide->resize(static_cast<size_t>(length));
  return MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide->data(), length) == length;
}

// The arguments whose ANSI text lost characters, by their exact text: what
// the entry handed SystemPlatform(const ExactArguments&).
ExactArguments exact_arguments;

// The wide text of `path`: an argument's exact text where `path` is its ANSI
// text, else the ANSI code page's reading of it. *exact tells which.
bool PathToWide(const std::string& path, std::wstring* wide, bool* exact) {
  *exact = exact_arguments.Find(path, wide);
  return *exact || AnsiToWide(path, wide);
}

// The ANSI text of `wide`, with a look-alike ("best fit") or "?" for what
// the code page lacks, as the ANSI calls give it. *exact is false in that
// case: the text would name another file, or none.
bool WideToAnsi(const std::wstring& wide, std::string* ansi, bool* exact) {
  *exact = true;
  ansi->clear();
  if (wide.empty()) return true;
  if (wide.size() > static_cast<size_t>(INT_MAX)) return false;
  const int size = static_cast<int>(wide.size());
  BOOL used_default = FALSE;
  int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                   nullptr, &used_default);
  std::wstring back;
  if (length <= 0 || used_default) {
    *exact = false;
  } else {
    ansi->resize(static_cast<size_t>(length));
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, ansi->data(), length,
                        nullptr, &used_default);
    *exact = !used_default && AnsiToWide(*ansi, &back) && back == wide;
  }
  if (*exact) return true;
  length = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return false;
  ansi->resize(static_cast<size_t>(length));
  return WideCharToMultiByte(CP_ACP, 0, wide.data(), size, ansi->data(), length, nullptr,
                             nullptr) == length;
}

// The absolute form of `path`, resolved as the ANSI calls resolve it (against
// the current directory, "." and ".." removed, doubled separators merged).
bool FullPath(const std::wstring& path, std::wstring* full) {
  full->assign(MAX_PATH, L'\0');
  while (true) {
    const DWORD got =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full->size()), full->data(), nullptr);
    if (got == 0) return false;
    if (got < full->size()) {
      full->resize(got);
      return true;
    }
    // Too small: `got` is the size needed, terminator included.
    full->assign(got, L'\0');
  }
}

// The extended-length form of `path`: \\?\C:\dir\file or
// \\?\UNC\server\share\file, absolute, since that prefix turns off every
// normalisation. Sets *needs_wide when the ANSI calls cannot take the path:
// it is too long for them, or it is an argument whose ANSI text names
// another file or none. False when the path cannot be converted; the ANSI
// call is then left to fail on it as it would anyway.
bool ExtendedPath(const std::string& path, std::wstring* extended, bool* needs_wide) {
  std::wstring wide;
  bool exact = false;
  if (!PathToWide(path, &wide, &exact) || wide.empty()) return false;
  if (StartsWith(wide, L"\\\\?\\")) {
    *needs_wide = exact || wide.size() > kMaxAnsiPathLength;
    *extended = wide;
    return true;
  }
  std::wstring full;
  if (!FullPath(wide, &full)) return false;
  *needs_wide = exact || wide.size() > kMaxAnsiPathLength || full.size() > kMaxAnsiPathLength;
  if (StartsWith(full, L"\\\\.\\")) {
    *extended = full;  // a device, which has no long form
  } else if (StartsWith(full, L"\\\\")) {
    *extended = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    *extended = L"\\\\?\\" + full;
  }
  return true;
}

// True, with the path to use in *extended, when `path` must go through the
// wide calls: too long for the ANSI ones, or an argument whose ANSI text
// lost characters. False when the ANSI call takes it as it is.
bool NeedsWideCall(const std::string& path, std::wstring* extended) {
  bool needs_wide = false;
  return ExtendedPath(path, extended, &needs_wide) && needs_wide;
}

HANDLE OpenHandle(const std::string& path, DWORD access, DWORD share_mode, DWORD disposition,
                  DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  std::wstring extended;
  if (NeedsWideCall(path, &extended)) {
    return CreateFileW(extended.c_str(), access, share_mode, nullptr, disposition, flags, nullptr);
  }
  return CreateFileA(path.c_str(), access, share_mode, nullptr, disposition, flags, nullptr);
}

// The current directory, of any length, fetched wide: the ANSI call would
// hand over a look-alike of a name that the code page lacks (a subscript
// one as "1": another folder).
bool FetchCurrentDirectory(std::wstring* directory) {
  directory->assign(MAX_PATH, L'\0');
  while (true) {
    const DWORD got =
        GetCurrentDirectoryW(static_cast<DWORD>(directory->size()), directory->data());
    if (got == 0) return false;
    if (got < directory->size()) {
      directory->resize(got);
      return true;
    }
    // Too small: `got` is the size needed, terminator included.
    directory->assign(got, L'\0');
  }
}

// The facts of the open file `handle`; false when they cannot be had.
bool FactsOfHandle(HANDLE handle, FileFacts* facts) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return false;
  const DWORD attributes = information.dwFileAttributes;
  *facts = FileFacts{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    facts->kind = FileKind::kOther;
  } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    facts->kind = FileKind::kLink;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    facts->kind = FileKind::kDirectory;
  } else {
    facts->kind = FileKind::kRegular;
  }
  facts->volume = information.dwVolumeSerialNumber;
  facts->index = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  facts->size =
      static_cast<int64_t>((uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow);
  facts->modified =
      static_cast<int64_t>((uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                           information.ftLastWriteTime.dwLowDateTime);
  facts->links = information.nNumberOfLinks;
  facts->hidden_or_system = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
  return true;
}

// A file that another process holds refuses an opening that its share mode
// forbids, and a move.
FileResult ResultOfError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return FileResult::kMissing;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return FileResult::kExists;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FileResult::kInUse;
    default:
      return FileResult::kFailed;
  }
}

int64_t FileTimeTicks(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                              time.dwLowDateTime);
}

class Win32InputFile : public InputFile {
 public:
  Win32InputFile(HANDLE handle, const FileFacts& opened) : handle_(handle), opened_(opened) {}
  ~Win32InputFile() override { CloseHandle(handle_); }

  const FileFacts& OpenedFacts() const override { return opened_; }
  bool CurrentFacts(FileFacts* facts) const override { return FactsOfHandle(handle_, facts); }

  bool Rewind() override {
    LARGE_INTEGER start;
    start.QuadPart = 0;
    return SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN) != FALSE;
  }

  ReadOutcome Read(char* buffer, size_t capacity, size_t* count) override {
    *count = 0;
    const DWORD wanted = capacity < kMaxTransfer ? static_cast<DWORD>(capacity) : kMaxTransfer;
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, wanted, &got, nullptr)) {
      // A pipe whose writer has gone and a read past the end are the end of
      // the input; anything else is a failure, not a shorter file.
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return ReadOutcome::kEnd;
      return ReadOutcome::kError;
    }
    if (got == 0) return ReadOutcome::kEnd;
    *count = got;
    return ReadOutcome::kData;
  }

 private:
  HANDLE handle_;
  FileFacts opened_;
};

// Empties the file of `handle` and sets its position to the start.
bool EmptyFile(HANDLE handle) {
  LARGE_INTEGER start;
  start.QuadPart = 0;
  return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

class Win32OutputFile : public OutputFile {
 public:
  // `handle` writes; `hold`, a duplicate of it, keeps the file's share mode
  // in force after Close, since it belongs to the opening, not the handle.
  void Adopt(HANDLE handle, HANDLE hold, const std::string& path) {
    handle_ = handle;
    hold_ = hold;
    path_ = path;
  }
  ~Win32OutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (hold_ != INVALID_HANDLE_VALUE) CloseHandle(hold_);
  }

  // At a file-size limit or on a full disk WriteFile can report success for
  // fewer bytes than asked: that counts as a failure, or a truncated block
  // would pass for a complete one.
  bool Write(const char* data, size_t size) override {
    while (size > 0) {
      const DWORD wanted = size < kMaxTransfer ? static_cast<DWORD>(size) : kMaxTransfer;
      DWORD written = 0;
      if (!WriteFile(handle_, data, wanted, &written, nullptr) || written != wanted) return false;
      data += written;
      size -= written;
    }
    return true;
  }

  bool Facts(FileFacts* facts) const override { return FactsOfHandle(hold_, facts); }

  bool Sync() override { return FlushFileBuffers(handle_) != FALSE; }

  bool Close() override {
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }

  // The held duplicate shares the opening and its file position.
  bool Restart() override {
    HANDLE process = GetCurrentProcess();
    if (handle_ == INVALID_HANDLE_VALUE &&
        !DuplicateHandle(process, hold_, process, &handle_, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      handle_ = INVALID_HANDLE_VALUE;
      return false;
    }
    return EmptyFile(handle_);
  }

  // Our own openings share delete, so the delete is granted; it takes
  // effect when they are closed, at once after, and meanwhile any other
  // opening of the name is refused.
  bool Discard() override {
    std::wstring extended;
    if (NeedsWideCall(path_, &extended)) return DeleteFileW(extended.c_str()) != FALSE;
    return DeleteFileA(path_.c_str()) != FALSE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  HANDLE hold_ = INVALID_HANDLE_VALUE;
  std::string path_;
};

// MessageBoxA, taken from the system's user32.dll at the first message; null
// when that library or the function cannot be had. A run that shows no
// message, nearly every one, never loads user32: imported, its loading made a
// successful run of the typical benchmark order under Wine take 1.7 to 2.1
// times the wall time of an empty program instead of 1.1 to 1.2 (scripts/bench
// --windows --time-reference), and on Windows it connects the process to the
// window manager. The full path of the system directory, not a search: a
// user32.dll in the current directory is never loaded.
using MessageBoxFunction = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);
MessageBoxFunction LoadMessageBox() {
  constexpr wchar_t kName[] = L"\\user32.dll";
  wchar_t path[MAX_PATH];
  const UINT length = GetSystemDirectoryW(path, MAX_PATH);
  if (length == 0 || length + std::size(kName) > MAX_PATH) return nullptr;
  std::wmemcpy(path + length, kName, std::size(kName));
  HMODULE user32 = LoadLibraryW(path);
  if (user32 == nullptr) return nullptr;
  // Through void (*)(), which matches every function type: a direct cast of
  // GetProcAddress's FARPROC draws -Wcast-function-type.
  return reinterpret_cast<MessageBoxFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "MessageBoxA")));
}

class Win32Platform : public Platform {
 public:
  // Without user32 no message can be shown, and there is nothing else to do:
  // the run goes on as after a dismissed message.
  void ShowMessageBox(const char* text, const char* caption) override {
    if (!message_box_loaded_) {
      message_box_ = LoadMessageBox();
      message_box_loaded_ = true;
    }
    if (message_box_ != nullptr) message_box_(nullptr, text, caption, MB_OK);
  }

  // The caption shows the directory's ANSI text even where the code page
  // lacks some of its name; the file operations then get the name alone,
  // which resolves against the current directory's wide name.
  bool LocateInCurrentDirectory(const char* name, PathsInCurrentDirectory* paths) override {
    std::wstring wide;
    bool exact = false;
    const bool fetched = FetchCurrentDirectory(&wide) && WideToAnsi(wide, &paths->shown, &exact);
    if (!fetched) paths->shown.clear();
    paths->shown += '\\';
    paths->shown += name;
    paths->used = exact ? paths->shown : name;
    return fetched;
  }

  // Only a file on a disk is read: a serial port ("COM1"), "NUL", a console
  // or a pipe could block the run in ReadFile or read as an empty file.
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that the opening
  // itself tells a folder from a file that may not be read.
  std::unique_ptr<InputFile> OpenForReading(const std::string& path, ReadFailure* why) override {
    ReadFailure ignored;
    if (why == nullptr) why = &ignored;
    HANDLE handle = OpenHandle(path, GENERIC_READ, kShareMode, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
          error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH) {
        *why = ReadFailure::kMissing;
      } else {
        *why = error == ERROR_ACCESS_DENIED ? ReadFailure::kNoAccess : ReadFailure::kOther;
      }
      return nullptr;
    }
    FileFacts facts;
    *why = ReadFailure::kOther;
    if (FactsOfHandle(handle, &facts)) {
      if (facts.kind == FileKind::kRegular) return std::make_unique<Win32InputFile>(handle, facts);
      *why =
          facts.kind == FileKind::kDirectory ? ReadFailure::kDirectory : ReadFailure::kNotRegular;
    }
    CloseHandle(handle);
    return nullptr;
  }

  // Opened without following a reparse point (a symbolic link or a junction
  // would have us empty the file it names, anywhere: it is opened itself,
  // and its facts say so) and without emptying it (OPEN_ALWAYS creates a
  // missing file); the caller empties it once its facts show a plain file of
  // its own. Like the C runtime's "w" mode, it fails on a read-only file;
  // it also fails, emptying nothing, while another opening has the file for
  // writing. DELETE access, held until the rename: whoever else opens the
  // file meanwhile (an indexer, a backup, a scanner) must share delete, so
  // no one can make the rename fail and strand the blocks.
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& path) override {
    // Allocated before the file is touched: a failure past this point would
    // leave an empty work file behind.
    auto file = std::make_unique<Win32OutputFile>();
    HANDLE handle = OpenHandle(path, GENERIC_WRITE | DELETE, kWorkShareMode, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE process = GetCurrentProcess();
    HANDLE hold = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(process, handle, process, &hold, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      CloseHandle(handle);
      return nullptr;
    }
    file->Adopt(handle, hold, path);
    return file;
  }

  // Through an opening that asks for no access and shares everything, so
  // that it conflicts with no one. A folder is opened too
  // (FILE_FLAG_BACKUP_SEMANTICS), to be told for one.
  bool FactsOfName(const std::string& path, FileFacts* facts) override {
    *facts = FileFacts{};
    HANDLE handle = OpenHandle(path, 0, kAnyShareMode, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
      return ResultOfError(GetLastError()) == FileResult::kMissing;
    }
    const bool told = FactsOfHandle(handle, facts);
    CloseHandle(handle);
    return told;
  }

  // DELETE access, shared with no one: refused while any other opening of
  // the file exists, whatever it shares. The reparse point itself, not what
  // it names.
  FileResult FactsOfUnsharedFile(const std::string& path, FileFacts* facts) override {
    *facts = FileFacts{};
    HANDLE handle = OpenHandle(path, DELETE, 0, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) return ResultOfError(GetLastError());
    const bool told = FactsOfHandle(handle, facts);
    CloseHandle(handle);
    return told ? FileResult::kDone : FileResult::kFailed;
  }

  // Deleted only while no one else has the file open: the opening for the
  // deletion shares nothing, so it fails while another process holds the
  // file, and nothing is deleted. DeleteFile would instead only mark a file
  // that another process holds with delete sharing: the name would stay, the
  // rename onto it would fail, and the order would vanish once that process
  // closed it, the blocks left in the work file. Delete on close takes
  // effect at the close, since no other opening can exist. A reparse point
  // is deleted itself, not what it names; a directory cannot be opened so.
  bool RemoveFile(const std::string& path) override {
    HANDLE handle = OpenHandle(path, DELETE, 0, OPEN_EXISTING,
                               FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) return false;
    return CloseHandle(handle) != FALSE;
  }

  // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing target.
  // The work file's name is relative: beside a long target it, too, has to
  // become an absolute extended-length path, since a \\?\ path is never
  // resolved against the current directory.
  FileResult RenameWithoutReplacing(const std::string& from, const std::string& to) override {
    std::wstring wide_from;
    std::wstring wide_to;
    bool from_needs_wide = false;
    bool to_needs_wide = false;
    BOOL moved;
    if (ExtendedPath(from, &wide_from, &from_needs_wide) &&
        ExtendedPath(to, &wide_to, &to_needs_wide) && (from_needs_wide || to_needs_wide)) {
      moved = MoveFileExW(wide_from.c_str(), wide_to.c_str(), 0);
    } else {
      moved = MoveFileExA(from.c_str(), to.c_str(), 0);
    }
    return moved ? FileResult::kDone : ResultOfError(GetLastError());
  }

  // A program without a console gets no request to end that it could put
  // off.
  void DeferTermination() override {}
  void AllowTermination() override {}

  void SleepFor(int32_t milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

  // Both in the file-time clock already.
  int64_t CurrentTime() override {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return FileTimeTicks(now);
  }

  std::string ShownName(const std::string& path) override {
    std::wstring exact;
    if (!exact_arguments.Find(path, &exact)) return path;
    const int length = WideCharToMultiByte(CP_UTF8, 0, exact.data(), static_cast<int>(exact.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0) return path;
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, exact.data(), static_cast<int>(exact.size()), utf8.data(),
                        length, nullptr, nullptr);
    return utf8;
  }

 private:
  MessageBoxFunction message_box_ = nullptr;
  bool message_box_loaded_ = false;
};

}  // namespace

Platform& SystemPlatform() {
  static Win32Platform platform;
  return platform;
}

void ExactArguments::Add(const std::string& ansi, const std::wstring& exact) {
  // A text that the code page spells exactly goes through the ANSI calls.
  std::string spelt;
  bool spelt_exactly = false;
  if (WideToAnsi(exact, &spelt, &spelt_exactly) && spelt_exactly && spelt == ansi) return;
  arguments_.push_back({ansi, exact});
}

bool ExactArguments::Find(const std::string& ansi, std::wstring* exact) const {
  for (const Argument& argument : arguments_) {
    if (argument.ansi == ansi) {
      *exact = argument.exact;
      return true;
    }
  }
  return false;
}

std::string AnsiArgumentText(const std::wstring& wide) {
  std::string ansi;
  bool exact = false;
  if (!WideToAnsi(wide, &ansi, &exact)) ansi.clear();
  return ansi;
}

Platform& SystemPlatform(const ExactArguments& arguments) {
  exact_arguments = arguments;
  return SystemPlatform();
}

}  // namespace rabaty
