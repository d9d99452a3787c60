// rabaty-sprawdz on Windows: a console program. In a console the report goes
// out through the console's wide output, so the Polish letters show whatever
// its code page; redirected to a file or a pipe it is UTF-8 with CR LF line
// ends. Started from Explorer (a double click, or a file dropped on it) the
// console is the program's own and would close with it, so it then waits for
// Enter.
#include <windows.h>

#include <climits>
#include <string>

#include "check/checker.h"
#include "common/byte_stream.h"
#include "platform/platform.h"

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

// Takes UTF-8 text with LF line ends, in whole lines.
class StandardHandleSink : public rabaty::ByteSink {
 public:
  explicit StandardHandleSink(DWORD which)
      : handle_(GetStdHandle(which)), console_(IsConsole(handle_)) {}

  bool Write(const char* data, size_t size) override {
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) return false;
    if (console_) return WriteToConsole(data, size);
    std::string text;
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
};

// True when no other process shares the console: it was opened for this
// program alone and closes when it ends.
bool ConsoleIsOwn() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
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

int main(int argc, char** argv) {
  StandardHandleSink out(STD_OUTPUT_HANDLE);
  StandardHandleSink err(STD_ERROR_HANDLE);
  const int status =
      rabaty::RunChecker(rabaty::SystemPlatform(), argc, argv, /*slash_help=*/true, out, err);
  if (out.console() && ConsoleIsOwn()) WaitForEnter(out);
  return status;
}
