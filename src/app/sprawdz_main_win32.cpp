// rabaty-sprawdz on Windows: a console program. In a console the report goes
// out through the console's wide output, so the Polish letters show whatever
// its code page; redirected to a file or a pipe it is UTF-8 with CR LF line
// ends, and a report that starts a file opens with the UTF-8 mark, by which
// Notepad of every Windows tells UTF-8 from the ANSI code page. Started from
// Explorer (a double click, or a file dropped on it) the console is the
// program's own and would close with it, so it then waits for Enter.
//
// The arguments come from the wide command line (wmain), as rabaty.exe takes
// its own: a file whose name the ANSI code page cannot spell (rabaty №2.txt)
// is opened by its exact name, not by a look-alike that names another file or
// none.
#include <windows.h>

#include <climits>
#include <string>
#include <vector>

#include "check/checker.h"
#include "common/byte_stream.h"
#include "platform/platform.h"
#include "platform/platform_win32.h"

namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool WriteAll(HANDLE handle, const char* data, size_t size) {
  while (size > 0) {
    const DWORD part = size > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, part, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// An empty file on a disk, written from its start: not a pipe, not a device,
// not the end of a file that already holds text (an append, or standard
// error written first into the same file).
bool StartsEmptyFile(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  LARGE_INTEGER size;
  LARGE_INTEGER position;
  LARGE_INTEGER none;
  none.QuadPart = 0;
  return GetFileSizeEx(handle, &size) && size.QuadPart == 0 &&
         SetFilePointerEx(handle, none, &position, FILE_CURRENT) && position.QuadPart == 0;
}

enum class Mark { kNone, kAtFileStart };

// Takes UTF-8 text with LF line ends, in whole lines.
class StandardHandleSink : public rabaty::ByteSink {
 public:
  StandardHandleSink(DWORD which, Mark mark)
      : handle_(GetStdHandle(which)), console_(IsConsole(handle_)), mark_(mark) {}

  bool Write(const char* data, size_t size) override {
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) return false;
    if (console_) return WriteToConsole(data, size);
    std::string text;
    if (mark_ == Mark::kAtFileStart && size > 0) {
      // Looked at once, at the first text: the shell may have written
      // nothing yet, and whatever comes later follows this first text.
      if (StartsEmptyFile(handle_)) text = "\xEF\xBB\xBF";
      mark_ = Mark::kNone;
    }
    text.reserve(size + size / 16);
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == '\n') text += '\r';
      text += data[i];
    }
    return WriteAll(handle_, text.data(), text.size());
  }

  bool console() const { return console_; }

 private:
  bool WriteToConsole(const char* data, size_t size) {
    if (size == 0) return true;
    if (size > static_cast<size_t>(INT_MAX)) return false;
    const int length = MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), nullptr, 0);
    if (length <= 0) return false;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), wide.data(), length);
    const wchar_t* next = wide.data();
    DWORD left = static_cast<DWORD>(length);
    while (left > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(handle_, next, left, &written, nullptr) || written == 0) return false;
      next += written;
      left -= written;
    }
    return true;
  }

  HANDLE handle_;
  bool console_;
  Mark mark_;
};

// True when no other process shares the console: it was opened for this
// program alone and closes when it ends. GetConsoleProcessList is looked up
// at run time, not imported: a kernel32 without it must not keep the program
// from starting, and then the console counts as shared, so nothing waits.
using ConsoleProcessListFunction = DWORD(WINAPI*)(LPDWORD, DWORD);
bool ConsoleIsOwn() {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  if (kernel32 == nullptr) return false;
  // Through void (*)(), which matches every function type: a direct cast of
  // GetProcAddress's FARPROC draws -Wcast-function-type.
  const auto list = reinterpret_cast<ConsoleProcessListFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "GetConsoleProcessList")));
  DWORD processes[2];
  return list != nullptr && list(processes, 2) == 1;
}

void WaitForEnter(StandardHandleSink& out) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsole(input)) return;
  static constexpr char kPrompt[] = "\nNaciśnij Enter, aby zamknąć okno.";
  out.Write(kPrompt, sizeof kPrompt - 1);
  wchar_t line[64];
  DWORD got = 0;
  ReadConsoleW(input, line, 64, &got, nullptr);
}

}  // namespace

// wmain: the C runtime splits the wide command line by its usual rules, the
// same as for main's argv; each argument's ANSI text goes to the checker,
// its exact text to the platform.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> ansi;
  rabaty::ExactArguments exact;
  for (int i = 0; i < argc; ++i) {
    ansi.push_back(rabaty::AnsiArgumentText(argv[i]));
    if (i > 0) exact.Add(ansi.back(), argv[i]);
  }
  std::vector<const char*> texts;
  for (const std::string& text : ansi) texts.push_back(text.c_str());
  texts.push_back(nullptr);

  StandardHandleSink out(STD_OUTPUT_HANDLE, Mark::kAtFileStart);
  StandardHandleSink err(STD_ERROR_HANDLE, Mark::kNone);
  const int status = rabaty::RunChecker(rabaty::SystemPlatform(exact), argc, texts.data(),
                                        /*slash_help=*/true, out, err);
  if (out.console() && ConsoleIsOwn()) WaitForEnter(out);
  return status;
}
