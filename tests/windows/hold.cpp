// Holds a file open for a while, as an indexer, a backup tool or a scanner
// does, with the share mode given: for the reliability checks of what others
// can do to the run's files.
//
// Usage: rabaty_hold PATH SHARE WAIT_MS HOLD_MS
// SHARE is any of the letters r, w, d (read, write, delete sharing) or "-"
// for none. Tries to open PATH for reading every millisecond for up to
// WAIT_MS ("waiting" on standard output first), then, once it has it,
// prints "held", keeps it
// HOLD_MS and closes it. Exit status 0 when it held the file, 1 when it never
// could.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: rabaty_hold PATH SHARE WAIT_MS HOLD_MS\n", stderr);
    return 2;
  }
  DWORD share = 0;
  if (std::strchr(argv[2], 'r')) share |= FILE_SHARE_READ;
  if (std::strchr(argv[2], 'w')) share |= FILE_SHARE_WRITE;
  if (std::strchr(argv[2], 'd')) share |= FILE_SHARE_DELETE;
  const DWORD wait_ms = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
  const DWORD hold_ms = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10));
  const DWORD start = GetTickCount();
  std::puts("waiting");
  std::fflush(stdout);
  while (true) {
    HANDLE handle = CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      std::puts("held");
      std::fflush(stdout);
      Sleep(hold_ms);
      CloseHandle(handle);
      return 0;
    }
    if (GetTickCount() - start >= wait_ms) return 1;
    Sleep(1);
  }
}
