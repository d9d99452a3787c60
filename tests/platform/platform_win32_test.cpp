// The Windows platform file against the real file system (under Wine in CI):
// sharing, "w"-mode semantics, delete and rename that refuse directories and
// existing targets, and paths beyond MAX_PATH.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/file_policy.h"
#include "platform/platform.h"
#include "support/memory_streams.h"

namespace rabaty {
namespace {

std::wstring Widen(const std::string& text) {
  std::wstring wide;
  for (char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

// The test's own file access, through the wide calls with \\?\ so that it
// works at any length and does not share code with what it checks.
std::wstring Extended(const std::string& absolute_path) {
  return L"\\\\?\\" + Widen(absolute_path);
}

void PutFile(const std::string& path, const std::string& bytes) {
  HANDLE handle = CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
  CloseHandle(handle);
}

// The file's bytes, or "<missing>" when there is no file of that name.
std::string FileBytes(const std::string& path) {
  // Any sharing: a work file that the platform still holds is read too.
  HANDLE handle = CreateFileW(Extended(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[512];
  DWORD got = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  CloseHandle(handle);
  return bytes;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Extended(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void MakeDirectory(const std::string& path) {
  ASSERT_TRUE(CreateDirectoryW(Extended(path).c_str(), nullptr)) << path;
}

void RemoveTree(const std::wstring& extended) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((extended + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = extended + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(extended.c_str());
}

constexpr DWORD kAnySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Win32PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof temp, temp);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, sizeof temp);
    std::string base(temp, length);
    if (base.back() != '\\') base += '\\';
    dir_ = base + "rabaty-test-" + std::to_string(GetCurrentProcessId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    RemoveTree(Extended(dir_));
    MakeDirectory(dir_);
    char current[MAX_PATH + 1];
    ASSERT_GT(GetCurrentDirectoryA(sizeof current, current), 0u);
    saved_directory_ = current;
  }

  void TearDown() override {
    reading_.reset();
    SetCurrentDirectoryA(saved_directory_.c_str());
    RemoveTree(Extended(dir_));
  }

  // A directory below dir_ whose absolute path is exactly `length`
  // characters, made of nested parts short enough for any file system.
  std::string MakeDirectoryOfLength(size_t length) {
    std::string path = dir_;
    while (path.size() < length) {
      const size_t room = length - path.size() - 1;  // less the separator
      // Never leave a remainder too short for a part of its own.
      size_t part = room > 100 ? 80 : room;
      if (room > 80 && room <= 100) part = room - 20;
      path += "\\" + std::string(part, 'k');
      if (!IsDirectory(path)) MakeDirectory(path);
    }
    return path;
  }

  // An open file for the work file to be told apart from.
  InputFile& Reading() {
    if (!reading_) {
      PutFile(dir_ + "\\read.txt", "read");
      reading_ = platform_.OpenForReading(dir_ + "\\read.txt");
    }
    return *reading_;
  }

  Platform& platform_ = SystemPlatform();
  std::unique_ptr<InputFile> reading_;
  std::string dir_;
  std::string saved_directory_;
};

// The caption's path and the file operations' path come from one call: the
// full path where its ANSI text names the file, the name alone where the
// code page lacks part of the directory's name (the ANSI text would name
// another folder or none).
TEST_F(Win32PlatformTest, OrderFileInCurrentDirectory) {
  ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
  PathsInCurrentDirectory plain;
  ASSERT_TRUE(platform_.LocateInCurrentDirectory("Zamowienie.txt", &plain));
  EXPECT_EQ(plain.shown, dir_ + "\\Zamowienie.txt");
  EXPECT_EQ(plain.used, plain.shown);

  const wchar_t subscript_one = L'\u2081';
  BOOL lacks = FALSE;
  char ansi[8];
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &subscript_one, 1, ansi, sizeof ansi, nullptr,
                      &lacks);
  if (!lacks) GTEST_SKIP() << "the ANSI code page spells U+2081";
  const std::wstring folder = Extended(dir_) + L"\\k" + subscript_one;
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str() + 4));  // past the \\?\ prefix
  PathsInCurrentDirectory lacking;
  ASSERT_TRUE(platform_.LocateInCurrentDirectory("Zamowienie.txt", &lacking));
  EXPECT_EQ(lacking.shown.substr(0, dir_.size() + 2), dir_ + "\\k");
  EXPECT_TRUE(lacking.shown.ends_with("\\Zamowienie.txt")) << lacking.shown;
  EXPECT_EQ(lacking.used, "Zamowienie.txt");
}

TEST_F(Win32PlatformTest, ReadsExactBytesAndRefusesWhatIsNoFile) {
  // The platform delivers raw bytes: CR LF, 0x1A and NUL are the text
  // reader's business.
  const std::string bytes("a\r\nb\x1a\r\0c\r\n", 10);
  PutFile(dir_ + "\\in.txt", bytes);
  std::unique_ptr<InputFile> file = platform_.OpenForReading(dir_ + "\\in.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadAll(*file), bytes);
  char buffer[4];
  size_t count = 99;
  EXPECT_EQ(file->Read(buffer, sizeof buffer, &count), ReadOutcome::kEnd);
  EXPECT_EQ(count, 0u);

  EXPECT_EQ(platform_.OpenForReading(dir_ + "\\missing.txt"), nullptr);
  MakeDirectory(dir_ + "\\folder");
  EXPECT_EQ(platform_.OpenForReading(dir_ + "\\folder"), nullptr);
  // A device would read as an empty file, or block.
  EXPECT_EQ(platform_.OpenForReading("NUL"), nullptr);
  EXPECT_EQ(platform_.OpenForReading("CONIN$"), nullptr);
}

TEST_F(Win32PlatformTest, OtherProcessesMayReadAndWriteMeanwhile) {
  const std::string path = dir_ + "\\shared.txt";
  PutFile(path, "old");
  // Another writer holds the file open, sharing read and write, as the
  // point-of-sale system may.
  HANDLE other =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_NE(platform_.OpenForReading(path), nullptr);
  // Not as the work file, though, which must not be written by two.
  EXPECT_EQ(OpenWorkFile(platform_, path, Reading().OpenedFacts()), nullptr);
  EXPECT_EQ(FileBytes(path), "old");
  CloseHandle(other);
}

// The work file is held from its opening until it is destroyed, Close
// included: no other opening gets it for writing, while it may be read and
// renamed by name.
TEST_F(Win32PlatformTest, WorkFileIsHeldUntilDestroyed) {
  const std::string path = dir_ + "\\Zamowienie.$$$";
  std::unique_ptr<OutputFile> output = OpenWorkFile(platform_, path, Reading().OpenedFacts());
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(output->Write("blocks", 6));
  EXPECT_TRUE(output->Sync());
  EXPECT_TRUE(output->Close());
  EXPECT_EQ(OpenWorkFile(platform_, path, Reading().OpenedFacts()), nullptr);
  HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, kAnySharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_EQ(FileBytes(path), "blocks");
  EXPECT_EQ(platform_.RenameWithoutReplacing(path, dir_ + "\\Zamowienie.txt"), FileResult::kDone);
  output.reset();
  EXPECT_EQ(FileBytes(dir_ + "\\Zamowienie.txt"), "blocks");
  EXPECT_NE(OpenWorkFile(platform_, path, Reading().OpenedFacts()), nullptr);
}

// Emptying the order file under another name would lose the order.
TEST_F(Win32PlatformTest, WorkFileThatIsTheOpenFileIsRefused) {
  const std::string order = dir_ + "\\Zamowienie.txt";
  const std::string work = dir_ + "\\Zamowienie.$$$";
  PutFile(order, "order");
  ASSERT_TRUE(CreateHardLinkA(work.c_str(), order.c_str(), nullptr));
  std::unique_ptr<InputFile> input = platform_.OpenForReading(order);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(OpenWorkFile(platform_, work, input->OpenedFacts()), nullptr);
  EXPECT_EQ(FileBytes(order), "order");
  // Beside another open file as well: a file with a second link is never a
  // work file of our own.
  EXPECT_EQ(OpenWorkFile(platform_, work, Reading().OpenedFacts()), nullptr);
  EXPECT_EQ(FileBytes(order), "order");
}

TEST_F(Win32PlatformTest, WritingCreatesOrEmpties) {
  const std::string path = dir_ + "\\Zamowienie.$$$";
  {
    std::unique_ptr<OutputFile> output = OpenWorkFile(platform_, path, Reading().OpenedFacts());
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->Write("new\n", 4));
    EXPECT_TRUE(output->Close());
  }
  EXPECT_EQ(FileBytes(path), "new\n");  // no LF -> CR LF here: bytes as given

  PutFile(path, "a much longer leftover of an earlier run");
  {
    std::unique_ptr<OutputFile> output = OpenWorkFile(platform_, path, Reading().OpenedFacts());
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->Write("ab", 2));
  }  // closed by the destructor
  EXPECT_EQ(FileBytes(path), "ab");

  // Emptied even when nothing is written.
  ASSERT_NE(OpenWorkFile(platform_, path, Reading().OpenedFacts()), nullptr);
  EXPECT_EQ(FileBytes(path), "");

  MakeDirectory(dir_ + "\\folder");
  EXPECT_EQ(OpenWorkFile(platform_, dir_ + "\\folder", Reading().OpenedFacts()), nullptr);
  EXPECT_TRUE(IsDirectory(dir_ + "\\folder"));
}

TEST_F(Win32PlatformTest, RemoveDeletesFilesOnly) {
  PutFile(dir_ + "\\Zamowienie.txt", "x");
  EXPECT_TRUE(platform_.RemoveFile(dir_ + "\\Zamowienie.txt"));
  EXPECT_EQ(FileBytes(dir_ + "\\Zamowienie.txt"), "<missing>");
  EXPECT_FALSE(platform_.RemoveFile(dir_ + "\\Zamowienie.txt"));

  MakeDirectory(dir_ + "\\folder");
  EXPECT_FALSE(platform_.RemoveFile(dir_ + "\\folder"));
  EXPECT_TRUE(IsDirectory(dir_ + "\\folder"));
}

TEST_F(Win32PlatformTest, RenameNeverReplaces) {
  const std::string from = dir_ + "\\Zamowienie.$$$";
  const std::string to = dir_ + "\\Zamowienie.txt";
  PutFile(from, "blocks");
  PutFile(to, "order");
  EXPECT_NE(platform_.RenameWithoutReplacing(from, to), FileResult::kDone);
  EXPECT_EQ(FileBytes(from), "blocks");
  EXPECT_EQ(FileBytes(to), "order");

  MakeDirectory(dir_ + "\\folder");
  EXPECT_NE(platform_.RenameWithoutReplacing(from, dir_ + "\\folder"), FileResult::kDone);
  EXPECT_EQ(FileBytes(from), "blocks");

  ASSERT_TRUE(DeleteFileA(to.c_str()));
  EXPECT_EQ(platform_.RenameWithoutReplacing(from, to), FileResult::kDone);
  EXPECT_EQ(FileBytes(from), "<missing>");
  EXPECT_EQ(FileBytes(to), "blocks");
}

// What another process's opening of the order does to its taking: without
// delete sharing the move is refused as in use; with it the move works, but
// the look through an opening that shares nothing is refused. Either way
// nothing changes until the holder lets go.
TEST_F(Win32PlatformTest, AHeldFileIsInUseForItsTaking) {
  const std::string order = dir_ + "\\Zamowienie.txt";
  const std::string aside = dir_ + "\\Zamowienie.txt.$$$";
  PutFile(order, "order");
  FileFacts facts;
  HANDLE reader = CreateFileA(order.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform_.RenameWithoutReplacing(order, aside), FileResult::kInUse);
  EXPECT_EQ(platform_.FactsOfUnsharedFile(order, &facts), FileResult::kInUse);
  CloseHandle(reader);
  EXPECT_EQ(FileBytes(order), "order");

  reader = CreateFileA(order.c_str(), GENERIC_READ, kAnySharing, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform_.RenameWithoutReplacing(order, aside), FileResult::kDone);
  EXPECT_EQ(platform_.FactsOfUnsharedFile(aside, &facts), FileResult::kInUse);
  CloseHandle(reader);
  ASSERT_EQ(platform_.FactsOfUnsharedFile(aside, &facts), FileResult::kDone);
  EXPECT_EQ(facts.kind, FileKind::kRegular);
  EXPECT_EQ(facts.size, 5);
  EXPECT_EQ(platform_.FactsOfUnsharedFile(order, &facts), FileResult::kMissing);
  EXPECT_EQ(platform_.RenameWithoutReplacing(order, aside), FileResult::kMissing);
  PutFile(order, "new");
  EXPECT_EQ(platform_.RenameWithoutReplacing(aside, order), FileResult::kExists);
}

// The facts that tell a changed file: a rewrite of the same size shows in
// the modification time alone, a file moved in in its identity.
TEST_F(Win32PlatformTest, FactsTellASameSizeRewriteAndAFileMovedIn) {
  const std::string path = dir_ + "\\Zamowienie.txt";
  PutFile(path, "first");
  std::unique_ptr<InputFile> order = platform_.OpenForReading(path);
  ASSERT_NE(order, nullptr);
  EXPECT_TRUE(UnchangedSinceOpening(platform_, *order, path));
  HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, kAnySharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writer, "other", 5, &written, nullptr));
  // Ten seconds after its last write, in 100-nanosecond ticks.
  FILETIME later;
  ASSERT_TRUE(GetFileTime(writer, nullptr, nullptr, &later));
  ULARGE_INTEGER ticks;
  ticks.LowPart = later.dwLowDateTime;
  ticks.HighPart = later.dwHighDateTime;
  ticks.QuadPart += 100000000;
  later.dwLowDateTime = ticks.LowPart;
  later.dwHighDateTime = ticks.HighPart;
  ASSERT_TRUE(SetFileTime(writer, nullptr, nullptr, &later));
  CloseHandle(writer);
  FileFacts now;
  ASSERT_TRUE(order->CurrentFacts(&now));
  EXPECT_EQ(now.size, order->OpenedFacts().size);
  EXPECT_EQ(now.index, order->OpenedFacts().index);
  EXPECT_NE(now.modified, order->OpenedFacts().modified);
  EXPECT_FALSE(UnchangedSinceOpening(platform_, *order, path));
  // A file moved in under the name meanwhile cannot be: the file is open
  // without delete sharing, which the replacement of its name needs.
  PutFile(dir_ + "\\new.txt", "other");
  EXPECT_FALSE(MoveFileExA((dir_ + "\\new.txt").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  order.reset();
  ASSERT_TRUE(MoveFileExA((dir_ + "\\new.txt").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  FileFacts named;
  ASSERT_TRUE(platform_.FactsOfName(path, &named));
  EXPECT_NE(named.index, now.index);
}

// A symbolic link as the work file: opened itself (the reparse point), never
// the file it names, which is neither emptied nor written; its facts say
// that it is a link. Skipped where no link can be made (Wine 8).
TEST_F(Win32PlatformTest, ALinkAsTheWorkFileIsRefused) {
  using CreateLink = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
  const auto create_link = reinterpret_cast<CreateLink>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateSymbolicLinkW")));
  const std::string target = dir_ + "\\definitions.txt";
  const std::string work = dir_ + "\\Zamowienie.$$$";
  PutFile(target, "5,7.5");
  // Wine's call reports success without making a link: the link is looked
  // for.
  if (create_link == nullptr || !create_link(Extended(work).c_str(), L"definitions.txt", 0) ||
      GetFileAttributesW(Extended(work).c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "no symbolic link can be made here";
  }
  FileFacts facts;
  ASSERT_EQ(platform_.FactsOfUnsharedFile(work, &facts), FileResult::kDone);
  EXPECT_EQ(facts.kind, FileKind::kLink);
  std::unique_ptr<OutputFile> opened = platform_.OpenForWriting(work);
  if (opened) {
    ASSERT_TRUE(opened->Facts(&facts));
    EXPECT_EQ(facts.kind, FileKind::kLink);
  }
  opened.reset();
  EXPECT_EQ(OpenWorkFile(platform_, work, Reading().OpenedFacts()), nullptr);
  EXPECT_EQ(FileBytes(target), "5,7.5");
}

// The flags and share modes that the platform file hands CreateFile, seen
// through the test program's own import table, whose entries for
// CreateFileA and CreateFileW are pointed at recorders that pass the call
// on: where no link can be made (Wine), what keeps a link from being
// followed is checked in the call itself.
struct CreateFileCall {
  DWORD access;
  DWORD share;
  DWORD flags;
};
std::vector<CreateFileCall> create_file_calls;
decltype(&CreateFileA) real_create_file_a = nullptr;
decltype(&CreateFileW) real_create_file_w = nullptr;

HANDLE WINAPI RecordCreateFileA(LPCSTR name, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE templ) {
  create_file_calls.push_back({access, share, flags});
  return real_create_file_a(name, access, share, security, disposition, flags, templ);
}
HANDLE WINAPI RecordCreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE templ) {
  create_file_calls.push_back({access, share, flags});
  return real_create_file_w(name, access, share, security, disposition, flags, templ);
}

// Points the import entry of kernel32's `name` at `replacement`; returns the
// function it pointed at, or null when there is no such entry.
void* PatchImport(const char* name, void* replacement) {
  auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       module->Name != 0; ++module) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + module->Name), "kernel32.dll") != 0)
      continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
    auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++entries) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* import =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (lstrcmpA(reinterpret_cast<const char*>(import->Name), name) != 0) continue;
      DWORD protection = 0;
      VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, PAGE_READWRITE,
                     &protection);
      void* before = reinterpret_cast<void*>(entries->u1.Function);
      entries->u1.Function = reinterpret_cast<decltype(entries->u1.Function)>(replacement);
      VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, protection, &protection);
      return before;
    }
  }
  return nullptr;
}

