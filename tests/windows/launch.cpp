// Starts a program once for every line of a file, with that line as its
// exact command line, one after the other; the program's own name is the
// line's first word, as the command line of any Windows process holds it.
// Wine builds the command line of a program it starts from its Unix argv,
// quoting as it sees fit, so blanks, quotes and tabs need this detour.
//
// Usage: rabaty_launch PROGRAM LINES_FILE
// Lines end at LF; the file's bytes are used as they are, in the ANSI code
// page. Exit status: 0 when every run ended with 0, else 1, or 2 when a
// program could not be started or the file not read.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: rabaty_launch PROGRAM LINES_FILE\n", stderr);
    return 2;
  }
  std::FILE* file = std::fopen(argv[2], "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "rabaty_launch: cannot read %s\n", argv[2]);
    return 2;
  }
  std::string contents;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) contents.append(buffer, got);
  std::fclose(file);

  int status = 0;
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::string line = contents.substr(start, end - start);
    start = end + 1;

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(argv[1], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
      std::fprintf(stderr, "rabaty_launch: cannot start %s (error %lu)\n", argv[1], GetLastError());
      return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 1;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (exit_code != 0) {
      std::fprintf(stderr, "rabaty_launch: exit status %lu for: %s\n", exit_code, line.c_str());
      status = 1;
    }
  }
  return status;
}
