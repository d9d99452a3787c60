// Holds a file open for a while, as an indexer, a backup tool or a scanner
// does, with the share mode given: for the reliability checks of what others
// can do to the run's files.
//
// Usage: rabaty_hold PATH SHARE WAIT_MS HOLD_MS RELEASE
// SHARE is any of the letters r, w, d (read, write, delete sharing) or "-"
// for none. Prints "waiting", then tries to open PATH for reading every
// millisecond until it has it, RELEASE exists or WAIT_MS have passed; once it
// has it, prints "held" and keeps it until RELEASE exists or HOLD_MS have
// passed, then closes it and prints "closed". Last it prints "refused N", the
// number of tries that found PATH but could not share it. Every wait is
// bounded, so the holder always ends by itself: a Windows process under Wine
// outlives the killing of its starter. Exit status 0 when it held the file,
// 1 when it never could.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

void Say(const char* line) {
  std::puts(line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: rabaty_hold PATH SHARE WAIT_MS HOLD_MS RELEASE\n", stderr);
    return 2;
  }
  const char* path = argv[1];
  DWORD share = 0;
  if (std::strchr(argv[2], 'r')) share |= FILE_SHARE_READ;
  if (std::strchr(argv[2], 'w')) share |= FILE_SHARE_WRITE;
  if (std::strchr(argv[2], 'd')) share |= FILE_SHARE_DELETE;
  const DWORD wait_ms = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
  const DWORD hold_ms = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10));
  const char* release = argv[5];
  unsigned long refused = 0;
  bool held = false;
  Say("waiting");
  const DWORD start = GetTickCount();
  while (!Exists(release) && GetTickCount() - start < wait_ms) {
    HANDLE handle = CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      held = true;
      Say("held");
      const DWORD held_at = GetTickCount();
      while (!Exists(release) && GetTickCount() - held_at < hold_ms) Sleep(1);
      CloseHandle(handle);
      Say("closed");
      break;
    }
    if (GetLastError() == ERROR_SHARING_VIOLATION) ++refused;
    Sleep(1);
  }
  std::printf("refused %lu\n", refused);
  std::fflush(stdout);
  return held ? 0 : 1;
}
