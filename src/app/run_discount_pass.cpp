#include "app/run_discount_pass.h"

#include <string>

#include "order/order_rewrite.h"
#include "rates/group_rates.h"

namespace rabaty {

namespace {

// Fills the table from the definitions file; shows the message and returns
// false when the file cannot be opened or read.
bool LoadDefinitions(Platform& platform, const char* path, GroupRateTable& table,
                     TextStorage& storage) {
  bool loaded = false;
  if (std::unique_ptr<InputFile> definitions = platform.OpenForReading(path)) {
    loaded = LoadGroupRates(*definitions, table, storage);
  }  // closed here, before any message
  if (!loaded) platform.ShowMessageBox(kDefinitionsOpenText, path);
  return loaded;
}

// Opens the order file and the work file and scans the one into the other.
// Null, after its message, when either cannot be opened. On return the order
// file is closed and the work file closed for writing, but still held: the
// caller releases it once the order file has been replaced, or before a
// message.
std::unique_ptr<OutputFile> RewriteIntoWorkFile(Platform& platform, const std::string& order_file,
                                                const std::string& order_path,
                                                const GroupRateTable& table, TextStorage& storage,
                                                RewriteResult* result) {
  std::unique_ptr<InputFile> order = platform.OpenForReading(order_file);
  if (!order) {
    platform.ShowMessageBox(kOrderOpenText, order_path.c_str());
    return nullptr;
  }
  std::unique_ptr<OutputFile> work = platform.OpenForWriting(kWorkFileName, *order);
  if (!work) {
    order.reset();
    platform.ShowMessageBox(kWorkOpenText, kWorkCaption);
    return nullptr;
  }
  *result = RewriteOrder(*order, *work, table, storage);
  order.reset();
  // The blocks must be on the disk before the order file goes; a failed
  // flush or close can lose them, which counts as a write failure.
  if (result->status == RewriteStatus::kDone && !work->Sync()) {
    result->status = RewriteStatus::kWriteFailed;
  }
  if (!work->Close() && result->status == RewriteStatus::kDone) {
    result->status = RewriteStatus::kWriteFailed;
  }
  return work;
}

}  // namespace

int32_t RunDiscountPass(Platform& platform, const ArgumentVector& arguments) {
  // Reserved when the program is loaded: nothing may fail for want of
  // memory once the work file exists, and a small stack has no room for it.
  static TextStorage storage;
  GroupRateTable table;
  if (arguments.count <= 1 || arguments.vector[1] == nullptr) {
    platform.ShowMessageBox(kMissingArgumentText, kMissingArgumentCaption);
    return 0;
  }
  if (!LoadDefinitions(platform, arguments.vector[1], table, storage)) return 0;

  // The full path is the order file's caption; the file operations may need
  // another name for it. Neither has a length limit: a long current
  // directory works as well.
  PathsInCurrentDirectory order;
  if (!platform.LocateInCurrentDirectory(kOrderFileName, &order)) {
    platform.ShowMessageBox(kOrderOpenText, order.shown.c_str());
    return 0;
  }
  const std::string& order_path = order.shown;
  const std::string& order_file = order.used;

  RewriteResult result{RewriteStatus::kDone, 0};
  std::unique_ptr<OutputFile> work =
      RewriteIntoWorkFile(platform, order_file, order_path, table, storage, &result);
  if (!work) return 0;
  // A failed read or write leaves the order file as it was: replacing it
  // would hand the point-of-sale system a partial order. The work file is
  // let go first, so that no run waits on it behind the message.
  if (result.status == RewriteStatus::kReadFailed) {
    work.reset();
    platform.ShowMessageBox(kOrderOpenText, order_path.c_str());
    return 0;
  }
  if (result.status == RewriteStatus::kWriteFailed) {
    work.reset();
    platform.ShowMessageBox(kWorkWriteText, kWorkCaption);
    return 0;
  }

  // The order file goes on every full run, with or without blocks. The rename
  // never replaces a file, so when the delete failed both files stay. The
  // work file is held until its rename is done or has failed.
  platform.RemoveFile(order_file);
  if (result.block_count >= 1) platform.RenameWithoutReplacing(kWorkFileName, order_file);
  return 0;
}

}  // namespace rabaty
