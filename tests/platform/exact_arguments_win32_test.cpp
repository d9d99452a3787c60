// The exact texts of the arguments, which the entries hand the platform: an
// argument whose name the ANSI code page cannot spell (a numero sign, a
// subscript digit) is opened by its exact name under its ANSI text, not by
// the look-alike or the "?" that the ANSI text names.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_win32.h"
#include "support/memory_streams.h"

namespace rabaty {
namespace {

void PutFile(const std::wstring& name, const std::string& bytes) {
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(handle);
}

// What the platform reads under `path`, or "<none>".
std::string ReadThrough(Platform& platform, const std::string& path) {
  std::unique_ptr<InputFile> file = platform.OpenForReading(path);
  return file ? ReadAll(*file) : "<none>";
}

class ExactArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    dir_ = std::wstring(temp) + L"rabaty-exact-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir_.c_str(), nullptr);
    wchar_t current[MAX_PATH + 1];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH + 1, current), 0u);
    saved_directory_ = current;
    ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
  }

  void TearDown() override {
    SystemPlatform(ExactArguments());  // the other tests' platform: no arguments
    SetCurrentDirectoryW(saved_directory_.c_str());
    for (const std::wstring& name : made_) DeleteFileW((dir_ + L"\\" + name).c_str());
    RemoveDirectoryW(dir_.c_str());
  }

  void Put(const std::wstring& name, const std::string& bytes) {
    PutFile(dir_ + L"\\" + name, bytes);
    made_.push_back(name);
  }

  std::wstring dir_;
  std::wstring saved_directory_;
  std::vector<std::wstring> made_;
};

// No code page that Windows uses for its ANSI calls spells both the numero
// sign and the subscript one.
TEST_F(ExactArgumentsTest, ArgumentOutsideTheCodePageIsOpenedByItsExactName) {
  for (const std::wstring& exact : {std::wstring(L"rabaty \u2116"
                                                 L"2.txt"),
                                    std::wstring(L"rabaty\u2081.txt")}) {
    const std::string ansi = AnsiArgumentText(exact);
    ASSERT_FALSE(ansi.empty());
    Put(exact, "5,10\r\n");
    // The look-alike that the ANSI text names, where it is a name at all.
    const std::wstring look_alike(ansi.begin(), ansi.end());
    if (ansi.find('?') == std::string::npos) Put(look_alike, "5,7.5\r\n");

    EXPECT_NE(ReadThrough(SystemPlatform(ExactArguments()), ansi), "5,10\r\n") << ansi;
    ExactArguments arguments;
    arguments.Add(ansi, exact);
    EXPECT_EQ(ReadThrough(SystemPlatform(arguments), ansi), "5,10\r\n") << ansi;
  }
}

// A text that the code page spells exactly is left to the ANSI calls, and
// another path is never taken for an argument.
TEST_F(ExactArgumentsTest, OnlyArgumentsThatLostCharactersAreNoted) {
  ExactArguments arguments;
  arguments.Add("rabaty.txt", L"rabaty.txt");
  arguments.Add("a?.txt", L"a\u2116.txt");
  arguments.Add("a?.txt", L"a\u2081.txt");
  std::wstring exact;
  EXPECT_FALSE(arguments.Find("rabaty.txt", &exact));
  EXPECT_FALSE(arguments.Find("b?.txt", &exact));
  // Two arguments of one ANSI text: the first one's exact text.
  ASSERT_TRUE(arguments.Find("a?.txt", &exact));
  EXPECT_EQ(exact, L"a\u2116.txt");
}

}  // namespace
}  // namespace rabaty
