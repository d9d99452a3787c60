#include "support/fake_platform.h"

namespace rabaty {

namespace {

class FakeInputFile : public InputFile {
 public:
  FakeInputFile(FakePlatform& platform, std::string path, const std::string& bytes,
                size_t fail_after)
      : platform_(platform),
        path_(std::move(path)),
        bytes_(bytes),
        fail_after_(fail_after),
        source_(bytes, 7, fail_after) {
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
    source_ = MemorySource(bytes_, 7, fail_after_);
    return true;
  }

 private:
  FakePlatform& platform_;
  std::string path_;
  std::string bytes_;
  size_t fail_after_;
  MemorySource source_;
};

class FakeOutputFile : public OutputFile {
 public:
  FakeOutputFile(FakePlatform& platform, std::string path, size_t capacity)
      : platform_(platform), path_(std::move(path)), capacity_(capacity) {
    ++platform_.open_files;
    platform_.held_by_us.insert(path_);
  }
  ~FakeOutputFile() override {
    if (open_) Close();
    platform_.held_by_us.erase(path_);
    platform_.log.push_back("release " + path_);
  }
  bool Sync() override {
    bool ok = platform_.sync_fails.count(path_) == 0;
    platform_.log.push_back("sync " + path_ + (ok ? "" : " failed"));
    return ok;
  }
  bool Write(const char* data, size_t size) override {
    std::string& contents = platform_.files[path_];
    if (size > capacity_ - contents.size()) return false;
    contents.append(data, size);
    return true;
  }
  bool Close() override {
    open_ = false;
    --platform_.open_files;
    bool ok = platform_.close_fails.count(path_) == 0;
    platform_.log.push_back("close " + path_ + (ok ? "" : " failed"));
    return ok;
  }
  bool Restart() override {
    if (open_) return false;
    open_ = true;
    ++platform_.open_files;
    platform_.files[path_].clear();
    platform_.log.push_back("restart " + path_);
    return true;
  }
  bool Discard() override {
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

std::unique_ptr<InputFile> FakePlatform::OpenForReading(const std::string& path) {
  paths_given.push_back(path);
  std::string absolute = Absolute(path);
  auto file = files.find(absolute);
  if (file == files.end()) {
    log.push_back("open-read " + absolute + " failed");
    return nullptr;
  }
  log.push_back("open-read " + absolute);
  auto fail = read_fails_after.find(absolute);
  return std::make_unique<FakeInputFile>(
      *this, absolute, file->second,
      fail == read_fails_after.end() ? std::string::npos : fail->second);
}

bool FakePlatform::UnchangedSinceOpening(const InputFile& /*file*/, const std::string& path) {
  paths_given.push_back(path);
  std::string absolute = Absolute(path);
  auto change = changes.find(absolute);
  if (change == changes.end() || change->second.empty()) {
    log.push_back("unchanged " + absolute);
    return true;
  }
  files[absolute] = change->second.front();
  change->second.erase(change->second.begin());
  log.push_back("unchanged " + absolute + " changed");
  return false;
}

std::unique_ptr<OutputFile> FakePlatform::OpenForWriting(const std::string& path,
                                                         const InputFile& open_file) {
  paths_given.push_back(path);
  std::string absolute = Absolute(path);
  auto link = links.find(absolute);
  const std::string& named = link == links.end() ? absolute : link->second;
  if (directories.count(absolute) || held.count(absolute) || held_by_us.count(absolute) ||
      named == static_cast<const FakeInputFile&>(open_file).path()) {
    log.push_back("open-write " + absolute + " failed");
    return nullptr;
  }
  log.push_back("open-write " + absolute);
  files[absolute].clear();
  auto capacity = write_capacity.find(absolute);
  return std::make_unique<FakeOutputFile>(
      *this, absolute, capacity == write_capacity.end() ? std::string::npos : capacity->second);
}

void FakePlatform::SleepFor(int32_t milliseconds) {
  log.push_back("sleep " + std::to_string(milliseconds));
  const size_t sleep = static_cast<size_t>(sleeps++);
  if (sleep < during_sleeps.size() && during_sleeps[sleep]) during_sleeps[sleep]();
  now += int64_t{milliseconds} * kClockTicksPerMillisecond;
}

bool FakePlatform::ModificationTime(const InputFile& file, int64_t* ticks) {
  const std::string& path = static_cast<const FakeInputFile&>(file).path();
  if (modification_time_fails.count(path)) return false;
  auto time = modified.find(path);
  *ticks = time == modified.end() ? 0 : time->second;
  return true;
}

bool FakePlatform::RemoveFile(const std::string& path) {
  paths_given.push_back(path);
  std::string absolute = Absolute(path);
  bool ok = files.count(absolute) && !remove_fails.count(absolute);
  if (ok) files.erase(absolute);
  log.push_back("remove " + absolute + (ok ? "" : " failed"));
  return ok;
}

bool FakePlatform::RenameWithoutReplacing(const std::string& from, const std::string& to) {
  paths_given.push_back(from);
  paths_given.push_back(to);
  std::string source = Absolute(from);
  std::string target = Absolute(to);
  bool ok = files.count(source) && !files.count(target) && !directories.count(target);
  if (ok) {
    files[target] = files[source];
    files.erase(source);
  }
  log.push_back("rename " + source + " " + target + (ok ? "" : " failed"));
  return ok;
}

}  // namespace rabaty
