// A look-only platform for the checker: rabaty's own run goes over it to show
// what that run would do with an order, decided by the run's own code rather
// than by a second description of it.
//
// It reads the real files through the platform it wraps and never changes
// one: the work file lives in memory, the delete and the rename are noted and
// answered as the real ones would answer them, and the message boxes are
// noted instead of shown.
#ifndef RABATY_CHECK_PREVIEW_PLATFORM_H_
#define RABATY_CHECK_PREVIEW_PLATFORM_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace rabaty {

// What the run did in a preview.
struct RunPreview {
  bool work_opened = false;     // the work file was created or emptied
  int32_t blocks = 0;           // blocks in the work file when the run ended
  bool order_deleted = false;   // the order file was deleted
  bool blocks_renamed = false;  // the work file took the order file's name
  bool work_discarded = false;  // the work file was deleted again
  // A file that the run found changed since its opening: another program
  // wrote it while it was checked.
  bool file_changed = false;
  bool message_shown = false;  // the run shows at most one message
  std::string message_text;    // Windows-1250, as the message box gets it
  std::string message_caption;
  // With keep_work_text: the work file's bytes (the tests compare them).
  std::string work_text;
};

class PreviewPlatform : public Platform {
 public:
  // The run's order file is `order_path`, wherever the checker was told it
  // is; `real` reads the files.
  PreviewPlatform(Platform& real, std::string order_path, bool keep_work_text = false)
      : real_(real), order_path_(std::move(order_path)), keep_work_text_(keep_work_text) {}

  const RunPreview& preview() const { return preview_; }

  void ShowMessageBox(const char* text, const char* caption) override;
  bool LocateInCurrentDirectory(const char* name, PathsInCurrentDirectory* paths) override;
  std::unique_ptr<InputFile> OpenForReading(const std::string& path) override;
  ReadFailure WhyNotReadable(const std::string& path) override;
  bool UnchangedSinceOpening(const InputFile& file, const std::string& path) override;
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& path,
                                             const InputFile& open_file) override;
  bool RemoveFile(const std::string& path) override;
  bool RenameWithoutReplacing(const std::string& from, const std::string& to) override;
  void DeferTermination() override {}
  void AllowTermination() override {}

 private:
  Platform& real_;
  std::string order_path_;
  bool keep_work_text_;
  RunPreview preview_;
};

}  // namespace rabaty

#endif  // RABATY_CHECK_PREVIEW_PLATFORM_H_
