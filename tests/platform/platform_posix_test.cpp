// The POSIX platform file against the real file system: the work file's lock
// and the look at its identity before it is emptied, the rename that never
// replaces a file and its fallback for file systems without the flag,
// regular files only, and relative names in a current directory longer than
// any absolute path the system accepts.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/file_policy.h"
#include "app/run_discount_pass.h"
#include "platform/platform.h"
#include "support/memory_streams.h"

// renameat2 as the platform file calls it, in front of the C library's: a
// test can make it answer as a file system without RENAME_NOREPLACE does
// (EINVAL), which no file system at hand here would.
namespace {
int rename_flag_refusal = 0;  // the errno to fail with, 0: the real call
int link_refusal = 0;         // the same for link
}  // namespace

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) noexcept {
  if (rename_flag_refusal != 0) {
    errno = rename_flag_refusal;
    return -1;
  }
  return static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

// link likewise, as a file system without hard links (FAT, exFAT) answers.
extern "C" int link(const char* from, const char* to) noexcept {
  if (link_refusal != 0) {
    errno = link_refusal;
    return -1;
  }
  return static_cast<int>(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

namespace rabaty {
namespace {

void PutFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// The file's bytes, or "<missing>" when there is no file of that name.
std::string FileBytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  std::string bytes;
  char buffer[512];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<size_t>(got));
  close(fd);
  return bytes;
}

// Removes the entry `name` of the directory `dir`, a whole tree included, by
// names relative to each directory: a tree deeper than PATH_MAX has no
// absolute path that the calls accept.
void RemoveEntry(int dir, const char* name) {
  if (unlinkat(dir, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
  const int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* entries = fdopendir(fd);
  if (entries == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    const std::string child = entry->d_name;
    if (child != "." && child != "..") RemoveEntry(fd, child.c_str());
  }
  closedir(entries);
  unlinkat(dir, name, AT_REMOVEDIR);
}

// Each test in a directory of its own, which is also the current directory:
// the run reaches its files by relative names.
class PosixPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_directory_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(saved_directory_, 0);
    const char* temp = getenv("TMPDIR");
    std::string pattern = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") +
                          "/rabaty-platform-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }

  void TearDown() override {
    reading_.reset();
    ASSERT_EQ(fchdir(saved_directory_), 0);
    close(saved_directory_);
    const size_t slash = dir_.rfind('/');
    const int parent = open(dir_.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    RemoveEntry(parent, dir_.c_str() + slash + 1);
    close(parent);
    rename_flag_refusal = 0;
    link_refusal = 0;
  }

  // An open file for the work file to be told apart from.
  InputFile& Reading() {
    if (!reading_) {
      PutFile("read.txt", "read");
      reading_ = platform_.OpenForReading("read.txt");
    }
    return *reading_;
  }

  Platform& platform_ = SystemPlatform();
  std::unique_ptr<InputFile> reading_;
  std::string dir_;
  int saved_directory_ = -1;
};

TEST_F(PosixPlatformTest, ReadsExactBytesAndRefusesWhatIsNoRegularFile) {
  // The platform delivers raw bytes: CR LF, 0x1A and NUL are the text
  // reader's business.
  const std::string bytes("a\r\nb\x1a\r\0c\r\n", 10);
  PutFile("in.txt", bytes);
  std::unique_ptr<InputFile> file = platform_.OpenForReading("in.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadAll(*file), bytes);
  char buffer[4];
  size_t count = 99;
  EXPECT_EQ(file->Read(buffer, sizeof buffer, &count), ReadOutcome::kEnd);
  EXPECT_EQ(count, 0u);

  // Each of these would read as an empty file, never end, or block the run
  // (a FIFO without a writer, in open itself).
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "socket");
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  for (const char* path : {"missing.txt", "folder", "fifo", "socket", "/dev/null", "/dev/zero"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(platform_.OpenForReading(path), nullptr);
  }
  close(listener);
  // A link to a regular file is that file.
  ASSERT_EQ(symlink("in.txt", "link.txt"), 0);
  std::unique_ptr<InputFile> linked = platform_.OpenForReading("link.txt");
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(ReadAll(*linked), bytes);
}

// From its opening until it is destroyed, Close included, the work file is
// locked: a second opening (another run) gets nothing and empties nothing.
TEST_F(PosixPlatformTest, WorkFileIsLockedUntilDestroyed) {
  PutFile("Zamowienie.$$$", "old blocks");
  std::unique_ptr<OutputFile> output =
      OpenWorkFile(platform_, "Zamowienie.$$$", Reading().OpenedFacts());
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(FileBytes("Zamowienie.$$$"), "");  // emptied once it is ours
  EXPECT_TRUE(output->Write("blocks", 6));
  EXPECT_TRUE(output->Sync());
  EXPECT_EQ(OpenWorkFile(platform_, "Zamowienie.$$$", Reading().OpenedFacts()), nullptr);
  EXPECT_TRUE(output->Close());
  EXPECT_EQ(OpenWorkFile(platform_, "Zamowienie.$$$", Reading().OpenedFacts()), nullptr);
  EXPECT_EQ(FileBytes("Zamowienie.$$$"), "blocks");
  output.reset();
  std::unique_ptr<OutputFile> again =
      OpenWorkFile(platform_, "Zamowienie.$$$", Reading().OpenedFacts());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(FileBytes("Zamowienie.$$$"), "");
}

// A work file that is the file being read under another name is refused
// before anything is emptied; a directory of that name is refused too.
TEST_F(PosixPlatformTest, WorkFileThatIsTheOrderFileIsNotEmptied) {
  PutFile("Zamowienie.txt", "order");
  std::unique_ptr<InputFile> order = platform_.OpenForReading("Zamowienie.txt");
  ASSERT_NE(order, nullptr);
  ASSERT_EQ(symlink("Zamowienie.txt", "symbolic.$$$"), 0);
  ASSERT_EQ(link("Zamowienie.txt", "hard.$$$"), 0);
  for (const char* work : {"symbolic.$$$", "hard.$$$", "Zamowienie.txt"}) {
    SCOPED_TRACE(work);
    EXPECT_EQ(OpenWorkFile(platform_, work, order->OpenedFacts()), nullptr);
    EXPECT_EQ(FileBytes("Zamowienie.txt"), "order");
  }
  ASSERT_EQ(mkdir("folder.$$$", 0755), 0);
  EXPECT_EQ(OpenWorkFile(platform_, "folder.$$$", order->OpenedFacts()), nullptr);
  // Another file is emptied and written as usual.
  PutFile("other.$$$", "other");
  std::unique_ptr<OutputFile> other = OpenWorkFile(platform_, "other.$$$", order->OpenedFacts());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(FileBytes("other.$$$"), "");
}

// The descriptors of this process open on `name` in the test's directory.
std::vector<int> DescriptorsOf(const std::string& dir, const char* name) {
  std::vector<int> found;
  const std::string wanted = dir + "/" + name;
  for (int fd = 0; fd < 1024; ++fd) {
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = readlink(link.c_str(), target, sizeof target);
    if (size > 0 && std::string(target, static_cast<size_t>(size)) == wanted) found.push_back(fd);
  }
  return found;
}

// Opened non-blocking, then set to the opening's flags: each descriptor,
// the work file's held duplicate included, blocks again, writes where its
// offset is (no O_APPEND, no O_DIRECT with its alignment rules) and is
// closed in a program the run might start.
TEST_F(PosixPlatformTest, OpenedFilesBlockAndKeepTheirAccessMode) {
  PutFile("in.txt", "order");
  std::unique_ptr<InputFile> input = platform_.OpenForReading("in.txt");
  ASSERT_NE(input, nullptr);
  std::unique_ptr<OutputFile> work = OpenWorkFile(platform_, "work.$$$", input->OpenedFacts());
  ASSERT_NE(work, nullptr);
  struct Case {
    const char* name;
    int access;
    size_t descriptors;  // the work file's writing one and its held one
  };
  for (const Case& c : {Case{"in.txt", O_RDONLY, 1}, Case{"work.$$$", O_WRONLY, 2}}) {
    SCOPED_TRACE(c.name);
    const std::vector<int> fds = DescriptorsOf(dir_, c.name);
    ASSERT_EQ(fds.size(), c.descriptors);
    for (int fd : fds) {
      const int flags = fcntl(fd, F_GETFL);
      EXPECT_EQ(flags & O_ACCMODE, c.access);
      EXPECT_EQ(flags & (O_NONBLOCK | O_APPEND | O_ASYNC | O_DIRECT | O_NOATIME), 0);
      EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC);
    }
  }
}

// Each scan after the first starts the work file afresh: its blocks begin
// at the start, with no hole or old bytes before them, whether the last
// scan's stream was closed or not.
TEST_F(PosixPlatformTest, ARestartedWorkFileHoldsOnlyTheNewBlocks) {
  struct Case {
    const char* first;
    bool closed;
  };
  for (const Case& c :
       {Case{"", false}, Case{"", true}, Case{"old blocks", false}, Case{"old blocks", true}}) {
    SCOPED_TRACE(std::string(c.first) + (c.closed ? ", closed" : ", open"));
    PutFile("work.$$$", "stale");
    std::unique_ptr<OutputFile> work = OpenWorkFile(platform_, "work.$$$", Reading().OpenedFacts());
    ASSERT_NE(work, nullptr);
    EXPECT_TRUE(work->Write(c.first, strlen(c.first)));
    if (c.closed) {
      EXPECT_TRUE(work->Close());
    }
    ASSERT_TRUE(work->Restart());
    ASSERT_TRUE(work->Restart());
    EXPECT_TRUE(work->Write("new", 3));
    EXPECT_TRUE(work->Close());
    EXPECT_EQ(FileBytes("work.$$$"), "new");
  }
}

TEST_F(PosixPlatformTest, RemoveFileNeverRemovesADirectory) {
  PutFile("file", "x");
  ASSERT_EQ(mkdir("folder", 0755), 0);
  EXPECT_TRUE(platform_.RemoveFile("file"));
  EXPECT_EQ(FileBytes("file"), "<missing>");
  EXPECT_FALSE(platform_.RemoveFile("file"));
  EXPECT_FALSE(platform_.RemoveFile("folder"));
  struct stat status;
  EXPECT_EQ(stat("folder", &status), 0);
}

// The rename never replaces an existing target, with RENAME_NOREPLACE and,
// on a file system that refuses the flag, with its fallback (a hard link,
// then the old name's removal).
TEST_F(PosixPlatformTest, RenameNeverReplaces) {
  for (int refusal : {0, EINVAL, ENOSYS, ENOTSUP}) {
    SCOPED_TRACE(refusal);
    rename_flag_refusal = refusal;
    PutFile("from", "blocks");
    PutFile("to", "order");
    EXPECT_NE(platform_.RenameWithoutReplacing("from", "to"), FileResult::kDone);
    EXPECT_EQ(FileBytes("from"), "blocks");
    EXPECT_EQ(FileBytes("to"), "order");
    ASSERT_EQ(unlink("to"), 0);
    EXPECT_EQ(platform_.RenameWithoutReplacing("from", "to"), FileResult::kDone);
    EXPECT_EQ(FileBytes("from"), "<missing>");
    EXPECT_EQ(FileBytes("to"), "blocks");
    struct stat status;
    ASSERT_EQ(stat("to", &status), 0);
    EXPECT_EQ(status.st_nlink, 1u);
    ASSERT_EQ(unlink("to"), 0);
  }
  // Any other failure is a failure, without the fallback.
  rename_flag_refusal = EACCES;
  PutFile("from", "blocks");
  EXPECT_NE(platform_.RenameWithoutReplacing("from", "to"), FileResult::kDone);
  EXPECT_EQ(FileBytes("to"), "<missing>");
}

// Neither the flag nor a hard link (FAT, exFAT): a plain rename, but only
// once the target's name is free; a target of any kind stays.
TEST_F(PosixPlatformTest, PlainRenameFallbackOnlyOntoAFreeName) {
  rename_flag_refusal = EINVAL;
  link_refusal = EPERM;
  PutFile("from", "blocks");
  PutFile("to", "order");
  EXPECT_EQ(platform_.RenameWithoutReplacing("from", "to"), FileResult::kExists);
  EXPECT_EQ(FileBytes("to"), "order");
  ASSERT_EQ(unlink("to"), 0);
  ASSERT_EQ(symlink("nowhere", "to"), 0);  // a dangling link is a name taken too
  EXPECT_EQ(platform_.RenameWithoutReplacing("from", "to"), FileResult::kExists);
  ASSERT_EQ(unlink("to"), 0);
  EXPECT_EQ(platform_.RenameWithoutReplacing("from", "to"), FileResult::kDone);
  EXPECT_EQ(FileBytes("from"), "<missing>");
  EXPECT_EQ(FileBytes("to"), "blocks");
  EXPECT_EQ(platform_.RenameWithoutReplacing("from", "other"), FileResult::kMissing);
}

// The facts that tell a changed file: a rewrite of the same size shows in
// the modification time alone; a file moved in, in its identity.
TEST_F(PosixPlatformTest, FactsTellASameSizeRewriteAndAFileMovedIn) {
  PutFile("order", "first");
  std::unique_ptr<InputFile> order = platform_.OpenForReading("order");
  ASSERT_NE(order, nullptr);
  EXPECT_TRUE(UnchangedSinceOpening(platform_, *order, "order"));
  const FileFacts opened = order->OpenedFacts();
  EXPECT_EQ(opened.kind, FileKind::kRegular);
  EXPECT_EQ(opened.size, 5);
  EXPECT_EQ(opened.links, 1u);

  const int fd = open("order", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "other", 5, 0), 5);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
  ASSERT_EQ(futimens(fd, times), 0);
  close(fd);
  FileFacts now;
  ASSERT_TRUE(order->CurrentFacts(&now));
  EXPECT_EQ(now.size, opened.size);
  EXPECT_EQ(now.index, opened.index);
  EXPECT_NE(now.modified, opened.modified);
  EXPECT_FALSE(UnchangedSinceOpening(platform_, *order, "order"));

  PutFile("order", "first");
  std::unique_ptr<InputFile> again = platform_.OpenForReading("order");
  ASSERT_NE(again, nullptr);
  PutFile("new", "first");
  ASSERT_EQ(rename("new", "order"), 0);
  EXPECT_FALSE(UnchangedSinceOpening(platform_, *again, "order"));
  FileFacts named;
  ASSERT_TRUE(platform_.FactsOfName("order", &named));
  EXPECT_NE(named.index, again->OpenedFacts().index);
  ASSERT_TRUE(platform_.FactsOfName("missing", &named));
  EXPECT_EQ(named.kind, FileKind::kMissing);
}

// The facts of a name itself: a link is a link, not its file.
TEST_F(PosixPlatformTest, UnsharedFactsAreOfTheNameItself) {
  PutFile("file", "x");
  ASSERT_EQ(symlink("file", "link"), 0);
  FileFacts facts;
  EXPECT_EQ(platform_.FactsOfUnsharedFile("link", &facts), FileResult::kDone);
  EXPECT_EQ(facts.kind, FileKind::kLink);
  EXPECT_EQ(platform_.FactsOfUnsharedFile("file", &facts), FileResult::kDone);
  EXPECT_EQ(facts.kind, FileKind::kRegular);
  EXPECT_EQ(platform_.FactsOfUnsharedFile("missing", &facts), FileResult::kMissing);
}

// Why a file cannot be read, as the opening itself found it.
TEST_F(PosixPlatformTest, WhyAnOpeningFailed) {
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  struct Case {
    const char* path;
    ReadFailure why;
  };
  for (const Case& row :
       {Case{"missing.txt", ReadFailure::kMissing}, Case{"missing/x.txt", ReadFailure::kMissing},
        Case{"folder", ReadFailure::kDirectory}, Case{"fifo", ReadFailure::kNotRegular},
        Case{"/dev/null", ReadFailure::kNotRegular}}) {
    SCOPED_TRACE(row.path);
    ReadFailure why = ReadFailure::kOther;
    EXPECT_EQ(platform_.OpenForReading(row.path, &why), nullptr);
    EXPECT_EQ(why, row.why);
  }
}

// A termination request during the replacement waits and then ends the
// process as it would have (SIGTERM: the shell's 143); one after the run
// ends it at once: the signal mask is as it was before the run.
TEST_F(PosixPlatformTest, TerminationAfterTheReplacementEndsTheProcess) {
  PutFile("rabaty.txt", "5,7.5\n");
  PutFile("Zamowienie.txt", "[Poz]\nDanie=1\nPozWDaniu=2\nGrupa=5\n");
  for (bool during : {true, false}) {
    SCOPED_TRACE(during ? "during the deferral" : "after the run");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (during) {
        platform_.DeferTermination();
        raise(SIGTERM);
        platform_.AllowTermination();
      } else {
        char name[] = "rabaty.txt";
        ArgumentVector arguments;
        arguments.count = 2;
        arguments.vector[1] = name;
        arguments.vector[2] = nullptr;
        RunDiscountPass(platform_, arguments);
        raise(SIGTERM);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
  }
  EXPECT_EQ(FileBytes("Zamowienie.txt"),
            "[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nRabat=7.50\r\n#PRZELICZ\r\n");
  EXPECT_EQ(FileBytes("Zamowienie.txt.$$$"), "<missing>");
}

// A current directory longer than PATH_MAX, which no absolute path can name:
// the order file's shown path is the whole directory, and the file
// operations get the names alone, which work at any depth.
TEST_F(PosixPlatformTest, RelativeNamesInALongCurrentDirectory) {
  const std::string part(200, 'k');
  char* start = getcwd(nullptr, 0);  // dir_ with any link in it resolved
  ASSERT_NE(start, nullptr);
  std::string directory = start;
  free(start);
  while (directory.size() <= PATH_MAX) {
    ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
    ASSERT_EQ(chdir(part.c_str()), 0);
    directory += "/" + part;
  }
  PathsInCurrentDirectory paths;
  ASSERT_TRUE(platform_.LocateInCurrentDirectory("Zamowienie.txt", &paths));
  EXPECT_EQ(paths.shown, directory + "/Zamowienie.txt");
  EXPECT_EQ(paths.used, "Zamowienie.txt");

  PutFile(paths.used, "order");
  std::unique_ptr<InputFile> order = platform_.OpenForReading(paths.used);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(ReadAll(*order), "order");
  std::unique_ptr<OutputFile> work =
      OpenWorkFile(platform_, "Zamowienie.$$$", order->OpenedFacts());
  ASSERT_NE(work, nullptr);
  EXPECT_TRUE(work->Write("blocks", 6));
  EXPECT_TRUE(work->Sync());
  EXPECT_TRUE(work->Close());
  order.reset();
  EXPECT_TRUE(platform_.RemoveFile(paths.used));
  EXPECT_EQ(platform_.RenameWithoutReplacing("Zamowienie.$$$", paths.used), FileResult::kDone);
  EXPECT_EQ(FileBytes("Zamowienie.txt"), "blocks");
  EXPECT_EQ(FileBytes("Zamowienie.$$$"), "<missing>");
}

// The file-time clock of 2000-01-01 00:00:00 UTC, as Windows gives it, and the
// POSIX time of that moment.
constexpr int64_t kFileTimeOf2000 = 125911584000000000;
constexpr time_t kPosixTimeOf2000 = 946684800;

// The definitions' last write in the clock of file times, to the tick (100
// ns), as it is now, not as it was at the opening; and the time now in the
// same clock.
TEST_F(PosixPlatformTest, ModifiedIsInTheFileTimeClock) {
  PutFile("rabaty.txt", "5,7.5\r\n");
  std::unique_ptr<InputFile> file = platform_.OpenForReading("rabaty.txt");
  ASSERT_TRUE(file);
  struct timespec times[2] = {{kPosixTimeOf2000, 123456789}, {kPosixTimeOf2000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, "rabaty.txt", times, 0), 0);
  FileFacts facts;
  ASSERT_TRUE(file->CurrentFacts(&facts));
  int64_t ticks = facts.modified;
  // 123456789 ns are 1234567 ticks and 89 ns that the clock does not hold.
  EXPECT_EQ(ticks, kFileTimeOf2000 + 1234567);

  // Written now: its time and the time now are in one clock (the same
  // century, not 369 years apart).
  PutFile("rabaty.txt", "5,10\r\n");
  ASSERT_TRUE(file->CurrentFacts(&facts));
  ticks = facts.modified;
  const int64_t now = platform_.CurrentTime();
  const int64_t hour = 3600 * 1000 * kClockTicksPerMillisecond;
  EXPECT_LT(now - ticks, hour);
  EXPECT_GT(now - ticks, -hour);
}

}  // namespace
}  // namespace rabaty
