#include "check/preview_platform.h"

#include <algorithm>
#include <string_view>

#include "app/file_policy.h"
#include "order/order_rewrite.h"

namespace rabaty {

namespace {

// The facts of the work file in memory: a plain file of the run's own, which
// no real file shares.
const FileFacts kWorkFacts = {FileKind::kRegular, UINT64_MAX, UINT64_MAX, 0, 0, 1, false};

// The work file in memory. Only the count of its blocks is kept (and its
// text, when asked for), so a preview of a long order needs no more memory
// than the run.
class PreviewWorkFile : public OutputFile {
 public:
  PreviewWorkFile(RunPreview& preview, bool keep_text) : preview_(preview), keep_text_(keep_text) {
    Empty();
  }

  bool Write(const char* data, size_t size) override {
    // Every block opens with its header's '[', and no other byte of a block
    // is one: the count of them is the count of blocks.
    const std::string_view bytes(data, size);
    preview_.blocks += static_cast<int32_t>(std::count(bytes.begin(), bytes.end(), kBlockHead[0]));
    if (keep_text_) preview_.work_text.append(bytes);
    return true;
  }
  bool Facts(FileFacts* facts) const override {
    *facts = kWorkFacts;
    return true;
  }
  bool Sync() override { return true; }
  bool Close() override { return true; }
  bool Restart() override {
    Empty();
    return true;
  }
  // Its name then names nothing (see Exists).
  bool Discard() override {
    preview_.work_discarded = true;
    Empty();
    return true;
  }

 private:
  void Empty() {
    preview_.blocks = 0;
    preview_.work_text.clear();
  }

  RunPreview& preview_;
  bool keep_text_;
};

}  // namespace

// A real file open for reading, which notes a change that the run finds.
class WatchedInputFile : public InputFile {
 public:
  WatchedInputFile(PreviewPlatform& platform, std::string path, std::unique_ptr<InputFile> file)
      : platform_(platform), path_(std::move(path)), file_(std::move(file)) {}
  ReadOutcome Read(char* buffer, size_t capacity, size_t* count) override {
    return file_->Read(buffer, capacity, count);
  }
  bool Rewind() override { return file_->Rewind(); }
  const FileFacts& OpenedFacts() const override { return file_->OpenedFacts(); }
  bool CurrentFacts(FileFacts* facts) const override {
    const bool known = file_->CurrentFacts(facts);
    if (!known || !SameUnchangedFile(file_->OpenedFacts(), *facts)) platform_.NoteChange(path_);
    return known;
  }

 private:
  PreviewPlatform& platform_;
  std::string path_;
  std::unique_ptr<InputFile> file_;
};

PreviewPlatform::Named PreviewPlatform::Lookup(const std::string& name) const {
  for (const NameEntry& entry : names_) {
    if (entry.name == name) return entry.named;
  }
  return {Named::kReal, name};
}

// Whether a real file is there is asked by opening it for reading.
bool PreviewPlatform::Exists(const Named& named) const {
  if (named.kind == Named::kReal) {
    FileFacts facts;
    return real_.FactsOfName(named.real_path, &facts) && facts.kind != FileKind::kMissing;
  }
  return named.kind == Named::kWork && !preview_.work_discarded;
}

void PreviewPlatform::Set(const std::string& name, Named named) {
  for (NameEntry& entry : names_) {
    if (entry.name == name) {
      entry.named = std::move(named);
      return;
    }
  }
  names_.push_back({name, std::move(named)});
}

RunPreview PreviewPlatform::preview() const {
  RunPreview preview = preview_;
  const Named order = Lookup(order_path_);
  preview.blocks_renamed = order.kind == Named::kWork;
  preview.order_deleted = !preview.blocks_renamed && !Exists(order);
  return preview;
}

void PreviewPlatform::ShowMessageBox(const char* text, const char* caption) {
  preview_.message_shown = true;
  preview_.message_text = text;
  preview_.message_caption = caption;
}

// The order file is the one the checker was given, not one of its current
// directory.
bool PreviewPlatform::LocateInCurrentDirectory(const char* /*name*/,
                                               PathsInCurrentDirectory* paths) {
  paths->shown = order_path_;
  paths->used = order_path_;
  return true;
}

std::unique_ptr<InputFile> PreviewPlatform::OpenForReading(const std::string& path,
                                                           ReadFailure* why) {
  const Named named = Lookup(path);
  if (named.kind != Named::kReal) {  // the run never reads its work file
    if (why != nullptr) *why = ReadFailure::kMissing;
    return nullptr;
  }
  std::unique_ptr<InputFile> file = real_.OpenForReading(named.real_path, why);
  if (!file) return nullptr;
  return std::make_unique<WatchedInputFile>(*this, path, std::move(file));
}

// The real work file is not even looked at: whether it could be written
// there is for the run to find.
std::unique_ptr<OutputFile> PreviewPlatform::OpenForWriting(const std::string& path) {
  preview_.work_opened = true;
  Set(path, {Named::kWork, ""});
  return std::make_unique<PreviewWorkFile>(preview_, keep_work_text_);
}

bool PreviewPlatform::FactsOfName(const std::string& path, FileFacts* facts) {
  const Named named = Lookup(path);
  if (named.kind == Named::kReal) return real_.FactsOfName(named.real_path, facts);
  *facts = named.kind == Named::kWork && !preview_.work_discarded ? kWorkFacts : FileFacts{};
  return true;
}

// The real file is looked at through a shared opening: a preview never
// keeps another program from its file.
FileResult PreviewPlatform::FactsOfUnsharedFile(const std::string& path, FileFacts* facts) {
  if (!FactsOfName(path, facts)) return FileResult::kFailed;
  return facts->kind == FileKind::kMissing ? FileResult::kMissing : FileResult::kDone;
}

bool PreviewPlatform::RemoveFile(const std::string& path) {
  if (!Exists(Lookup(path))) return false;
  Set(path, {Named::kNothing, ""});
  return true;
}

FileResult PreviewPlatform::RenameWithoutReplacing(const std::string& from, const std::string& to) {
  const Named source = Lookup(from);
  if (!Exists(source)) return FileResult::kMissing;
  if (Exists(Lookup(to))) return FileResult::kExists;
  Set(to, source);
  Set(from, {Named::kNothing, ""});
  return FileResult::kDone;
}

void PreviewPlatform::NoteChange(const std::string& path) {
  (Lookup(path).real_path == order_path_ ? preview_.order_changed : preview_.definitions_changed) =
      true;
}

}  // namespace rabaty
