/*
 * A scripted file system for the unit tests: each operation first asks `Step` whether it may go
 * ahead, records the absolute path it was given, and appends its outcome to `log`. Files are
 * strings in `files` and carry an identity number that follows them across renames. The identity
 * is dropped when a file is removed. Open handles keep `open_files` counted.
 * `FakeInputFile::CurrentFacts` uses that identity to find a file wherever it has since been
 * renamed, and queued `changes` let a test swap in new contents at the moment the checker looks
 * again.
 */
#include "support/fake_platform.h"

#include <utility>

namespace rabaty {

namespace {

class FakeInputFile : public InputFile {
 public:
  // `opened_` is taken when the file is opened, so it keeps the original index even if the name
  // later points at another file. Reads come from a `MemorySource` in pieces of 7 bytes that fails
  // once `fail_after` bytes have been read.
  FakeInputFile(FakePlatform& platform, std::string path, const std::string& bytes,
                size_t fail_after)
      : platform_(platform),
        path_(std::move(path)),
        bytes_(bytes),
        fail_after_(fail_after),
        source_(bytes, 7, fail_after),
        opened_(platform.FactsOf(path_)) {
    ++platform_.open_files;
  }
  ~FakeInputFile() override {
    --platform_.open_files;
    platform_.log.push_back("close " + path_);
  }
  const std::string& path() const { return path_; }
  ReadOutcome Read(char* buffer, size_t capacity, size_t* count) override {
    return source_.Read(buffer, capacity, count);
  }
  bool Rewind() override {
    // A fresh source over the bytes captured at open, so a rewind rereads the opened contents, not
    // later changes in `files`.
    source_ = MemorySource(bytes_, 7, fail_after_);
    return true;
  }
  const FileFacts& OpenedFacts() const override { return opened_; }

  // The file itself, wherever it has been moved; its opening's facts once
  // it has been deleted.
  bool CurrentFacts(FileFacts* facts) const override {
    if (!platform_.Step("look " + path_)) {
      platform_.log.push_back("look " + path_ + " failed");
      return false;
    }
    // Each look consumes one queued change, so the first look sees the first replacement, the
    // second look the next one, and so on.
    auto change = platform_.changes.find(path_);
    if (change != platform_.changes.end() && !change->second.empty()) {
      platform_.files[path_] = change->second.front();
      platform_.Touch(path_);
      change->second.erase(change->second.begin());
      platform_.log.push_back("look " + path_ + " changed");
    } else {
      platform_.log.push_back("look " + path_);
    }
    *facts = opened_;
    // Matching on the opened identity follows a rename: after "a" is renamed to "b", "b" has the
    // identity "a" had, so "b"'s current facts are returned. With no match, the facts from the
    // opening stay.
    for (const auto& [name, contents] : platform_.files) {
      if (platform_.IdentityOf(name) == opened_.index) *facts = platform_.FactsOf(name);
    }
    return true;
  }