TEST_F(Win32PlatformTest, LinksAreNeverFollowedWhereTheFileIsWrittenOrTaken) {
  real_create_file_a = reinterpret_cast<decltype(&CreateFileA)>(
      PatchImport("CreateFileA", reinterpret_cast<void*>(&RecordCreateFileA)));
  real_create_file_w = reinterpret_cast<decltype(&CreateFileW)>(
      PatchImport("CreateFileW", reinterpret_cast<void*>(&RecordCreateFileW)));
  ASSERT_NE(real_create_file_a, nullptr);
  ASSERT_NE(real_create_file_w, nullptr);
  const std::string work = dir_ + "\\Zamowienie.$$$";
  const std::string aside = dir_ + "\\Zamowienie.txt.$$$";
  MakeDirectory(dir_ + "\\" + std::string(200, 'k'));
  const std::string long_aside = dir_ + "\\" + std::string(200, 'k') + "\\" + std::string(100, 'm');
  PutFile(aside, "order");
  PutFile(long_aside, "order");
  struct Case {
    const char* what;
    std::function<void()> call;
    DWORD share;
  };
  FileFacts facts;
  const std::vector<Case> cases = {
      {"the work file's opening", [&] { platform_.OpenForWriting(work); },
       FILE_SHARE_READ | FILE_SHARE_DELETE},
      {"the look at the order moved aside", [&] { platform_.FactsOfUnsharedFile(aside, &facts); },
       0},
      {"the same through the wide call", [&] { platform_.FactsOfUnsharedFile(long_aside, &facts); },
       0},
      {"a deletion", [&] { platform_.RemoveFile(aside); }, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    create_file_calls.clear();
    row.call();
    ASSERT_EQ(create_file_calls.size(), 1u);
    EXPECT_NE(create_file_calls[0].flags & FILE_FLAG_OPEN_REPARSE_POINT, 0u);
    EXPECT_EQ(create_file_calls[0].share, row.share);
  }
  PatchImport("CreateFileA", reinterpret_cast<void*>(real_create_file_a));
  PatchImport("CreateFileW", reinterpret_cast<void*>(real_create_file_w));
}

// At a drive's root the current directory ends with a backslash, and the
// order file's path gets two in a row; Windows merges them.
TEST_F(Win32PlatformTest, DoubledSeparatorIsOneDirectoryLevel) {
  const std::string doubled = dir_ + "\\\\Zamowienie.txt";
  PutFile(dir_ + "\\Zamowienie.txt", "order");
  EXPECT_NE(platform_.OpenForReading(doubled), nullptr);
  PutFile(dir_ + "\\Zamowienie.$$$", "blocks");
  EXPECT_TRUE(platform_.RemoveFile(doubled));
  EXPECT_EQ(platform_.RenameWithoutReplacing(dir_ + "\\Zamowienie.$$$", doubled),
            FileResult::kDone);
  EXPECT_EQ(FileBytes(dir_ + "\\Zamowienie.txt"), "blocks");
}

// Every operation on paths of 260 to 400 characters, where the plain ANSI
// calls refuse; and just below, where they still work.
TEST_F(Win32PlatformTest, PathsLongerThanMaxPath) {
  // What the plain ANSI call does with directory + "\Zamowienie.txt". At 260
  // characters, one past the documented limit, Wine still takes it; the
  // platform already switches to the wide calls there.
  enum class Plain { kWorks, kFails, kEither };
  struct Row {
    size_t directory_length;
    Plain plain;
  };
  const Row rows[] = {{240, Plain::kWorks}, {244, Plain::kWorks}, {245, Plain::kEither},
                      {246, Plain::kFails}, {300, Plain::kFails}, {385, Plain::kFails}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.directory_length);
    const std::string directory = MakeDirectoryOfLength(row.directory_length);
    ASSERT_EQ(directory.size(), row.directory_length);
    const std::string order = directory + "\\Zamowienie.txt";
    const std::string work = directory + "\\Zamowienie.$$$";
    PutFile(order, "order\r\n");

    // The rows are only worth something where the plain call fails.
    HANDLE plain = CreateFileA(order.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (row.plain != Plain::kEither) {
      EXPECT_EQ(plain != INVALID_HANDLE_VALUE, row.plain == Plain::kWorks);
    }
    if (plain != INVALID_HANDLE_VALUE) CloseHandle(plain);

    std::unique_ptr<InputFile> input = platform_.OpenForReading(order);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(ReadAll(*input), "order\r\n");
    input.reset();

    std::unique_ptr<OutputFile> output = OpenWorkFile(platform_, work, Reading().OpenedFacts());
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->Write("blocks", 6));
    EXPECT_TRUE(output->Close());
    EXPECT_NE(platform_.RenameWithoutReplacing(work, order), FileResult::kDone);
    EXPECT_TRUE(platform_.RemoveFile(order));
    EXPECT_EQ(platform_.RenameWithoutReplacing(work, order), FileResult::kDone);
    EXPECT_EQ(FileBytes(order), "blocks");
    EXPECT_EQ(FileBytes(work), "<missing>");
    output.reset();  // a held file would go only with its last handle
    EXPECT_TRUE(platform_.RemoveFile(order));
    EXPECT_EQ(FileBytes(order), "<missing>");
  }
}

