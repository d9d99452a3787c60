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
  return real_.OpenForReading(path);
}

ReadFailure PreviewPlatform::WhyNotReadable(const std::string& path) {
  return real_.WhyNotReadable(path);
}

bool PreviewPlatform::UnchangedSinceOpening(const InputFile& file, const std::string& path) {
  const bool unchanged = real_.UnchangedSinceOpening(file, path);
  if (!unchanged) preview_.file_changed = true;
  return unchanged;
}

// The real work file is not even looked at: whether it could be written
// there is for the run to find.
std::unique_ptr<OutputFile> PreviewPlatform::OpenForWriting(const std::string& /*path*/,
                                                            const InputFile& /*open_file*/) {
  preview_.work_opened = true;
  return std::make_unique<PreviewWorkFile>(preview_, keep_work_text_);
}

// True, as the real delete would be, when the file is there to delete.
bool PreviewPlatform::RemoveFile(const std::string& path) {
  if (preview_.order_deleted || path != order_path_) return false;
  preview_.order_deleted = real_.OpenForReading(path) != nullptr;
  return preview_.order_deleted;
}

// True, as the real rename would be, when the work file exists and the
// order's name is free.
bool PreviewPlatform::RenameWithoutReplacing(const std::string& /*from*/, const std::string& to) {
  const bool work_there = preview_.work_opened && !preview_.work_discarded;
  preview_.blocks_renamed = work_there && to == order_path_ && preview_.order_deleted;
  return preview_.blocks_renamed;
}

}  // namespace rabaty