 private:
  FakePlatform& platform_;
  std::string path_;
  std::string bytes_;
  size_t fail_after_;
  MemorySource source_;
  FileFacts opened_;
};

class FakeOutputFile : public OutputFile {
 public:
  // The path stays in `held_by_us` until destruction, so a second `OpenForWriting` of the same
  // path fails even after `Close`.
  FakeOutputFile(FakePlatform& platform, std::string path, size_t capacity)
      : platform_(platform), path_(std::move(path)), capacity_(capacity) {
    ++platform_.open_files;
    platform_.held_by_us.insert(path_);
  }
  ~FakeOutputFile() override {
    // `Close` has already taken this file off `open_files`, so the destructor counts it down only
    // if it was never closed.
    if (open_) {
      open_ = false;
      --platform_.open_files;
    }
    platform_.held_by_us.erase(path_);
    platform_.log.push_back("release " + path_);
  }
  // A name that is a link to another file: that file, with two links.
  bool Facts(FileFacts* facts) const override {
    if (!platform_.Step()) return false;
    auto link = platform_.links.find(path_);
    *facts = platform_.FactsOf(link == platform_.links.end() ? path_ : link->second);
    return true;
  }
  bool Sync() override {
    bool ok = platform_.Step() && platform_.sync_fails.count(path_) == 0;
    platform_.log.push_back("sync " + path_ + (ok ? "" : " failed"));
    return ok;
  }
  bool Write(const char* data, size_t size) override {
    if (!platform_.Step()) return false;
    std::string& contents = platform_.files[path_];
    // With the default capacity of npos the check never fails. With a capacity of 10 and 8 bytes
    // written, a 3-byte write is refused and nothing is appended.
    if (size > capacity_ - contents.size()) return false;
    contents.append(data, size);
    platform_.Touch(path_);
    return true;
  }
  bool Close() override {
    open_ = false;
    --platform_.open_files;
    bool ok = platform_.Step() && platform_.close_fails.count(path_) == 0;
    platform_.log.push_back("close " + path_ + (ok ? "" : " failed"));
    return ok;
  }
  bool Restart() override {
    if (!platform_.Step()) return false;
    // A closed file counts as open again, and its contents are emptied, not appended to.
    if (!open_) {
      open_ = true;
      ++platform_.open_files;
    }
    platform_.files[path_].clear();
    platform_.Touch(path_);
    platform_.log.push_back("restart " + path_);
    return true;
  }
  bool Discard() override {
    if (!platform_.Step()) return false;
    platform_.files.erase(path_);
    platform_.log.push_back("discard " + path_);
    return true;
  }

