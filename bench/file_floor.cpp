// The file work of a run without looking at a line: the yardstick of the
// benchmark. In the current directory it reads Zamowienie.txt in the pieces
// the program reads it in, writes BYTES bytes to Zamowienie.$$$ in the pieces
// the program writes, flushes them to the disk, closes both, deletes the order
// and renames the work file to its name, with the calls of the program's
// POSIX platform file.
//
//   file_floor BYTES
//
// Linked statically like the program, so that start-up costs the same.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The buffer sizes of the program's reader and writer.
constexpr size_t kPiece = 128 * 1024;
char buffer[kPiece];

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: file_floor BYTES\n");
    return 2;
  }
  size_t left = std::strtoull(argv[1], nullptr, 10);
  const int order = open("Zamowienie.txt", O_RDONLY | O_CLOEXEC);
  if (order < 0) Fail("Zamowienie.txt");
  const int work = open("Zamowienie.$$$", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (work < 0) Fail("Zamowienie.$$$");
  for (;;) {
    const ssize_t got = read(order, buffer, kPiece);
    if (got < 0) Fail("read");
    if (got == 0) break;
  }
  std::memset(buffer, 'x', kPiece);
  while (left > 0) {
    const size_t piece = left < kPiece ? left : kPiece;
    if (write(work, buffer, piece) != static_cast<ssize_t>(piece)) Fail("write");
    left -= piece;
  }
  // The program's data reaches the disk before the order goes; on a disk
  // that costs more than the whole scan of a typical order.
  if (fdatasync(work) != 0) Fail("fdatasync");
  close(order);
  if (close(work) != 0) Fail("close");
  if (unlink("Zamowienie.txt") != 0) Fail("unlink");
  if (renameat2(AT_FDCWD, "Zamowienie.$$$", AT_FDCWD, "Zamowienie.txt", RENAME_NOREPLACE) != 0) {
    Fail("rename");
  }
  return 0;
}
