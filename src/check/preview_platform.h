// A look-only platform for the checker: rabaty's own run goes over it to show
// what that run would do with an order, decided by the run's own code rather
// than by a second description of it.
//
// It reads the real files through the platform it wraps and never changes
// one. The work file lives in memory; a delete or a rename changes only a
// small table of what each name the run touched names now (the real file
// under some name, the work file, or nothing), and is answered from it as
// the real one would be; a message box is noted instead of shown.
#ifndef RABATY_CHECK_PREVIEW_PLATFORM_H_
#define RABATY_CHECK_PREVIEW_PLATFORM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace rabaty {

// What the run did in a preview.
struct RunPreview {
  bool work_opened = false;     // the work file was created or emptied
  int32_t blocks = 0;           // blocks in the work file when the run ended
  bool order_deleted = false;   // the order's name names nothing at the end
  bool blocks_renamed = false;  // the order's name names the work file
  bool work_discarded = false;  // the work file was deleted again
  // A file that the run found changed since its opening: another program
  // wrote it while it was checked.
  bool definitions_changed = false;
  bool order_changed = false;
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

  // What the run did, once it has returned.
  RunPreview preview() const;

  void ShowMessageBox(const char* text, const char* caption) override;
  bool LocateInCurrentDirectory(const char* name, PathsInCurrentDirectory* paths) override;
  std::unique_ptr<InputFile> OpenForReading(const std::string& path,
                                            ReadFailure* why = nullptr) override;
  std::unique_ptr<OutputFile> OpenForWriting(const std::string& path) override;
  bool FactsOfName(const std::string& path, FileFacts* facts) override;
  FileResult FactsOfUnsharedFile(const std::string& path, FileFacts* facts) override;
  bool RemoveFile(const std::string& path) override;
  FileResult RenameWithoutReplacing(const std::string& from, const std::string& to) override;
  void DeferTermination() override {}
  void AllowTermination() override {}
  // The checker never waits for a file that was just written: it reports the
  // file as it is now, and says when it changed while it was read. A time
  // now far before every file's last write makes no file fresh.
  void SleepFor(int32_t /*milliseconds*/) override {}  // a preview waits for no one
  int64_t CurrentTime() override { return 0; }

  // A file of `path` found changed since its opening.
  void NoteChange(const std::string& path);

 private:
  // What a name names in the preview.
  struct Named {
    enum Kind { kReal, kWork, kNothing } kind = kReal;
    std::string real_path;  // kReal: the real file's name
  };
  struct NameEntry {
    std::string name;
    Named named;
  };

  // A name the run has not changed names the real file of that name, if any.
  Named Lookup(const std::string& name) const;
  bool Exists(const Named& named) const;
  void Set(const std::string& name, Named named);

  Platform& real_;
  std::string order_path_;
  bool keep_work_text_;
  RunPreview preview_;
  std::vector<NameEntry> names_;  // the names the run changed: a few
};

}  // namespace rabaty

#endif  // RABATY_CHECK_PREVIEW_PLATFORM_H_
