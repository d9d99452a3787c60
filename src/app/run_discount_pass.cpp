#include "app/run_discount_pass.h"

#include <string>

#include "order/order_rewrite.h"
#include "rates/group_rates.h"

namespace rabaty {

namespace {

// Fills the table from the definitions file; shows the message and returns
// false when the file cannot be opened or read.
bool LoadDefinitions(Platform& platform, const char* path, GroupRateTable& table) {
  bool loaded = false;
  if (std::unique_ptr<InputFile> definitions = platform.OpenForReading(path)) {
    loaded = LoadGroupRates(*definitions, table);
  }  // closed here, before any message
  if (!loaded) platform.ShowMessageBox(kDefinitionsOpenText, path);
  return loaded;
}

// Opens the order file and the work file and scans the one into the other.
// False, after its message, when either cannot be opened. Both files are
// closed on return.
bool RewriteIntoWorkFile(Platform& platform, const std::string& order_path,
                         const GroupRateTable& table, RewriteResult* result) {
  std::unique_ptr<InputFile> order = platform.OpenForReading(order_path);
  if (!order) {
    platform.ShowMessageBox(kOrderOpenText, order_path.c_str());
    return false;
  }
  std::unique_ptr<OutputFile> work = platform.OpenForWriting(kWorkFileName);
  if (!work) {
    order.reset();
    platform.ShowMessageBox(kWorkOpenText, kWorkCaption);
    return false;
  }
  *result = RewriteOrder(*order, *work, table);
  order.reset();
  // A failed close can lose what was written: it counts as a write failure.
  if (!work->Close() && result->status == RewriteStatus::kDone) {
    result->status = RewriteStatus::kWriteFailed;
  }
  return true;
}

}  // namespace

int32_t RunDiscountPass(Platform& platform, const ArgumentVector& arguments) {
  GroupRateTable table;
  ClearGroupRates(table);
  if (arguments.count <= 1 || arguments.vector[1] == nullptr) {
    platform.ShowMessageBox(kMissingArgumentText, kMissingArgumentCaption);
    return 0;
  }
  if (!LoadDefinitions(platform, arguments.vector[1], table)) return 0;

  // Built without a length limit: a long current directory works as well.
  std::string directory;
  const bool have_directory = platform.FetchCurrentDirectory(&directory);
  const std::string order_path = directory + platform.DirectorySeparator() + kOrderFileName;
  if (!have_directory) {
    platform.ShowMessageBox(kOrderOpenText, order_path.c_str());
    return 0;
  }

  RewriteResult result{RewriteStatus::kDone, 0};
  if (!RewriteIntoWorkFile(platform, order_path, table, &result)) return 0;
  // A failed read or write leaves the order file as it was: replacing it
  // would hand the point-of-sale system a partial order.
  if (result.status == RewriteStatus::kReadFailed) {
    platform.ShowMessageBox(kOrderOpenText, order_path.c_str());
    return 0;
  }
  if (result.status == RewriteStatus::kWriteFailed) {
    platform.ShowMessageBox(kWorkWriteText, kWorkCaption);
    return 0;
  }

  // The order file goes on every full run, with or without blocks. The rename
  // never replaces a file, so when the delete failed both files stay.
  platform.RemoveFile(order_path);
  if (result.block_count >= 1) platform.RenameWithoutReplacing(kWorkFileName, order_path);
  return 0;
}

}  // namespace rabaty