 private:
  FakePlatform& platform_;
  std::string path_;
  size_t capacity_;
  bool open_ = true;
};

}  // namespace

// Identities start at 1 and only grow, so a removed and recreated name never gets its old number
// back.
uint64_t FakePlatform::IdentityOf(const std::string& absolute) {
  auto [entry, added] = identities_.try_emplace(absolute, 0);
  if (added) entry->second = ++next_identity_;
  return entry->second;
}

// A name missing from `files` yields only a kind, with the other fields at their defaults. For a
// regular file, `links` is 1 plus one for each entry in `links` that targets it, so a file with
// one link name reports 2.
FileFacts FakePlatform::FactsOf(const std::string& absolute) {
  FileFacts facts;
  auto file = files.find(absolute);
  if (file == files.end()) {
    facts.kind = directories.count(absolute) ? FileKind::kDirectory : FileKind::kMissing;
    return facts;
  }
  facts.kind = FileKind::kRegular;
  facts.volume = 1;
  facts.index = IdentityOf(absolute);
  facts.size = static_cast<int64_t>(file->second.size());
  facts.modified = modified[absolute];
  facts.links = 1;
  for (const auto& [name, target] : links) facts.links += target == absolute ? 1u : 0u;
  return facts;
}

std::unique_ptr<InputFile> FakePlatform::OpenForReading(const std::string& path, ReadFailure* why) {
  paths_given.push_back(path);
  std::string absolute = Absolute(path);
  const bool stepped = Step("open-read " + absolute);
  auto file = files.find(absolute);
  if (!stepped || file == files.end()) {
    log.push_back("open-read " + absolute + " failed");
    if (why != nullptr) {
      auto failure = read_failures.find(absolute);
      *why = failure != read_failures.end() ? failure->second
             : directories.count(absolute)  ? ReadFailure::kDirectory
                                            : ReadFailure::kMissing;
    }
    return nullptr;
  }
  log.push_back("open-read " + absolute);
  auto fail = read_fails_after.find(absolute);
  return std::make_unique<FakeInputFile>(
      *this, absolute, file->second,
      fail == read_fails_after.end() ? std::string::npos : fail->second);
}

std::unique_ptr<OutputFile> FakePlatform::OpenForWriting(const std::string& path) {
  paths_given.push_back(path);
  std::string absolute = Absolute(path);
  // Writing is refused for directories, for names in `held`, and for names this platform already
  // has open for writing.
  if (!Step() || directories.count(absolute) || held.count(absolute) ||
      held_by_us.count(absolute)) {
    log.push_back("open-write " + absolute + " failed");
    return nullptr;
  }
  log.push_back("open-write " + absolute);
  // Opening a name that doesn't exist creates it empty. A link name is left alone, so `Facts`
  // later reports the file it targets.
  if (!files.count(absolute) && !links.count(absolute)) MoveIn(absolute, "");
  auto capacity = write_capacity.find(absolute);
  return std::make_unique<FakeOutputFile>(
      *this, absolute, capacity == write_capacity.end() ? std::string::npos : capacity->second);
}

void FakePlatform::SleepFor(int32_t milliseconds) {
  log.push_back("sleep " + std::to_string(milliseconds));
  const size_t sleep = static_cast<size_t>(sleeps++);
  // The hook indexed by the number of earlier sleeps runs before the clock moves, so test code can
  // change files during the checker's wait.
  if (sleep < during_sleeps.size() && during_sleeps[sleep]) during_sleeps[sleep]();
  now += int64_t{milliseconds} * kClockTicksPerMillisecond;
}

bool FakePlatform::FactsOfName(const std::string& path, FileFacts* facts) {
  paths_given.push_back(path);
  std::string absolute = Absolute(path);
  if (!Step("look-name " + absolute)) {
    log.push_back("look-name " + absolute + " failed");
    return false;
  }
  log.push_back("look-name " + absolute);
  *facts = FactsOf(absolute);
  return true;
}

FileResult FakePlatform::FactsOfUnsharedFile(const std::string& path, FileFacts* facts) {
  paths_given.push_back(path);
  std::string absolute = Absolute(path);
  *facts = FileFacts{};
  if (!Step("look-unshared " + absolute)) {
    log.push_back("look-unshared " + absolute + " failed");
    return FileResult::kFailed;
  }
  // An in-use count is used up one per look: a count of 2 answers kInUse twice, and the third look
  // proceeds.
  for (auto* holders : {&in_use, &in_use_sharing_delete}) {
    if (auto holder = holders->find(absolute); holder != holders->end() && holder->second > 0) {
      --holder->second;
      log.push_back("look-unshared " + absolute + " in use");
      return FileResult::kInUse;
    }
  }
  log.push_back("look-unshared " + absolute);
  *facts = FactsOf(absolute);
  return facts->kind == FileKind::kMissing ? FileResult::kMissing : FileResult::kDone;
}

bool FakePlatform::RemoveFile(const std::string& path) {
  paths_given.push_back(path);
  std::string absolute = Absolute(path);
  // Removal fails for a missing name or a name in `remove_fails`. On success the identity is
  // dropped, so a later file of that name is a different file to `CurrentFacts`.
  bool ok = Step("remove " + absolute) && files.count(absolute) && !remove_fails.count(absolute);
  if (ok) {
    files.erase(absolute);
    identities_.erase(absolute);
    modified.erase(absolute);
  }
  log.push_back("remove " + absolute + (ok ? "" : " failed"));
  return ok;
}

FileResult FakePlatform::RenameWithoutReplacing(const std::string& from, const std::string& to) {
  paths_given.push_back(from);
  paths_given.push_back(to);
  std::string source = Absolute(from);
  std::string target = Absolute(to);
  const std::string entry = "rename " + source + " " + target;
  FileResult result = FileResult::kDone;
  // The order of checks sets which outcome wins: step or scripted failure, then in use (which
  // consumes a count), then a missing source, then an existing target.
  if (!Step(entry) || rename_fails.count(source)) {
    result = FileResult::kFailed;
  } else if (auto holder = in_use.find(source); holder != in_use.end() && holder->second > 0) {
    --holder->second;
    log.push_back(entry + " in use");
    return FileResult::kInUse;
  } else if (!files.count(source)) {
    result = FileResult::kMissing;
  } else if (files.count(target) || directories.count(target)) {
    result = FileResult::kExists;
  }
  if (result != FileResult::kDone) {
    log.push_back(entry + " failed");
    return result;
  }
  // Taken before the move so the source has an identity even if none was assigned yet, and the
  // target carries it on.
  const uint64_t identity = IdentityOf(source);
  files[target] = files[source];
  identities_[target] = identity;
  modified[target] = modified[source];
  files.erase(source);
  identities_.erase(source);
  modified.erase(source);
  log.push_back(entry);
  return result;
}

}  // namespace rabaty
