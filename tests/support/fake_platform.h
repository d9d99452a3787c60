// A platform over an in-memory directory, for tests of the run sequence: it
// records every operation and message, and can be told to fail any of them.
#ifndef RABATY_TESTS_SUPPORT_FAKE_PLATFORM_H_
#define RABATY_TESTS_SUPPORT_FAKE_PLATFORM_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/memory_streams.h"

namespace rabaty {

class FakePlatform : public Platform {
 public:
  struct Message {
    std::string text;
    std::string caption;
    bool operator==(const Message&) const = default;
  };

  // The directory, as its absolute paths map to contents.
  std::map<std::string, std::string> files;
  std::set<std::string> directories;
  std::string current_directory = "C:\\kasa";
  bool current_directory_fails = false;
  // Failures to inject, by absolute path.
  std::map<std::string, size_t> read_fails_after;
  // What WhyNotReadable says of a path; otherwise kMissing, or kDirectory for
  // one of `directories`.
  std::map<std::string, ReadFailure> read_failures;
  std::map<std::string, size_t> write_capacity;
  std::set<std::string> close_fails;
  std::set<std::string> sync_fails;
  // Files that another opening holds for writing (another run's work file).
  std::set<std::string> held;
  // Other names of a file: a hard or symbolic link's path to the path of the
  // file it names.
  std::map<std::string, std::string> links;
  std::set<std::string> remove_fails;
  // Files that change while they are read: each UnchangedSinceOpening of the
  // path reports a change and takes the next contents from the front of the
  // list, until the list is empty.
  std::map<std::string, std::vector<std::string>> changes;

  std::vector<Message> messages;
  // Every operation in order: "open-read P", "open-write P", "sync P",
  // "close P", "release P" (the end of the hold on a work file), "restart P", "discard P",
  // "message T", "unchanged P" (UnchangedSinceOpening), "remove P",
  // "rename A B", "defer" and "allow" (the termination requests); failed
  // ones end in " failed", a changed file in " changed".
  std::vector<std::string> log;
  int open_files = 0;
  // The paths of open, remove and rename as the run gave them.
  std::vector<std::string> paths_given;
  std::set<std::string> held_by_us;

  std::string Absolute(const std::string& path) const {
    if (path.find('\\') != std::string::npos || path.find('/') != std::string::npos) return path;
    return current_directory + "\\" + path;
  }

  ReadFailure WhyNotReadable(const std::string& path) override {
    const std::string absolute = Absolute(path);
    if (auto failure = read_failures.find(absolute); failure != read_failures.end()) {
      return failure->second;
    }
    return directories.count(absolute) ? ReadFailure::kDirectory : ReadFailure::kMissing;
  }

  void ShowMessageBox(const char* text, const char* caption) override {
    messages.push_back({text, caption});
    log.push_back(std::string("message ") + text +
                  (open_files || !held_by_us.empty() ? " while a file is open" : ""));
  }

  // Whether the file operations get the order file's bare name.
  bool relative_names = false;
  bool LocateInCurrentDirectory(const char* name, PathsInCurrentDirectory* paths) override {
    paths->shown = (current_directory_fails ? "" : current_directory) + "\\" + name;
    paths->used = relative_names ? name : paths->shown;
    return !current_directory_fails;
  }

  std::unique_ptr<InputFile> OpenForReading(const std::string& path) override;
  bool UnchangedSinceOpening(const InputFile& file, const std::string& path) override;
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& path,
                                             const InputFile& open_file) override;
  bool RemoveFile(const std::string& path) override;
  bool RenameWithoutReplacing(const std::string& from, const std::string& to) override;
  void DeferTermination() override { log.push_back("defer"); }
  void AllowTermination() override { log.push_back("allow"); }

  // The clock, in file-time ticks: SleepFor moves it on. The files' last
  // writes by absolute path; a file not listed was written long ago.
  int64_t now = kJanuary2026;
  std::map<std::string, int64_t> modified;
  std::set<std::string> modification_time_fails;
  // What happens in the world while the run waits: the function of the
  // n-th SleepFor, when there is one, runs at the wait's start.
  std::vector<std::function<void()>> during_sleeps;
  int sleeps = 0;
  // Logs "sleep N" (milliseconds).
  void SleepFor(int32_t milliseconds) override;
  int64_t CurrentTime() override { return now; }
  bool ModificationTime(const InputFile& file, int64_t* ticks) override;
  // Writes `contents` as a file whose last write is now.
  void WriteNow(const std::string& path, const std::string& contents) {
    files[Absolute(path)] = contents;
    modified[Absolute(path)] = now;
  }
  static constexpr int64_t kJanuary2026 = 134116992000000000;
};

}  // namespace rabaty

#endif  // RABATY_TESTS_SUPPORT_FAKE_PLATFORM_H_
