// The program's entry on Windows: a GUI-subsystem program, so no console
// window opens when the point-of-sale system starts it.
#include <windows.h>

#include <cstdint>
#include <new>
#include <string>

#include "app/argument_vector.h"
#include "app/run_discount_pass.h"
#include "platform/platform.h"
#include "platform/platform_win32.h"

namespace {

// The first byte of the ANSI text of `c`, as the C runtime sees it: a signed
// char.
signed char AnsiByte(wchar_t c) {
  char bytes[8] = {};
  WideCharToMultiByte(CP_ACP, 0, &c, 1, bytes, sizeof bytes, nullptr, nullptr);
  return static_cast<signed char>(bytes[0]);
}

// The wide command line after the program's name and the blanks that follow
// it, skipped as the C runtime skips them for the ANSI tail, character by
// character on their ANSI bytes: a quote toggles quoting, and the name ends
// at a byte up to the blank outside quotes. The runtime compares signed
// bytes, so a character outside ASCII (a byte from 0x80 on) ends an unquoted
// name and counts as a blank after it.
wchar_t* WideTail(wchar_t* line) {
  bool quoted = false;
  while (*line != L'\0' && (AnsiByte(*line) > ' ' || quoted)) {
    if (*line == L'"') quoted = !quoted;
    ++line;
  }
  while (*line != L'\0' && AnsiByte(*line) <= ' ') ++line;
  return line;
}

// Argument 1 is also taken from the wide command line, split by the same
// rules: where its ANSI text lost characters that the code page lacks, the
// file operations use the wide text.
int32_t Run(rabaty::ArgumentVector& arguments) {
  rabaty::ExactArguments exact;
  if (arguments.count > 1 && arguments.vector[1] != nullptr) {
    std::wstring line = GetCommandLineW();
    wchar_t* wide[rabaty::kMaxArguments + 2];
    if (rabaty::SplitCommandLineInto(WideTail(line.data()), wide) > 1 && wide[1] != nullptr) {
      exact.Add(arguments.vector[1], wide[1]);
    }
  }
  return rabaty::RunDiscountPass(rabaty::SystemPlatform(exact), arguments);
}

}  // namespace

// The C runtime hands over the command line after the program's name and the
// blanks that follow it; the arguments are cut out of that text in place, by
// our own rules rather than the runtime's argv quoting.
int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous_instance*/, LPSTR command_tail,
                   int /*show_mode*/) {
  rabaty::ArgumentVector arguments;
  rabaty::SplitCommandLine(command_tail, arguments);
  // The run allocates only before the work file exists, so memory that runs
  // out leaves every file as it was; the run ends there, with status 0.
  try {
    return Run(arguments);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
