/*
 * Table tests for the two file-fact predicates. Each case starts from the same baseline regular
 * file, alters one field through a lambda and compares the verdict with the expected flag.
 * SameUnchangedFile compares the facts from two looks at one name. IsPlainFileOfOurOwn judges a
 * work file against the order file's facts.
 */
#include "app/file_policy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace rabaty {
namespace {

// Baseline facts that every case starts from; each call builds a fresh copy, so a lambda's change
// never reaches another row or the other side of a comparison.
FileFacts RegularFile() {
  FileFacts facts;
  facts.kind = FileKind::kRegular;
  facts.volume = 7;
  facts.index = 42;
  facts.size = 100;
  facts.modified = 1000;
  facts.links = 1;
  return facts;
}

// Any one fact that differs makes another or a changed file; the link count
// and the attributes do not (a hard link made meanwhile changes no byte).
TEST(SameUnchangedFile, EveryFactThatTellsAChange) {
  struct Case {
    const char* what;
    std::function<void(FileFacts&)> change;
    bool same;
  };
  const std::vector<Case> cases = {
      {"nothing", [](FileFacts&) {}, true},
      {"another link made", [](FileFacts& f) { f.links = 2; }, true},
      {"the modification time alone, same size", [](FileFacts& f) { f.modified += 1; }, false},
      {"the size", [](FileFacts& f) { f.size += 1; }, false},
      {"the index", [](FileFacts& f) { f.index += 1; }, false},
      {"the volume", [](FileFacts& f) { f.volume += 1; }, false},
      {"now a link itself", [](FileFacts& f) { f.kind = FileKind::kLink; }, false},
      {"gone", [](FileFacts& f) { f = FileFacts{}; }, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    FileFacts now = RegularFile();
    row.change(now);
    // The earlier look is always the untouched baseline, so any mismatch comes from the one field
    // the row changed.
    EXPECT_EQ(SameUnchangedFile(RegularFile(), now), row.same);
  }
  // Nothing is the same as nothing.
  EXPECT_FALSE(SameUnchangedFile(FileFacts{}, FileFacts{}));
}

TEST(IsPlainFileOfOurOwn, OnlyARegularFileWithOneLinkThatIsNotTheOrder) {
  // The order differs from the baseline only by index, 43 against 42, so the work file passes;
  // copying the order makes it fail.
  FileFacts order = RegularFile();
  order.index = 43;
  struct Case {
    const char* what;
    std::function<void(FileFacts&)> change;
    bool plain;
  };
  const std::vector<Case> cases = {
      {"a file of its own", [](FileFacts&) {}, true},
      {"a hard link", [](FileFacts& f) { f.links = 2; }, false},
      {"a symbolic link or a junction", [](FileFacts& f) { f.kind = FileKind::kLink; }, false},
      {"a FIFO or a device", [](FileFacts& f) { f.kind = FileKind::kOther; }, false},
      {"a directory", [](FileFacts& f) { f.kind = FileKind::kDirectory; }, false},
      {"hidden or a system file", [](FileFacts& f) { f.hidden_or_system = true; }, false},
      {"the order file itself", [&order](FileFacts& f) { f = order; }, false},
      {"the order's index on another volume",
       [&order](FileFacts& f) {
         // With the order's index but volume 8 against 7, the file is not the order, so the volume
         // takes part in telling the two apart.
         f = order;
         f.volume += 1;
       },
       true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    FileFacts work = RegularFile();
    row.change(work);
    EXPECT_EQ(IsPlainFileOfOurOwn(work, order), row.plain);
  }
  // With no file read yet, only the work file's own facts count.
  EXPECT_TRUE(IsPlainFileOfOurOwn(RegularFile(), FileFacts{}));
}

}  // namespace
}  // namespace rabaty
