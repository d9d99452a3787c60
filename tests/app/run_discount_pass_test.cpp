#include "app/run_discount_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/fake_platform.h"

namespace rabaty {
namespace {

const std::string kOrderPath = "C:\\kasa\\Zamowienie.txt";
const std::string kWorkPath = "C:\\kasa\\Zamowienie.$$$";
const std::string kAsidePath = "C:\\kasa\\Zamowienie.txt.$$$";
const std::string kDefinitionsPath = "C:\\kasa\\rabaty.txt";
// The messages' exact bytes, written out here as an independent check of the
// program's constants.
const std::string kDefinitionsMessage =
    "B\xB3\xB9"
    "d otwarcia pliku z definicjami rabat\xF3w wg grup";
const std::string kOrderMessage =
    "B\xB3\xB9"
    "d otwarcia pliku Zamowienie.txt";
const std::string kWorkOpenMessage =
    "B\xB3\xB9"
    "d otwarcia pliku Zamowienie.$$$";
const std::string kWorkWriteMessage =
    "B\xB3\xB9"
    "d zapisu pliku Zamowienie.$$$";
const std::string kOrder = "[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nGrupa=5\r\n";
const std::string kBlock = "[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nRabat=7.50\r\n#PRZELICZ\r\n";

// A platform with a definitions file giving group 5 the rate 7.5 and an
// order whose one position is of group 5.
struct RunFixture : testing::Test {
  void SetUp() override {
    platform.files[kDefinitionsPath] = "5,7.5\r\n";
    platform.files[kOrderPath] = kOrder;
  }

  int32_t Run(std::vector<const char*> words) {
    // The run reads the arguments only; they stay as given.
    storage.assign(words.begin(), words.end());
    ArgumentVector arguments;
    int n = 1;
    for (std::string& word : storage) arguments.vector[n++] = word.data();
    arguments.vector[n] = nullptr;
    arguments.count = n;
    return RunDiscountPass(platform, arguments);
  }

  int32_t RunWithDefinitions() { return Run({"rabaty.txt"}); }

  void ExpectFiles(std::map<std::string, std::string> expected) {
    expected[kDefinitionsPath] = platform.files[kDefinitionsPath];
    EXPECT_EQ(platform.files, expected);
  }

  void ExpectOneMessage(const std::string& text, const std::string& caption) {
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, text);
    EXPECT_EQ(platform.messages[0].caption, caption);
    // Every file is closed before the message is shown.
    EXPECT_EQ(platform.log.back().find(" while a file is open"), std::string::npos);
  }

