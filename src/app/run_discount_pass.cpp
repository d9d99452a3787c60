#include "app/run_discount_pass.h"

#include <string>

#include "order/blocks_only.h"
#include "order/order_rewrite.h"
#include "rates/group_rates.h"

namespace rabaty {

namespace {

// Readings of a file that changed while it was read, after the first one,
// before the run gives up with that file's message. An editor's save or a
// point-of-sale system's write is over long before the third.
constexpr int kMaxRereads = 3;

// Fills the table from the definitions file, read again while it changed
// during its reading (a table from two versions of the file, or from part of
// one, is no table anyone wrote). Shows the message and returns false when
// the file cannot be opened or read, or changed at every reading.
bool LoadDefinitions(Platform& platform, const char* path, GroupRateTable& table,
                     TextStorage& storage) {
  bool loaded = false;
  for (int reading = 0; reading <= kMaxRereads && !loaded; ++reading) {
    std::unique_ptr<InputFile> definitions = platform.OpenForReading(path);
    if (!definitions) break;
    table = GroupRateTable{};
    if (!LoadGroupRates(*definitions, table, storage)) break;
    loaded = platform.UnchangedSinceOpening(*definitions, path);
  }  // closed here, before any message
  if (!loaded) platform.ShowMessageBox(kDefinitionsOpenText, path);
  return loaded;
}

// What the scans of one run share.
struct OrderRun {
  Platform& platform;
  const std::string& order_file;  // the name that the file operations use
  const std::string& order_path;  // the full path, the message's caption
  const GroupRateTable& table;
  TextStorage& storage;
  // Held from the first scan that opens it until the run ends; let go before
  // any message, so that no run waits on it behind the message.
  std::unique_ptr<OutputFile> work;
};

enum class ScanOutcome {
  kScanned,     // the blocks are in the work file, closed for writing
  kBlocksOnly,  // the order file is a run's result (see CheckBlocksOnly)
  kFailed,      // its message has been shown
};

// Lets go of both files, then shows the message.
ScanOutcome Fail(OrderRun& run, std::unique_ptr<InputFile>& order, const char* text,
                 const char* caption) {
  order.reset();
  run.work.reset();
  run.platform.ShowMessageBox(text, caption);
  return ScanOutcome::kFailed;
}

// One scan of the order file from a fresh opening, left open in `order` for
// the look before its deletion, into the work file, opened at the first scan
// and emptied for each later one. A failed read or write leaves the order file
// as it was: replacing it would hand the point-of-sale system a partial
// order.
ScanOutcome ScanOrder(OrderRun& run, std::unique_ptr<InputFile>& order, int32_t* block_count) {
  const char* order_caption = run.order_path.c_str();
  order = run.platform.OpenForReading(run.order_file);
  if (!order) return Fail(run, order, kOrderOpenText, order_caption);
  const BlocksOnlyVerdict verdict = CheckBlocksOnly(*order);
  if (verdict == BlocksOnlyVerdict::kReadFailed || !order->Rewind()) {
    return Fail(run, order, kOrderOpenText, order_caption);
  }
  if (verdict == BlocksOnlyVerdict::kBlocksOnly) return ScanOutcome::kBlocksOnly;
  if (!run.work) {
    run.work = run.platform.OpenForWriting(kWorkFileName, *order);
    if (!run.work) return Fail(run, order, kWorkOpenText, kWorkCaption);
  } else if (!run.work->Restart()) {
    return Fail(run, order, kWorkWriteText, kWorkCaption);
  }
  RewriteResult result = RewriteOrder(*order, *run.work, run.table, run.storage);
  // The blocks must be on the disk before the order file goes; a failed
  // flush or close can lose them, which counts as a write failure.
  if (result.status == RewriteStatus::kDone && !run.work->Sync()) {
    result.status = RewriteStatus::kWriteFailed;
  }
  if (!run.work->Close() && result.status == RewriteStatus::kDone) {
    result.status = RewriteStatus::kWriteFailed;
  }
  if (result.status == RewriteStatus::kReadFailed) {
    return Fail(run, order, kOrderOpenText, order_caption);
  }
  if (result.status == RewriteStatus::kWriteFailed) {
    return Fail(run, order, kWorkWriteText, kWorkCaption);
  }
  *block_count = result.block_count;
  return ScanOutcome::kScanned;
}

// Deletes the order file and puts the blocks in its place, when the name
// still names the file that was scanned, unchanged. A catchable signal waits
// from the look to the rename: it ends the run before the order file is
// touched or after it has been replaced, never between. False, changing
// nothing, when the order file changed. The order file goes on every full
// run, with or without blocks; the rename never replaces a file, so when the
// delete failed both files stay.
bool ReplaceOrderFile(OrderRun& run, std::unique_ptr<InputFile>& order, int32_t block_count) {
  Platform& platform = run.platform;
  platform.DeferTermination();
  const bool unchanged = platform.UnchangedSinceOpening(*order, run.order_file);
  order.reset();  // closed before it is deleted
  if (unchanged && platform.RemoveFile(run.order_file) && block_count >= 1) {
    platform.RenameWithoutReplacing(kWorkFileName, run.order_file);
  }
  platform.AllowTermination();
  return unchanged;
}

// Scans the order file and replaces it, scanning it again from a fresh
// opening into the emptied work file while it changed meanwhile (rewritten,
// grown, cut short, or another file moved in under its name): its blocks are
// then those of no order. An order file that is a run's result is left as it
// is, and the folder with it: the first scan has not even opened the work
// file then; a later one, which finds another run's result moved in, deletes
// the work file it holds, whose blocks were for an order that is gone.
void RewriteAndReplace(OrderRun& run) {
  for (int scan = 0; scan <= kMaxRereads; ++scan) {
    std::unique_ptr<InputFile> order;
    int32_t block_count = 0;
    const ScanOutcome outcome = ScanOrder(run, order, &block_count);
    if (outcome == ScanOutcome::kFailed) return;
    if (outcome == ScanOutcome::kBlocksOnly) {
      if (!run.platform.UnchangedSinceOpening(*order, run.order_file)) continue;
      if (run.work) run.work->Discard();
      return;
    }
    if (ReplaceOrderFile(run, order, block_count)) return;
  }
  run.work.reset();
  run.platform.ShowMessageBox(kOrderOpenText, run.order_path.c_str());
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
  OrderRun run{platform, order.used, order.shown, table, storage, nullptr};
  RewriteAndReplace(run);
  return 0;
}

}  // namespace rabaty