// The run's own case: a current directory that fits, with the order file's
// full path past 259 characters and the work file named relative to it.
TEST_F(Win32PlatformTest, RelativeWorkFileInLongCurrentDirectory) {
  const std::string directory = MakeDirectoryOfLength(250);
  ASSERT_TRUE(SetCurrentDirectoryA(directory.c_str()));
  PathsInCurrentDirectory paths;
  ASSERT_TRUE(platform_.LocateInCurrentDirectory("Zamowienie.txt", &paths));
  const std::string order = directory + "\\Zamowienie.txt";
  EXPECT_EQ(paths.shown, order);
  EXPECT_EQ(paths.used, order);
  ASSERT_EQ(order.size(), 265u);
  PutFile(order, "order");
  std::unique_ptr<OutputFile> output =
      OpenWorkFile(platform_, "Zamowienie.$$$", Reading().OpenedFacts());
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(output->Write("blocks", 6));
  EXPECT_TRUE(output->Close());
  EXPECT_EQ(FileBytes(directory + "\\Zamowienie.$$$"), "blocks");

  EXPECT_NE(platform_.OpenForReading(order), nullptr);
  EXPECT_TRUE(platform_.RemoveFile(order));
  EXPECT_EQ(platform_.RenameWithoutReplacing("Zamowienie.$$$", order), FileResult::kDone);
  EXPECT_EQ(FileBytes(order), "blocks");
  EXPECT_EQ(FileBytes(directory + "\\Zamowienie.$$$"), "<missing>");
}

