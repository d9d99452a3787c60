// A platform over an in-memory directory, for tests of the run sequence: it
// records every operation and message, can be told to fail any of them, and
// can stop the run dead at any numbered step, as a kill or a power cut would.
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
  // Why OpenForReading refuses a path; otherwise kMissing, or kDirectory for
  // one of `directories`.
  std::map<std::string, ReadFailure> read_failures;
  std::map<std::string, size_t> write_capacity;
  std::set<std::string> close_fails;
  std::set<std::string> sync_fails;
  // Files that another opening holds for writing (another run's work file).
  std::set<std::string> held;
  // Other names of a file: a hard link's path to the path of the file it
  // names.
  std::map<std::string, std::string> links;
  std::set<std::string> remove_fails;
  // Renames that fail (kFailed), by their source.
  std::set<std::string> rename_fails;
  // Files that another process holds open: the next so many moves of the
  // file, or looks at it through an unshared opening, are refused (kInUse).
  std::map<std::string, int> in_use;
  // The same for a holder that shares the file's deletion: only the looks
  // through an unshared opening are refused, a move is not.
  std::map<std::string, int> in_use_sharing_delete;
  // Files that change while they are read: each look at the open file
  // (CurrentFacts) reports a change and takes the next contents from the
  // front of the list, until the list is empty.
  std::map<std::string, std::vector<std::string>> changes;
  // Called once, before the call that it is keyed by ("look-name P",
  // "look-unshared P", "rename A B", "look P": the log entry's beginning),
  // to change the folder as another process would at that moment.
  std::map<std::string, std::function<void()>> before_call;
  // Every call that looks at or changes a file is a step, numbered from 1;
  // at step `kill_at_step` the process is gone: that call and every later
  // one changes nothing and fails, and no message is shown.
  int steps = 0;
  int kill_at_step = 0;
  // The step at which the call fails, once, as a failing disk would make it.
  int fail_at_step = 0;

  std::vector<Message> messages;
  // Every operation in order: "open-read P", "open-write P", "sync P",
  // "close P", "release P" (the end of the hold on a work file), "restart P",
  // "discard P", "message T", "look P" (the open file's facts), "look-name
  // P", "look-unshared P", "remove P", "rename A B", "sleep N", "defer" and
  // "allow" (the termination requests); failed ones end in " failed", a
  // changed file in " changed", one held by another process in " in use".
  std::vector<std::string> log;
  int open_files = 0;
  // The paths of open, look, remove and rename as the run gave them.
  std::vector<std::string> paths_given;
  std::set<std::string> held_by_us;

  std::string Absolute(const std::string& path) const {
    if (path.find('\\') != std::string::npos || path.find('/') != std::string::npos) return path;
    return current_directory + "\\" + path;
  }

  // Counts one step; false when it is to fail (killed, or the failing step).
  bool Step(const std::string& call = "") {
    ++steps;
    if (auto hook = before_call.find(call); hook != before_call.end()) {
      std::function<void()> change = std::move(hook->second);
      before_call.erase(hook);
      change();
    }
    if (kill_at_step != 0 && steps >= kill_at_step) return false;
    return steps != fail_at_step;
  }
  bool Killed() const { return kill_at_step != 0 && steps >= kill_at_step; }

  // The facts of the file `absolute` as it is now.
  FileFacts FactsOf(const std::string& absolute);
  // A file's identity, which follows it through renames.
  uint64_t IdentityOf(const std::string& absolute);
  // Marks the file `absolute` written now: a new modification time.
  void Touch(const std::string& absolute) { modified[absolute] = ++clock_; }
  // Puts `contents` under `absolute` as a new file moved in (a new identity).
  void MoveIn(const std::string& absolute, const std::string& contents) {
    files[absolute] = contents;
    identities_[absolute] = ++next_identity_;
    Touch(absolute);
  }

  void ShowMessageBox(const char* text, const char* caption) override {
    if (Killed()) return;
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

  std::unique_ptr<InputFile> OpenForReading(const std::string& path, ReadFailure* why) override;
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& path) override;
  bool FactsOfName(const std::string& path, FileFacts* facts) override;
  FileResult FactsOfUnsharedFile(const std::string& path, FileFacts* facts) override;
  bool RemoveFile(const std::string& path) override;
  FileResult RenameWithoutReplacing(const std::string& from, const std::string& to) override;
  void DeferTermination() override { log.push_back("defer"); }
  void AllowTermination() override { log.push_back("allow"); }

  // The clock, in file-time ticks: SleepFor moves it on. The files' last
  // writes by absolute path; a file not listed was written long ago, and a
  // change made by the fake itself (Touch) counts as written long ago too.
  int64_t now = kJanuary2026;
  std::map<std::string, int64_t> modified;
  // What happens in the world while the run waits: the function of the
  // n-th SleepFor, when there is one, runs at the wait's start.
  std::vector<std::function<void()>> during_sleeps;
  int sleeps = 0;
  // Logs "sleep N" (milliseconds).
  void SleepFor(int32_t milliseconds) override;
  int64_t CurrentTime() override { return now; }
  // Writes `contents` as a file whose last write is now.
  void WriteNow(const std::string& path, const std::string& contents) {
    files[Absolute(path)] = contents;
    modified[Absolute(path)] = now;
  }
  static constexpr int64_t kJanuary2026 = 134116992000000000;

 private:
  std::map<std::string, uint64_t> identities_;
  uint64_t next_identity_ = 0;
  int64_t clock_ = 0;
};

}  // namespace rabaty

#endif  // RABATY_TESTS_SUPPORT_FAKE_PLATFORM_H_
