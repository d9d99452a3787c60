#include "check/preview_platform.h"

#include <algorithm>
#include <string_view>

#include "order/order_rewrite.h"

namespace rabaty {

namespace {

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

PreviewPlatform::Named PreviewPlatform::Lookup(const std::string& name) const {
  for (const NameEntry& entry : names_) {
    if (entry.name == name) return entry.named;
  }
  return {Named::kReal, name};
}

// Whether a real file is there is asked by opening it for reading.
bool PreviewPlatform::Exists(const Named& named) const {
  if (named.kind == Named::kReal) return real_.OpenForReading(named.real_path) != nullptr;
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

std::unique_ptr<InputFile> PreviewPlatform::OpenForReading(const std::string& path) {
  const Named named = Lookup(path);
  if (named.kind != Named::kReal) return nullptr;  // the run never reads its work file
  return real_.OpenForReading(named.real_path);
}

ReadFailure PreviewPlatform::WhyNotReadable(const std::string& path) {
  const Named named = Lookup(path);
  if (named.kind != Named::kReal) return ReadFailure::kOther;
  return real_.WhyNotReadable(named.real_path);
}

bool PreviewPlatform::UnchangedSinceOpening(const InputFile& file, const std::string& path) {
  const Named named = Lookup(path);
  const bool unchanged =
      named.kind == Named::kReal && real_.UnchangedSinceOpening(file, named.real_path);
  if (!unchanged)
    (path == order_path_ ? preview_.order_changed : preview_.definitions_changed) = true;
  return unchanged;
}

// The real work file is not even looked at: whether it could be written
// there is for the run to find.
std::unique_ptr<OutputFile> PreviewPlatform::OpenForWriting(const std::string& path,
                                                            const InputFile& /*open_file*/) {
  preview_.work_opened = true;
  Set(path, {Named::kWork, ""});
  return std::make_unique<PreviewWorkFile>(preview_, keep_work_text_);
}

bool PreviewPlatform::RemoveFile(const std::string& path) {
  if (!Exists(Lookup(path))) return false;
  Set(path, {Named::kNothing, ""});
  return true;
}

bool PreviewPlatform::RenameWithoutReplacing(const std::string& from, const std::string& to) {
  const Named source = Lookup(from);
  if (!Exists(source) || Exists(Lookup(to))) return false;
  Set(to, source);
  Set(from, {Named::kNothing, ""});
  return true;
}

}  // namespace rabaty
