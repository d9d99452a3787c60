#include "app/run_discount_pass.h"

#include <string>

#include "app/file_policy.h"
#include "order/blocks_only.h"
#include "order/order_rewrite.h"
#include "rates/group_rates.h"

namespace rabaty {

namespace {

// Readings of a file that changed while it was read, after the first one,
// before the run gives up with that file's message. An editor's save or a
// point-of-sale system's write is over long before the third.
constexpr int kMaxRereads = 3;

// How often the order file is tried when another process holds it (a second
// run's look at it, an indexer, a virus scanner), and the wait between two
// tries: such a look is over in a few milliseconds, and a holder that keeps
// it longer leaves both files as they are.
constexpr int kTakeAttempts = 10;
constexpr int32_t kTakeRetryMilliseconds = 20;

// How long the definitions must have been still before they are read. An
// editor saves by emptying the file and writing it again, a point-of-sale
// system may write it line by line: a run that reads in between takes a part
// of the file, or none of it, for the whole, and every discount of the order
// is wrong. The longest gap measured between the emptying and the last write
// is tens of milliseconds (see README); a file whose last write is older
// than this is read at once, so a normal run never waits.
constexpr int32_t kSettleMilliseconds = 250;
constexpr int64_t kSettleTicks = int64_t{kSettleMilliseconds} * kClockTicksPerMillisecond;

// Waits for definitions that are still being written, before the run goes on
// with what they hold then: one writer that never stops must not stop the
// run.
constexpr int kMaxSettleWaits = 4;

// How long to wait before `definitions` may be read: 0 when its last write
// lies an interval or more in the past at its opening; else
// the rest of the interval. A last write further in the future than an
// interval is a clock set otherwise, not a writer at work.
int32_t SettleWait(Platform& platform, const InputFile& definitions) {
  // The facts noted at the opening, which was a moment ago: no look more.
  const int64_t age = platform.CurrentTime() - definitions.OpenedFacts().modified;
  if (age >= kSettleTicks || age <= -kSettleTicks) return 0;
  if (age < 0) return kSettleMilliseconds;
  return static_cast<int32_t>((kSettleTicks - age + kClockTicksPerMillisecond - 1) /
                              kClockTicksPerMillisecond);
}

bool GivesAnyRate(const GroupRateTable& table) {
  for (double rate : table.rate) {
    if (rate != 0.0) return true;
  }
  return false;
}

enum class DefinitionsReading {
  kLoaded,   // the table holds the file as it was, unchanged, from its opening on
  kChanged,  // the file changed while it was read
  kFresh,    // not read: it was written less than an interval ago
  kFailed,   // it cannot be opened or read
};

// One reading of the definitions from a fresh opening, closed on return,
// after a wait when they are fresh and `may_wait` (see SettleWait).
DefinitionsReading ReadDefinitions(Platform& platform, const char* path, bool may_wait,
                                   GroupRateTable& table, TextStorage& storage) {
  std::unique_ptr<InputFile> definitions = platform.OpenForReading(path);
  if (!definitions) return DefinitionsReading::kFailed;
  if (const int32_t wait = may_wait ? SettleWait(platform, *definitions) : 0; wait > 0) {
    definitions.reset();  // no writer has to wait on our opening
    platform.SleepFor(wait);
    return DefinitionsReading::kFresh;
  }
  table = GroupRateTable{};
  if (!LoadGroupRates(*definitions, table, storage)) return DefinitionsReading::kFailed;
  return UnchangedSinceOpening(platform, *definitions, path) ? DefinitionsReading::kLoaded
                                                             : DefinitionsReading::kChanged;
}

// Fills the table from the definitions file once it has been still for the
// settle interval, read again while it changed during its reading (a table
// from two versions of the file, or from part of one, is no table anyone
// wrote). Definitions without a rate may be an editor's save caught between
// the emptying and the writing, in a clock too coarse to tell: they are
// read once more after the interval. Shows the message and returns false
// when the file cannot be opened or read, or changed at every reading.
bool LoadDefinitions(Platform& platform, const char* path, GroupRateTable& table,
                     TextStorage& storage) {
  int settle_waits = 0;
  int rereads = 0;
  bool looked_again = false;
  for (;;) {
    const DefinitionsReading reading =
        ReadDefinitions(platform, path, settle_waits < kMaxSettleWaits, table, storage);
    if (reading == DefinitionsReading::kFailed) break;
    if (reading == DefinitionsReading::kFresh) {
      ++settle_waits;
    } else if (reading == DefinitionsReading::kChanged) {
      if (++rereads > kMaxRereads) break;
    } else if (looked_again || GivesAnyRate(table)) {
      return true;
    } else {
      looked_again = true;
      platform.SleepFor(kSettleMilliseconds);
    }
  }
  platform.ShowMessageBox(kDefinitionsOpenText, path);
  return false;
}

// What the scans of one run share.
struct OrderRun {
  Platform& platform;
  const std::string& order_file;  // the name that the file operations use
  const std::string& order_path;  // the full path, the message's caption
  const std::string& aside_file;  // the order file's name while it is moved aside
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
  const BlocksOnlyVerdict verdict = CheckBlocksOnly(*order, run.storage);
  if (verdict == BlocksOnlyVerdict::kReadFailed || !order->Rewind()) {
    return Fail(run, order, kOrderOpenText, order_caption);
  }
  if (verdict == BlocksOnlyVerdict::kBlocksOnly) return ScanOutcome::kBlocksOnly;
  if (!run.work) {
    run.work = OpenWorkFile(run.platform, kWorkFileName, order->OpenedFacts());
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

enum class Replacement {
  kEnded,    // the run is over: replaced, its message shown, or both files left
  kChanged,  // the order file changed or was replaced: scan it again
};

// Moves the order file aside, under a name of our own, and gives the facts of
// what was moved, as one step: what a look at the name and a deletion by name
// would do in two, with a new order moved in between deleted. While another
// process holds the order file (a second run's look at it), the move or the
// look through an opening that shares nothing is refused: tried again a few
// times, then given up, with the order file in its place. kDone when moved.
FileResult TakeOrderFile(OrderRun& run, FileFacts* taken) {
  Platform& platform = run.platform;
  FileResult result = FileResult::kInUse;
  for (int attempt = 0; attempt < kTakeAttempts && result == FileResult::kInUse; ++attempt) {
    if (attempt > 0) platform.SleepFor(kTakeRetryMilliseconds);
    result = platform.RenameWithoutReplacing(run.order_file, run.aside_file);
  }
  if (result != FileResult::kDone) return result;
  result = FileResult::kInUse;
  for (int attempt = 0; attempt < kTakeAttempts && result == FileResult::kInUse; ++attempt) {
    if (attempt > 0) platform.SleepFor(kTakeRetryMilliseconds);
    result = platform.FactsOfUnsharedFile(run.aside_file, taken);
  }
  if (result != FileResult::kDone) platform.RenameWithoutReplacing(run.aside_file, run.order_file);
  return result;
}

// The order file, moved aside unchanged, gives way to the blocks. At every
// moment the order file's name holds the order or its blocks, or the order
// stands moved aside, which the next run puts back (see
// CompleteCutReplacement). A new order moved in meanwhile is never deleted
// and never replaced by another order's blocks.
Replacement PutBlocksInPlace(OrderRun& run, const FileFacts& scanned, int32_t block_count) {
  Platform& platform = run.platform;
  FileFacts taken;
  const FileResult take = TakeOrderFile(run, &taken);
  // Gone, or something else moved in: no order of ours to replace.
  if (take == FileResult::kMissing) return Replacement::kChanged;
  // Held by another process throughout, or refused: both files stay.
  if (take != FileResult::kDone) return Replacement::kEnded;
  if (!SameUnchangedFile(scanned, taken)) {
    platform.RenameWithoutReplacing(run.aside_file, run.order_file);
    return Replacement::kChanged;
  }
  if (block_count >= 1) {
    const FileResult renamed = platform.RenameWithoutReplacing(kWorkFileName, run.order_file);
    if (renamed == FileResult::kExists) {
      // A new order moved in under the name since the move: the scanned one
      // is overwritten, as that move would have done to it in place.
      platform.RemoveFile(run.aside_file);
      return Replacement::kChanged;
    }
    if (renamed != FileResult::kDone) {
      platform.RenameWithoutReplacing(run.aside_file, run.order_file);
      run.work.reset();
      platform.ShowMessageBox(kWorkWriteText, kWorkCaption);
      return Replacement::kEnded;
    }
  }
  platform.RemoveFile(run.aside_file);
  return Replacement::kEnded;
}

// Replaces the order file by the blocks, or deletes it when there are none,
// when it is the file that was scanned, unchanged. A catchable signal waits
// from the order file's taking to the end of the replacement.
Replacement ReplaceOrderFile(OrderRun& run, std::unique_ptr<InputFile>& order,
                             int32_t block_count) {
  Platform& platform = run.platform;
  const FileFacts scanned = order->OpenedFacts();
  FileFacts now;
  const bool unchanged = order->CurrentFacts(&now) && SameUnchangedFile(scanned, now);
  order.reset();  // closed before it is moved
  if (!unchanged) return Replacement::kChanged;
  platform.DeferTermination();
  const Replacement outcome = PutBlocksInPlace(run, scanned, block_count);
  platform.AllowTermination();
  return outcome;
}

// A run cut short inside its replacement (a kill, a power cut) left the
// order file moved aside. Without an order file the order is put back, to be
// run as any order; beside an order file, which then holds the blocks, the
// replacement had only its last deletion left. Done while holding the work
// file: a run still inside its replacement holds it, and then this run gets
// the work file's message as any run beside it. False when that message has
// been shown.
bool CompleteCutReplacement(OrderRun& run) {
  Platform& platform = run.platform;
  FileFacts aside;
  if (!platform.FactsOfName(run.aside_file, &aside) || aside.kind == FileKind::kMissing) {
    return true;
  }
  FileFacts work;
  const bool work_existed =
      !platform.FactsOfName(kWorkFileName, &work) || work.kind != FileKind::kMissing;
  run.work = OpenWorkFile(platform, kWorkFileName, FileFacts{});
  if (!run.work) {
    platform.ShowMessageBox(kWorkOpenText, kWorkCaption);
    return false;
  }
  FileFacts order;
  if (platform.FactsOfName(run.order_file, &order) && order.kind == FileKind::kMissing) {
    platform.RenameWithoutReplacing(run.aside_file, run.order_file);
  } else {
    platform.RemoveFile(run.aside_file);
  }
  // A work file made only to be held here goes again: a run that then cannot
  // open the order (still held by the run that just replaced it) leaves no
  // work file of its own behind. The scan opens the work file again.
  if (!work_existed) {
    run.work->Discard();
    run.work.reset();
  }
  return true;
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
      // Checked against the name: a new order moved in since the opening is
      // scanned, not left.
      if (!UnchangedSinceOpening(run.platform, *order, run.order_file)) continue;
      if (run.work) run.work->Discard();
      return;
    }
    if (ReplaceOrderFile(run, order, block_count) == Replacement::kEnded) return;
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
  const std::string aside = order.used + kAsideEnding;
  OrderRun run{platform, order.used, order.shown, aside, table, storage, nullptr};
  if (!CompleteCutReplacement(run)) return 0;
  RewriteAndReplace(run);
  return 0;
}

}  // namespace rabaty