TEST_F(Win32PlatformTest, CurrentDirectoryInFull) {
  const std::string directory = MakeDirectoryOfLength(257);
  ASSERT_TRUE(SetCurrentDirectoryA(directory.c_str()));
  PathsInCurrentDirectory paths;
  ASSERT_TRUE(platform_.LocateInCurrentDirectory("Zamowienie.txt", &paths));
  EXPECT_EQ(paths.shown, directory + "\\Zamowienie.txt");
}

// The file-time clock of 2000-01-01 00:00:00 UTC.
constexpr int64_t kFileTimeOf2000 = 125911584000000000;

// The last write as it is now, not as at the opening, and the time now in
// the same clock.
TEST_F(Win32PlatformTest, ModifiedIsTheLastWriteTime) {
  const std::string path = dir_ + "\\rabaty.txt";
  PutFile(path, "5,7.5\r\n");
  std::unique_ptr<InputFile> file = platform_.OpenForReading(path);
  ASSERT_TRUE(file);
  HANDLE handle = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  const uint64_t set = kFileTimeOf2000 + 1234567;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(set);
  time.dwHighDateTime = static_cast<DWORD>(set >> 32);
  ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &time));
  CloseHandle(handle);
  FileFacts facts;
  ASSERT_TRUE(file->CurrentFacts(&facts));
  int64_t ticks = facts.modified;
  EXPECT_EQ(ticks, kFileTimeOf2000 + 1234567);

  // Written now, through an opening beside the platform's.
  handle = CreateFileA(path.c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(handle, "5,10", 4, &written, nullptr));
  CloseHandle(handle);
  ASSERT_TRUE(file->CurrentFacts(&facts));
  ticks = facts.modified;
  const int64_t now = platform_.CurrentTime();
  const int64_t hour = int64_t{3600} * 1000 * kClockTicksPerMillisecond;
  EXPECT_LT(now - ticks, hour);
  EXPECT_GT(now - ticks, -hour);
}

}  // namespace
}  // namespace rabaty