  FakePlatform platform;
  std::vector<std::string> storage;
};

TEST_F(RunFixture, BlocksReplaceTheOrder) {
  EXPECT_EQ(RunWithDefinitions(), 0);
  EXPECT_TRUE(platform.messages.empty());
  ExpectFiles({{kOrderPath, kBlock}});
  const std::vector<std::string> expected_log = {
      "open-read " + kDefinitionsPath,
      "look " + kDefinitionsPath,
      "look-name " + kDefinitionsPath,
      "close " + kDefinitionsPath,
      // No order left moved aside by a run cut short.
      "look-name " + kAsidePath,
      "open-read " + kOrderPath,
      "open-write " + kWorkPath,
      "restart " + kWorkPath,
      // The blocks reach the disk before the order is touched, and the work
      // file is held until its rename is done.
      "sync " + kWorkPath,
      "close " + kWorkPath,
      "look " + kOrderPath,
      "close " + kOrderPath,
      // From the taking of the order file to the end of its replacement no
      // signal ends the run. The order is moved aside and what was moved is
      // compared with what was scanned; only then do the blocks take its
      // name, and the order moved aside goes last.
      "defer",
      "rename " + kOrderPath + " " + kAsidePath,
      "look-unshared " + kAsidePath,
      "rename " + kWorkPath + " " + kOrderPath,
      "remove " + kAsidePath,
      "allow",
      "release " + kWorkPath,
  };
  EXPECT_EQ(platform.log, expected_log);
}

TEST_F(RunFixture, NoBlockDeletesTheOrderAndLeavesAnEmptyWorkFile) {
  platform.files[kDefinitionsPath] = "6,7.5\r\nno comma\r\n";
  EXPECT_EQ(RunWithDefinitions(), 0);
  EXPECT_TRUE(platform.messages.empty());
  ExpectFiles({{kWorkPath, ""}});
}

TEST_F(RunFixture, EarlierWorkFileIsEmptiedFirst) {
  platform.files[kWorkPath] = "[Poz]\r\nDanie=9\r\n";
  EXPECT_EQ(RunWithDefinitions(), 0);
  ExpectFiles({{kOrderPath, kBlock}});
}

TEST_F(RunFixture, FurtherArgumentsAreIgnored) {
  EXPECT_EQ(Run({"rabaty.txt", "nonexistent.txt", ""}), 0);
  ExpectFiles({{kOrderPath, kBlock}});
}

TEST_F(RunFixture, MissingArgument) {
  EXPECT_EQ(Run({}), 0);
  ExpectOneMessage("Brak parametru - plik z definicjami rabat\xF3w", "uwaga");
  EXPECT_EQ(platform.log.size(), 1u);  // only the message: no file touched
  ExpectFiles({{kOrderPath, kOrder}});
}

TEST_F(RunFixture, DefinitionsCannotBeOpened) {
  EXPECT_EQ(Run({"brak\\rabaty x.txt"}), 0);
  ExpectOneMessage(kDefinitionsMessage, "brak\\rabaty x.txt");
  ExpectFiles({{kOrderPath, kOrder}});
  EXPECT_EQ(platform.log.size(), 2u);  // the failed open and the message
}

TEST_F(RunFixture, DefinitionsReadError) {
  platform.read_fails_after[kDefinitionsPath] = 3;
  EXPECT_EQ(RunWithDefinitions(), 0);
  ExpectOneMessage(kDefinitionsMessage, "rabaty.txt");
  ExpectFiles({{kOrderPath, kOrder}});
}

TEST_F(RunFixture, OrderCannotBeOpened) {
  platform.files.erase(kOrderPath);
  EXPECT_EQ(RunWithDefinitions(), 0);
  ExpectOneMessage(kOrderMessage, kOrderPath);
  ExpectFiles({});  // the work file was not created
}

TEST_F(RunFixture, CurrentDirectoryCannotBeFetched) {
  platform.current_directory_fails = true;
  EXPECT_EQ(RunWithDefinitions(), 0);
  ExpectOneMessage(kOrderMessage, "\\Zamowienie.txt");
  ExpectFiles({{kOrderPath, kOrder}});
}

TEST_F(RunFixture, WorkFileCannotBeOpened) {
  platform.directories.insert(kWorkPath);
  EXPECT_EQ(RunWithDefinitions(), 0);
  ExpectOneMessage(kWorkOpenMessage, "Uwaga");
  ExpectFiles({{kOrderPath, kOrder}});
}

// A second run while the first one writes, and a work file that is the order
// file under another name: either would lose the order if it were emptied.
TEST_F(RunFixture, WorkFileThatMustNotBeEmptied) {
  for (bool held : {true, false}) {
    SCOPED_TRACE(held ? "held by another run" : "a link to the order file");
    platform = FakePlatform();
    SetUp();
    if (held) {
      platform.files[kWorkPath] = "[Poz]\r\nDanie=9\r\n";
      platform.held.insert(kWorkPath);
    } else {
      platform.links[kWorkPath] = kOrderPath;
    }
    const std::map<std::string, std::string> before = platform.files;
    EXPECT_EQ(RunWithDefinitions(), 0);
    ExpectOneMessage(kWorkOpenMessage, "Uwaga");
    EXPECT_EQ(platform.files, before);
  }
}

TEST_F(RunFixture, FailedSyncLeavesTheOrder) {
  platform.sync_fails.insert(kWorkPath);
  EXPECT_EQ(RunWithDefinitions(), 0);
  ExpectOneMessage(kWorkWriteMessage, "Uwaga");
  EXPECT_EQ(platform.files[kOrderPath], kOrder);
  EXPECT_EQ(platform.log[platform.log.size() - 2], "release " + kWorkPath);
}

TEST_F(RunFixture, OrderReadErrorLeavesTheOrder) {
  platform.read_fails_after[kOrderPath] = 10;
  EXPECT_EQ(RunWithDefinitions(), 0);
  ExpectOneMessage(kOrderMessage, kOrderPath);
  EXPECT_EQ(platform.files[kOrderPath], kOrder);
  for (const std::string& entry : platform.log) {
    EXPECT_EQ(entry.find("remove"), std::string::npos);
    EXPECT_EQ(entry.find("rename"), std::string::npos);
  }
}

TEST_F(RunFixture, WriteErrorLeavesTheOrder) {
  platform.write_capacity[kWorkPath] = kBlock.size() - 1;
  EXPECT_EQ(RunWithDefinitions(), 0);
  ExpectOneMessage(kWorkWriteMessage, "Uwaga");
  EXPECT_EQ(platform.files[kOrderPath], kOrder);
}

TEST_F(RunFixture, CloseErrorOfTheWorkFileLeavesTheOrder) {
  platform.close_fails.insert(kWorkPath);
  EXPECT_EQ(RunWithDefinitions(), 0);
  ExpectOneMessage(kWorkWriteMessage, "Uwaga");
  EXPECT_EQ(platform.files[kOrderPath], kOrder);
}

TEST_F(RunFixture, OrderThatCannotBeMovedKeepsBothFiles) {
  platform.rename_fails.insert(kOrderPath);
  EXPECT_EQ(RunWithDefinitions(), 0);
  EXPECT_TRUE(platform.messages.empty());
  ExpectFiles({{kOrderPath, kOrder}, {kWorkPath, kBlock}});
}

TEST_F(RunFixture, AtTheRootTheSeparatorIsDoubled) {
  platform.current_directory = "C:\\";
  platform.files.clear();
  platform.files["C:\\rabaty.txt"] = "5,7.5\r\n";
  EXPECT_EQ(Run({"C:\\rabaty.txt"}), 0);
  ExpectOneMessage(kOrderMessage, "C:\\\\Zamowienie.txt");
}

TEST_F(RunFixture, LongCurrentDirectoryIsUsedWhole) {
  const std::string directory = "C:\\" + std::string(300, 'k');
  platform.current_directory = directory;
  platform.files.clear();
  platform.files[kDefinitionsPath] = "5,7.5\r\n";
  platform.files[directory + "\\Zamowienie.txt"] = kOrder;
  EXPECT_EQ(Run({kDefinitionsPath.c_str()}), 0);
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(platform.files[directory + "\\Zamowienie.txt"], kBlock);
  EXPECT_EQ(platform.files.count(directory + "\\Zamowienie.$$$"), 0u);
}

// Where the platform reaches the order file by its bare name, every file
// operation uses that name, and only the message shows the full path.
TEST_F(RunFixture, OrderFileByTheNameThePlatformGives) {
  platform.relative_names = true;
  platform.current_directory = "C:\\" + std::string(5000, 'k');
  platform.files.clear();
  platform.files[kDefinitionsPath] = "5,7.5\r\n";
  platform.files[platform.current_directory + "\\Zamowienie.txt"] = kOrder;
  EXPECT_EQ(Run({kDefinitionsPath.c_str()}), 0);
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(platform.files[platform.current_directory + "\\Zamowienie.txt"], kBlock);
  const std::vector<std::string> expected_paths = {
      kDefinitionsPath, kDefinitionsPath, "Zamowienie.txt.$$$", "Zamowienie.txt",
      "Zamowienie.$$$", "Zamowienie.txt", "Zamowienie.txt.$$$", "Zamowienie.txt.$$$",
      "Zamowienie.$$$", "Zamowienie.txt", "Zamowienie.txt.$$$"};
  EXPECT_EQ(platform.paths_given, expected_paths);
  platform.files.erase(platform.current_directory + "\\Zamowienie.txt");
  EXPECT_EQ(Run({kDefinitionsPath.c_str()}), 0);
  ExpectOneMessage(kOrderMessage, platform.current_directory + "\\Zamowienie.txt");
}

// How many entries of the log begin with `prefix`.
size_t CountLog(const std::vector<std::string>& log, const std::string& prefix) {
  size_t count = 0;
  for (const std::string& entry : log) count += entry.starts_with(prefix) ? size_t{1} : size_t{0};
  return count;
}

TEST_F(RunFixture, DefinitionsChangedWhileReadAreReadAgain) {
  platform.changes[kDefinitionsPath] = {"5,10\r\n"};
  EXPECT_EQ(RunWithDefinitions(), 0);
  EXPECT_TRUE(platform.messages.empty());
  // The second version's rate alone: the table starts empty for each reading.
  ExpectFiles({{kOrderPath, "[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nRabat=10.00\r\n#PRZELICZ\r\n"}});
  EXPECT_EQ(CountLog(platform.log, "open-read " + kDefinitionsPath), 2u);
}

TEST_F(RunFixture, DefinitionsThatKeepChangingGetTheirMessage) {
  platform.changes[kDefinitionsPath] = {"5,1\r\n", "5,2\r\n", "5,3\r\n", "5,4\r\n", "5,5\r\n"};
  EXPECT_EQ(RunWithDefinitions(), 0);
  ExpectOneMessage(kDefinitionsMessage, "rabaty.txt");
  EXPECT_EQ(CountLog(platform.log, "open-read " + kDefinitionsPath), 4u);
  EXPECT_EQ(platform.files[kOrderPath], kOrder);
  EXPECT_EQ(CountLog(platform.log, "open-read " + kOrderPath), 0u);
}

// Rewritten, grown, cut short or replaced under its name: the order file is
// scanned again from a fresh opening into the emptied work file.
TEST_F(RunFixture, OrderChangedMeanwhileIsScannedAgain) {
  const std::string grown = kOrder + "[Poz]\r\nDanie=3\r\nPozWDaniu=1\r\nGrupa=5\r\n";
  platform.changes[kOrderPath] = {grown};
  EXPECT_EQ(RunWithDefinitions(), 0);
  EXPECT_TRUE(platform.messages.empty());
  ExpectFiles(
      {{kOrderPath, kBlock + "[Poz]\r\nDanie=3\r\nPozWDaniu=1\r\nRabat=7.50\r\n#PRZELICZ\r\n"}});
  EXPECT_EQ(CountLog(platform.log, "open-read " + kOrderPath), 2u);
  EXPECT_EQ(CountLog(platform.log, "open-write " + kWorkPath), 1u);
  // Emptied at its opening and again for the second scan.
  EXPECT_EQ(CountLog(platform.log, "restart " + kWorkPath), 2u);
  EXPECT_EQ(CountLog(platform.log, "remove "), 1u);
  // The termination requests wait only around the replacement, which the
  // changed order file never reached.
  EXPECT_EQ(CountLog(platform.log, "defer"), 1u);
  EXPECT_EQ(CountLog(platform.log, "allow"), 1u);
}

TEST_F(RunFixture, OrderThatKeepsChangingIsNeverDeleted) {
  const std::string last = "[Poz]\r\nDanie=4\r\nPozWDaniu=1\r\nGrupa=5\r\n";
  platform.changes[kOrderPath] = {kOrder, kOrder, kOrder, last, kOrder};
  EXPECT_EQ(RunWithDefinitions(), 0);
  ExpectOneMessage(kOrderMessage, kOrderPath);
  EXPECT_EQ(CountLog(platform.log, "open-read " + kOrderPath), 4u);
  EXPECT_EQ(CountLog(platform.log, "remove "), 0u);
  EXPECT_EQ(CountLog(platform.log, "rename "), 0u);
  EXPECT_EQ(platform.files[kOrderPath], last);
}

// A second run that starts after the first has replaced the order finds
// only blocks: it leaves them, and does not even open the work file.
TEST_F(RunFixture, ARunsResultIsLeftAlone) {
  // Also with what the reading rules make no difference of: one more CR LF,
  // LF line ends, a 0x1A at the end.
  const std::string results[] = {
      kBlock + kBlock,
      kBlock + "\r\n",
      "[Poz]\nDanie=1\nPozWDaniu=2\nRabat=7.50\n#PRZELICZ\n",
      kBlock + "\x1A",
  };
  for (const char* definitions : {"5,7.5\r\n", "0,50\r\n"}) {
    for (const std::string& result : results) {
      SCOPED_TRACE(definitions + result);
      platform = FakePlatform();
      platform.files[kDefinitionsPath] = definitions;
      platform.files[kOrderPath] = result;
      EXPECT_EQ(RunWithDefinitions(), 0);
      EXPECT_TRUE(platform.messages.empty());
      ExpectFiles({{kOrderPath, result}});
      EXPECT_EQ(CountLog(platform.log, "open-write "), 0u);
    }
  }
}

TEST_F(RunFixture, ARunsResultMovedInDuringTheScanIsLeftAlone) {
  platform.changes[kOrderPath] = {kBlock};
  EXPECT_EQ(RunWithDefinitions(), 0);
  EXPECT_TRUE(platform.messages.empty());
  // The work file of the first scan goes: its blocks were for an order that
  // is gone.
  ExpectFiles({{kOrderPath, kBlock}});
  EXPECT_EQ(CountLog(platform.log, "remove "), 0u);
}

// Definitions written less than the settle interval (250 ms) ago may still be
// being written: the run waits until they have been still that long.
constexpr int64_t kTicksPerMs = kClockTicksPerMillisecond;

std::vector<std::string> Sleeps(const std::vector<std::string>& log) {
  std::vector<std::string> sleeps;
  for (const std::string& entry : log) {
    if (entry.starts_with("sleep ")) sleeps.push_back(entry);
  }
  return sleeps;
}

TEST_F(RunFixture, DefinitionsAreReadOnceTheyHaveBeenStillForTheInterval) {
  struct Case {
    const char* what;
    int64_t age;  // now minus the last write, in clock ticks
    std::vector<std::string> sleeps;
  };
  const Case cases[] = {
      {"written just now", 0, {"sleep 250"}},
      {"100 ms ago", 100 * kTicksPerMs, {"sleep 150"}},
      {"a tick less than the interval ago: the rest rounds up", 250 * kTicksPerMs - 1, {"sleep 1"}},
      {"the interval ago", 250 * kTicksPerMs, {}},
      {"an hour ago", 3600000 * kTicksPerMs, {}},
      {"100 ms ahead: a whole interval, then the rest",
       -100 * kTicksPerMs,
       {"sleep 250", "sleep 100"}},
      {"an interval or more ahead: another clock, no writer", -250 * kTicksPerMs, {}},
      {"a day ahead", -86400000 * kTicksPerMs, {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    platform = FakePlatform();
    platform.files[kDefinitionsPath] = "5,7.5\r\n";
    platform.modified[kDefinitionsPath] = platform.now - row.age;
    platform.files[kOrderPath] = kOrder;
    EXPECT_EQ(RunWithDefinitions(), 0);
    EXPECT_EQ(Sleeps(platform.log), row.sleeps);
    ExpectFiles({{kOrderPath, kBlock}});
    // Closed during the wait: an editor's save never waits on the run.
    for (size_t i = 1; i < platform.log.size(); ++i) {
      if (platform.log[i].starts_with("sleep ")) {
        EXPECT_EQ(platform.log[i - 1], "close " + kDefinitionsPath);
      }
    }
  }
}

// An editor's save in two writes: the first half, then, while the run waits,
// the whole. The run must read the whole, never the half.
TEST_F(RunFixture, ASaveInTwoWritesIsReadWhole) {
  platform.WriteNow(kDefinitionsPath, "1,3\r\n");
  platform.during_sleeps = {[&] {
    platform.files[kDefinitionsPath] = "1,3\r\n5,7.5\r\n";
    platform.modified[kDefinitionsPath] = platform.now + 40 * kTicksPerMs;
  }};
  EXPECT_EQ(RunWithDefinitions(), 0);
  EXPECT_TRUE(platform.messages.empty());
  // The second write is 40 ms into the first wait, so the second wait is the
  // interval less the 210 ms that are left of the first.
  EXPECT_EQ(Sleeps(platform.log), (std::vector<std::string>{"sleep 250", "sleep 40"}));
  ExpectFiles({{kOrderPath, kBlock}});
}

// A writer at work for ever: the run waits four times, then goes on with
// what the file holds.
TEST_F(RunFixture, DefinitionsThatAreAlwaysFreshAreReadAfterFourWaits) {
  platform.WriteNow(kDefinitionsPath, "5,1\r\n");
  for (int rate = 2; rate <= 6; ++rate) {
    // Written again as each wait ends.
    platform.during_sleeps.push_back([&, rate] {
      platform.files[kDefinitionsPath] = "5," + std::to_string(rate) + "\r\n";
      platform.modified[kDefinitionsPath] = platform.now + 250 * kTicksPerMs;
    });
  }
  EXPECT_EQ(RunWithDefinitions(), 0);
  EXPECT_EQ(Sleeps(platform.log).size(), 4u);
  ExpectFiles({{kOrderPath, "[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nRabat=5.00\r\n#PRZELICZ\r\n"}});
}

// Definitions without a rate, an old or a fresh file alike, are looked at
// once more after the interval: a save caught between its emptying and its
// writing, where the clock is too coarse to tell it.
TEST_F(RunFixture, DefinitionsWithoutARateAreLookedAtOnceMore) {
  struct Case {
    const char* what;
    const char* first;
    bool fresh;
    const char* after_wait;  // null: unchanged
    std::string order_after;
    std::vector<std::string> sleeps;
  };
  const Case cases[] = {
      {"empty, then written", "", false, "5,7.5\r\n", kBlock, {"sleep 250"}},
      {"a rate of 0, then written", "5,0\r\n", false, "5,7.5\r\n", kBlock, {"sleep 250"}},
      {"empty and fresh, then written", "", true, "5,7.5\r\n", kBlock, {"sleep 250", "sleep 250"}},
      {"still empty: the order goes, as for any such file", "", false, nullptr, "", {"sleep 250"}},
      {"still without a rate", "5,0\r\n", false, nullptr, "", {"sleep 250"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    platform = FakePlatform();
    platform.files[kDefinitionsPath] = row.first;
    if (row.fresh) platform.modified[kDefinitionsPath] = platform.now;
    platform.files[kOrderPath] = kOrder;
    const size_t last_wait = row.sleeps.size() - 1;
    platform.during_sleeps.resize(last_wait + 1);
    if (row.after_wait != nullptr) {
      // Written with an old time: the clock cannot tell this from a file
      // that was always so.
      platform.during_sleeps[last_wait] = [&] {
        platform.files[kDefinitionsPath] = row.after_wait;
      };
    }
    EXPECT_EQ(RunWithDefinitions(), 0);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(Sleeps(platform.log), row.sleeps);
    if (row.order_after.empty()) {
      ExpectFiles({{kWorkPath, ""}});
    } else {
      ExpectFiles({{kOrderPath, row.order_after}});
    }
  }
}

// The order file is always fresh (the point-of-sale system writes it and
// then starts the run): it is never waited for.
TEST_F(RunFixture, AFreshOrderIsNotWaitedFor) {
  platform.modified[kOrderPath] = platform.now;
  EXPECT_EQ(RunWithDefinitions(), 0);
  EXPECT_TRUE(Sleeps(platform.log).empty());
  ExpectFiles({{kOrderPath, kBlock}});
}

}  // namespace
}  // namespace rabaty

namespace rabaty {
namespace {

const std::string kNewOrder = "[Poz]\r\nDanie=8\r\nPozWDaniu=1\r\nGrupa=5\r\n";
const std::string kNewBlock = "[Poz]\r\nDanie=8\r\nPozWDaniu=1\r\nRabat=7.50\r\n#PRZELICZ\r\n";

// How many steps a whole run takes, for the tests that stop or fail it at
// each of them.
int StepsOfAWholeRun(const std::string& definitions) {
  FakePlatform platform;
  platform.files[kDefinitionsPath] = definitions;
  platform.files[kOrderPath] = kOrder;
  ArgumentVector arguments;
  std::string word = "rabaty.txt";
  arguments.vector[1] = word.data();
  arguments.vector[2] = nullptr;
  arguments.count = 2;
  RunDiscountPass(platform, arguments);
  return platform.steps;
}

// A run stopped dead at any step (a kill, a power cut), then the next run:
// the folder ends as one whole run leaves it, with blocks and without. In
// between the order or its blocks always stand under the order's name, or
// the order stands moved aside for the next run to put back: the order is
// never lost, the blocks never stranded.
TEST_F(RunFixture, ARunStoppedAtAnyStepIsCompletedByTheNext) {
  struct Case {
    const char* definitions;
    std::map<std::string, std::string> completed;
  };
  const std::vector<Case> cases = {
      {"5,7.5\r\n", {{kOrderPath, kBlock}}},
      {"6,7.5\r\n", {{kWorkPath, ""}}},
  };
  for (const Case& row : cases) {
    const int steps = StepsOfAWholeRun(row.definitions);
    ASSERT_GT(steps, 10);
    for (int stop = 1; stop <= steps; ++stop) {
      SCOPED_TRACE(std::string(row.definitions) + " stopped at step " + std::to_string(stop));
      platform = FakePlatform();
      platform.files[kDefinitionsPath] = row.definitions;
      platform.files[kOrderPath] = kOrder;
      platform.kill_at_step = stop;
      RunWithDefinitions();
      const bool order_stands = platform.files.count(kOrderPath) != 0;
      const bool aside = platform.files.count(kAsidePath) != 0;
      EXPECT_TRUE(order_stands || aside);
      if (order_stands) {
        const std::string& left = platform.files[kOrderPath];
        EXPECT_TRUE(left == kOrder || left == kBlock) << left;
      }
      if (aside) {
        EXPECT_EQ(platform.files[kAsidePath], kOrder);
      }

      FakePlatform next;
      next.files = platform.files;
      platform = std::move(next);
      RunWithDefinitions();
      EXPECT_TRUE(platform.messages.empty());
      ExpectFiles(row.completed);
    }
  }
}

// A call that fails at any step: the run ends with the order as it was (a
// message, or both files left), or completed; the next run completes it.
TEST_F(RunFixture, ACallFailingAtAnyStepNeverLosesTheOrder) {
  const int steps = StepsOfAWholeRun("5,7.5\r\n");
  for (int failing = 1; failing <= steps; ++failing) {
    SCOPED_TRACE("failing at step " + std::to_string(failing));
    platform = FakePlatform();
    SetUp();
    platform.fail_at_step = failing;
    RunWithDefinitions();
    ASSERT_EQ(platform.files.count(kOrderPath), 1u);
    const std::string& left = platform.files[kOrderPath];
    EXPECT_TRUE(left == kOrder || left == kBlock) << left;
    if (left == kOrder) {
      EXPECT_EQ(platform.files.count(kAsidePath), 0u);
    }

    FakePlatform next;
    next.files = platform.files;
    platform = std::move(next);
    RunWithDefinitions();
    EXPECT_TRUE(platform.messages.empty());
    ExpectFiles({{kOrderPath, kBlock}});
  }
}

// A run cut short left the order moved aside: without an order file it is
// put back and run, beside one (the blocks) it only goes. Either is done
// while the run holds the work file.
TEST_F(RunFixture, AnOrderLeftMovedAsideIsPutBackOrDeleted) {
  for (bool blocks_in_place : {false, true}) {
    SCOPED_TRACE(blocks_in_place ? "the blocks in place" : "no order file");
    platform = FakePlatform();
    platform.files[kDefinitionsPath] = "5,7.5\r\n";
    platform.files[kAsidePath] = kOrder;
    platform.files[kWorkPath] = kBlock;
    if (blocks_in_place) {
      platform.files[kOrderPath] = kBlock;
      platform.files.erase(kWorkPath);
    }
    EXPECT_EQ(RunWithDefinitions(), 0);
    EXPECT_TRUE(platform.messages.empty());
    ExpectFiles({{kOrderPath, kBlock}});
    EXPECT_LT(std::find(platform.log.begin(), platform.log.end(), "open-write " + kWorkPath),
              std::find_if(platform.log.begin(), platform.log.end(), [](const std::string& e) {
                return e.find(kAsidePath) != std::string::npos && !e.starts_with("look-name");
              }));
  }
  // Another run inside its replacement holds the work file: this one changes
  // nothing and says so, as any run beside another.
  platform = FakePlatform();
  platform.files[kDefinitionsPath] = "5,7.5\r\n";
  platform.files[kAsidePath] = kOrder;
  platform.files[kWorkPath] = kBlock;
  platform.held.insert(kWorkPath);
  const std::map<std::string, std::string> before = platform.files;
  EXPECT_EQ(RunWithDefinitions(), 0);
  ExpectOneMessage(kWorkOpenMessage, "Uwaga");
  EXPECT_EQ(platform.files, before);
}

// Completing a cut replacement beside an order that cannot be read (a run
// still holding its blocks, under Windows): the order's message, and no work
// file made only for the completion is left behind.
TEST_F(RunFixture, ACompletionBesideAnUnreadableOrderLeavesNoWorkFile) {
  platform = FakePlatform();
  platform.files[kDefinitionsPath] = "5,7.5\r\n";
  platform.files[kAsidePath] = kOrder;
  platform.files[kOrderPath] = kBlock;
  platform.read_fails_after[kOrderPath] = 0;
  EXPECT_EQ(RunWithDefinitions(), 0);
  ExpectOneMessage(kOrderMessage, kOrderPath);
  ExpectFiles({{kOrderPath, kBlock}});
}

// A new order moved in between the look at the scanned one and its taking,
// or between the taking and the blocks' rename: it is never deleted and
// never replaced by the older order's blocks; it is scanned.
TEST_F(RunFixture, ANewOrderMovedInMeanwhileIsScanned) {
  for (const std::string& moment :
       {"rename " + kOrderPath + " " + kAsidePath, "rename " + kWorkPath + " " + kOrderPath}) {
    SCOPED_TRACE(moment);
    platform = FakePlatform();
    SetUp();
    platform.before_call[moment] = [this] { platform.MoveIn(kOrderPath, kNewOrder); };
    EXPECT_EQ(RunWithDefinitions(), 0);
    EXPECT_TRUE(platform.messages.empty());
    ExpectFiles({{kOrderPath, kNewBlock}});
  }
}

// The blocks-only verdict holds only while the name still names the file
// read: a new order moved in since is scanned, not left.
TEST_F(RunFixture, ABlocksOnlyVerdictIsCheckedAgainstTheName) {
  platform.files[kOrderPath] = kBlock;
  platform.before_call["look-name " + kOrderPath] = [this] {
    platform.MoveIn(kOrderPath, kNewOrder);
  };
  EXPECT_EQ(RunWithDefinitions(), 0);
  EXPECT_TRUE(platform.messages.empty());
  ExpectFiles({{kOrderPath, kNewBlock}});
}

// A rename of the blocks that fails (EIO, EACCES) puts the order back and
// says that the work file could not be written.
TEST_F(RunFixture, FailingRenameOfTheBlocksPutsTheOrderBack) {
  platform.rename_fails.insert(kWorkPath);
  EXPECT_EQ(RunWithDefinitions(), 0);
  ExpectOneMessage(kWorkWriteMessage, "Uwaga");
  EXPECT_EQ(platform.files[kOrderPath], kOrder);
  EXPECT_EQ(platform.files.count(kAsidePath), 0u);
}

// Another process's short look at the order (a second run telling a
// result) refuses its taking for a moment: tried again after a short wait,
// a bounded number of times, then both files stay.
TEST_F(RunFixture, AnOrderHeldForAMomentIsTakenOnceFree) {
  struct Case {
    const char* what;
    std::string path;
    int refusals;
    std::map<std::string, std::string> left;
  };
  const std::vector<Case> cases = {
      {"the move, briefly", kOrderPath, 3, {{kOrderPath, kBlock}}},
      {"the unshared look, briefly", kAsidePath, 2, {{kOrderPath, kBlock}}},
      {"the move, throughout", kOrderPath, 1000, {{kOrderPath, kOrder}, {kWorkPath, kBlock}}},
      {"the unshared look, throughout",
       kAsidePath,
       1000,
       {{kOrderPath, kOrder}, {kWorkPath, kBlock}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    platform = FakePlatform();
    SetUp();
    if (row.path == kOrderPath) {
      platform.in_use[row.path] = row.refusals;
    } else {
      platform.in_use_sharing_delete[row.path] = row.refusals;
    }
    EXPECT_EQ(RunWithDefinitions(), 0);
    EXPECT_TRUE(platform.messages.empty());
    ExpectFiles(row.left);
    const size_t sleeps = CountLog(platform.log, "sleep ");
    EXPECT_EQ(sleeps, row.refusals < 10 ? size_t(row.refusals) : 9u);
  }
}

}  // namespace
}  // namespace rabaty
