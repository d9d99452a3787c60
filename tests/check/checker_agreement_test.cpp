// The checker against rabaty's own run, over random folders: definitions
// that mix the correct forms with the traps, and orders of every kind the
// run tells apart (orders with traps, finished results, results changed by
// hand, orders with no block, empty ones). In each folder the checker's
// report must say what the run then does: its table the rates of the run's
// blocks, its positions the run's blocks byte for byte, its last line the
// run's outcome, and its first line a verdict that matches its exit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_discount_pass.h"
#include "check/checker.h"
#include "check/preview_platform.h"
#include "order/order_rewrite.h"
#include "support/checker_run.h"
#include "support/fake_platform.h"
#include "support/memory_streams.h"

namespace rabaty {
namespace {

const std::string kDefinitionsPath = "C:\\kasa\\rabaty.txt";
const std::string kOrderPath = "C:\\kasa\\Zamowienie.txt";
const std::string kWorkPath = "C:\\kasa\\Zamowienie.$$$";
constexpr int kFolders = 300;
constexpr int kGroups = 500;

class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  // 0 <= result < n
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
  size_t Index(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine_); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine_) < p; }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Index(N)];
  }

 private:
  std::mt19937 engine_;
};

std::string Number(int value) { return std::to_string(value); }

// 1 to 40 lines of the correct forms and the traps the checker knows.
std::string RandomDefinitions(Random& random) {
  static const char* const kRates[] = {"10",    "7.5", "12,5", "-3",  "0",        "0.125",
                                       "2.675", "inf", "-INF", "nan", "NAN(IND)", "1e2",
                                       "0x1p3", "150", " 5",   "+4",  "0.001",    "-0"};
  std::string file;
  if (random.Chance(0.05)) {  // a file that gives no rate at all
    file = "# bez rabatu\r\n";
    if (random.Chance(0.5)) file += "0-499,0\r\n";
    return file;
  }
  if (random.Chance(0.1)) file += "\xEF\xBB\xBF";
  const int lines = 1 + random.Below(40);
  for (int i = 0; i < lines; ++i) {
    const int lower = random.Chance(0.6) ? random.Below(40) : random.Below(620) - 10;
    const std::string low = Number(lower);
    const std::string up = Number(lower + random.Below(30) - 5);
    const std::string rate = random.Pick(kRates);
    std::string line;
    switch (random.Below(14)) {
      case 0:
      case 1:
      case 2:
        line = low + "," + rate;
        break;
      case 3:
      case 4:
      case 5:
        line = low + "-" + up + "," + rate;
        break;
      case 6:
        line = low + "-" + up + ";" + rate;
        break;
      case 7:
        line = low + "\x96" + up + "," + rate;
        break;
      case 8:
        line = "# " + low + "," + rate + " komentarz";
        break;
      case 9:
        line = random.Chance(0.5) ? "Napoje - " + low + "%, od pon." : low + " " + rate;
        break;
      case 10:
        line = std::string(260, ' ') + low + "," + rate;
        break;
      case 11:
        line = random.Chance(0.5) ? low + "," + rate + " - uwaga"
                                  : low + (random.Chance(0.5) ? " " : "\t") +
                                        Number(random.Below(30)) + "," + Number(random.Below(10));
        break;
      case 12:
        line = random.Chance(0.5) ? up + "-" + low + "," + rate
                                  : (random.Chance(0.5) ? "Grupa " : "") + low + "," + rate +
                                        (random.Chance(0.5) ? "%" : " z\xB3");
        break;
      default:
        line = low + ";" + up + ";" + Number(random.Below(20)) + "," + Number(random.Below(10));
        break;
    }
    file += line + (random.Chance(0.7) ? "\r\n" : "\n");
    if (random.Chance(0.02)) file += '\x1A';
  }
  return file;
}

// A position of every group 0..499 in a shuffled order, the one of group
// groups[i] with PozWDaniu=i+1 (no trap has a PozWDaniu from 1 to 500, so
// the run's blocks tell every group's rate), and among them the traps.
std::string OrderOfEveryGroup(Random& random, std::vector<int>& groups) {
  groups.clear();
  for (int g = 0; g < kGroups; ++g) groups.push_back(g);
  for (size_t g = groups.size() - 1; g > 0; --g) std::swap(groups[g], groups[random.Index(g + 1)]);
  std::string order = "[Naglowek]\r\nGrupa=5\r\n";
  for (int i = 0; i < kGroups; ++i) {
    const std::string g = Number(groups[static_cast<size_t>(i)]);
    order += "[Poz]\r\nDanie=" + g + "\r\nPozWDaniu=" + Number(i + 1) +
             "\r\nNazwa=x\r\nGrupa=" + g + "\r\nRabat=3\r\n";
    switch (random.Below(40)) {
      case 0:
        order += "[POZ]\r\nDanie=9\r\nGrupa=5\r\n";
        break;
      case 1:
        order += "[Poz]\r\nDanie=" + Number(1000 + i) + "\r\n grupa=" + g + "\r\n";
        break;
      case 2:
        order += "[Poz1]\r\nDanie=" + Number(2000 + i) +
                 "\r\nGrupa=" + Number(random.Below(520) - 10) + "\r\n";
        break;
      case 3:
        order += "[Inne]\r\nGrupa=" + g + "\r\n";
        break;
      case 4:
        order += "  [Poz]\r\nDanie=" + Number(3000 + i) + "\r\n";
        break;
      case 5:
        order += "[Poz]\r\nDanie=" + Number(4000 + i) + "\r\nGrupa=\r\n";
        break;
      case 6:
        order += "[Poz]\r\nNazwa=y\r\nGrupa=" + g + "\r\n";
        break;
      default:
        break;
    }
  }
  if (random.Chance(0.05)) order += "\x1A[Poz]\r\nGrupa=1\r\n";
  return order;
}

// What a run writes: 1 to 20 blocks, as the work file has them.
std::string FinishedResult(Random& random) {
  static const double kRates[] = {7.5, 10, 12.5, 0.125, -3, 100, 2.675, 1e300};
  std::string result;
  const int blocks = 1 + random.Below(20);
  for (int i = 0; i < blocks; ++i) {
    char text[kDiscountBlockCapacity];
    const DiscountBlock block{random.Below(100), random.Below(10), random.Pick(kRates)};
    result.append(text, FormatDiscountBlock(block, text));
  }
  return result;
}

// A result changed so that it is no longer exactly one: the run scans it as
// an order.
std::string ChangedResult(Random& random) {
  std::string result = FinishedResult(random);
  switch (random.Below(5)) {
    case 0:  // a line end without its CR
      result.erase(result.find('\r', random.Index(result.size() - 1)), 1);
      break;
    case 1:  // a rate not as the run spells it
      result.insert(result.find("Rabat=") + 6, "0");
      break;
    case 2:
      result.insert(result.find("Danie=") + 6, "0");
      break;
    case 3:
      result += "\r\n";
      break;
    default:
      result.insert(result.find("Rabat="), "Grupa=" + Number(random.Below(kGroups)) + "\r\n");
      break;
  }
  return result;
}

// Positions only of groups the table gives no rate: the run writes no block.
std::string OrderWithoutBlocks(Random& random, const std::string& definitions) {
  MemorySource source(definitions);
  GroupRateTable table;
  auto storage = std::make_unique<TextStorage>();
  LoadGroupRates(source, table, *storage);
  std::vector<int> groups = {-5, kGroups, 99999};
  for (int g = 0; g < kGroups; ++g) {
    if (table.rate[g] == 0.0) groups.push_back(g);
  }
  std::string order = random.Chance(0.3) ? "[Zamowienie]\r\nStolik=4\r\n" : "";
  const int positions = 1 + random.Below(30);
  for (int i = 0; i < positions; ++i) {
    order += "[Poz]\r\nDanie=" + Number(i) +
             "\r\nPozWDaniu=1\r\nGrupa=" + Number(groups[random.Index(groups.size())]) + "\r\n";
  }
  return order;
}

struct Folder {
  std::string definitions;
  std::string order;
  std::vector<int> groups;  // for an order of every group
  std::string kind;
};

Folder RandomFolder(uint32_t seed) {
  Random random(seed);
  Folder folder;
  folder.definitions = RandomDefinitions(random);
  const int kind = random.Below(20);
  if (kind < 9) {
    folder.kind = "every group";
    folder.order = OrderOfEveryGroup(random, folder.groups);
  } else if (kind < 12) {
    folder.kind = "finished result";
    folder.order = FinishedResult(random);
  } else if (kind < 15) {
    folder.kind = "changed result";
    folder.order = ChangedResult(random);
  } else if (kind < 19) {
    folder.kind = "no block";
    folder.order = OrderWithoutBlocks(random, folder.definitions);
  } else {
    folder.kind = "empty order";
  }
  return folder;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// What a report says, read back from its text.
struct ReadReport {
  std::string verdict;
  std::map<int, std::string> table;  // the groups with a rate
  std::string blocks;                // the blocks its positions announce
  int positions = 0;
  std::string outcome;  // the last line
};

// "pozycja 3: Danie=1 PozWDaniu=2 Grupa=5 -> Rabat=7.50": the block's text.
std::string AnnouncedBlock(const std::string& line) {
  const size_t rate = line.find(" -> Rabat=");
  if (rate == std::string::npos) return "";
  const size_t dish = line.find(" Danie=") + 7;
  const size_t position = line.find(" PozWDaniu=") + 11;
  return "[Poz]\r\nDanie=" + line.substr(dish, line.find(' ', dish) - dish) +
         "\r\nPozWDaniu=" + line.substr(position, line.find(' ', position) - position) +
         "\r\nRabat=" + line.substr(rate + 10) + "\r\n#PRZELICZ\r\n";
}

ReadReport ReadBack(const std::string& out) {
  ReadReport report;
  const std::vector<std::string> lines = Lines(out);
  if (lines.empty()) return report;
  report.verdict = lines.front();
  report.outcome = lines.back();
  bool in_table = false;
  for (const std::string& line : lines) {
    if (line == "Tabela rabatów:") {
      in_table = true;
    } else if (line == "Zamówienie:") {
      in_table = false;
    } else if (in_table && line != "brak rabatów") {
      // "grupa 5: 7.50" or "grupy 1-20: 7.50"
      const size_t colon = line.find(": ");
      const std::string groups = line.substr(line.find(' ') + 1, colon - line.find(' ') - 1);
      const int first = std::stoi(groups);
      const size_t dash = groups.find('-');
      const int last = dash == std::string::npos ? first : std::stoi(groups.substr(dash + 1));
      for (int g = first; g <= last; ++g) report.table[g] = line.substr(colon + 2);
    } else if (line.starts_with("pozycja ") && line.find(": Danie=") != std::string::npos) {
      ++report.positions;
      report.blocks += AnnouncedBlock(line);
    }
  }
  return report;
}

FakePlatform FolderPlatform(const Folder& folder) {
  FakePlatform platform;
  platform.files[kDefinitionsPath] = folder.definitions;
  platform.files[kOrderPath] = folder.order;
  return platform;
}

// The real run in its own copy of the folder.
FakePlatform RunRabaty(const Folder& folder) {
  FakePlatform platform = FolderPlatform(folder);
  std::string argument = "rabaty.txt";
  ArgumentVector arguments;
  arguments.vector[1] = argument.data();
  arguments.count = 2;
  RunDiscountPass(platform, arguments);
  return platform;
}

int CountBlocks(const std::string& blocks) {
  int count = 0;
  for (size_t at = blocks.find("[Poz]"); at != std::string::npos;
       at = blocks.find("[Poz]", at + 1)) {
    ++count;
  }
  return count;
}

// The report's last line for what the run left in the folder.
std::string ExpectedOutcome(const Folder& folder, const FakePlatform& run) {
  if (!run.messages.empty()) return "Program rabaty pokaże komunikat";
  const auto order = run.files.find(kOrderPath);
  const auto work = run.files.find(kWorkPath);
  if (order == run.files.end() && work != run.files.end() && work->second.empty()) {
    return "Program rabaty usunie Zamowienie.txt i zostawi pusty plik Zamowienie.$$$ (żadna "
           "pozycja nie dostaje rabatu).";
  }
  if (order != run.files.end() && order->second == folder.order && work == run.files.end()) {
    return "Program rabaty zostawi Zamowienie.txt bez zmian: ten plik to już wynik programu "
           "rabaty (same bloki rabatu), nie zamówienie.";
  }
  if (order != run.files.end() && work == run.files.end()) {
    return "Program rabaty zastąpi zamówienie w Zamowienie.txt blokami rabatu (" +
           Number(CountBlocks(order->second)) + ").";
  }
  return "a folder no outcome describes";
}

// The rates of the run's blocks by group, from an order of every group.
std::map<int, std::string> RatesOfTheRun(const Folder& folder, const FakePlatform& run) {
  std::map<int, std::string> rates;
  const auto order = run.files.find(kOrderPath);
  if (order == run.files.end()) return rates;
  const std::string& blocks = order->second;
  for (size_t at = blocks.find("\r\nPozWDaniu="); at != std::string::npos;
       at = blocks.find("\r\nPozWDaniu=", at + 1)) {
    const int position = std::stoi(blocks.substr(at + 12));
    if (position < 1 || position > kGroups) continue;
    const size_t rate = blocks.find("Rabat=", at) + 6;
    rates[folder.groups[static_cast<size_t>(position - 1)]] =
        blocks.substr(rate, blocks.find('\r', rate) - rate);
  }
  return rates;
}

void ExpectAgreement(const Folder& folder) {
  FakePlatform checked = FolderPlatform(folder);
  const CheckerRun check = Check(checked, {"rabaty.txt", "Zamowienie.txt"});
  const FakePlatform run = RunRabaty(folder);
  const ReadReport report = ReadBack(check.out);

  EXPECT_EQ(checked.files, FolderPlatform(folder).files) << "the checker changed a file";
  ASSERT_TRUE(check.status == kCheckerClean || check.status == kCheckerWarned) << check.err;
  EXPECT_EQ(check.err, "");
  ASSERT_TRUE(report.verdict.starts_with("WYNIK: ")) << report.verdict;
  EXPECT_EQ(report.verdict.starts_with("WYNIK: w porządku"), check.status == kCheckerClean)
      << report.verdict;
  if (report.table.empty()) {
    EXPECT_EQ(check.status, kCheckerWarned) << "all clear without rates";
  }

  const std::string expected = ExpectedOutcome(folder, run);
  EXPECT_TRUE(report.outcome.starts_with(expected)) << report.outcome << "\nexpected: " << expected;
  const auto order = run.files.find(kOrderPath);
  if (expected.starts_with("Program rabaty zastąpi")) {
    EXPECT_EQ(report.blocks, order->second);
  } else {
    EXPECT_EQ(report.blocks, "");
  }
  if (expected.starts_with("Program rabaty zostawi")) {
    EXPECT_EQ(report.positions, 0);
  }
  if (!folder.groups.empty()) {
    EXPECT_EQ(report.table, RatesOfTheRun(folder, run));
  }
}

TEST(CheckerAgreement, RandomFoldersShowWhatTheRunDoes) {
  std::map<std::string, int> kinds;
  for (uint32_t seed = 1; seed <= kFolders; ++seed) {
    const Folder folder = RandomFolder(seed);
    ++kinds[folder.kind];
    SCOPED_TRACE("seed " + Number(static_cast<int>(seed)) + ", " + folder.kind);
    ExpectAgreement(folder);
    if (testing::Test::HasFailure()) break;  // one folder's failures are enough to read
  }
  // Every kind of folder was among them.
  if (!testing::Test::HasFailure()) {
    EXPECT_EQ(kinds.size(), 5u);
  }
}

// The run's preview over the real files: the same blocks as the real run,
// and nothing but reads and looks at the files.
TEST(PreviewPlatform, RunsOnTheRealFilesAndChangesNone) {
  for (uint32_t seed = 1; seed <= kFolders; seed += 7) {
    const Folder folder = RandomFolder(seed);
    SCOPED_TRACE("seed " + Number(static_cast<int>(seed)) + ", " + folder.kind);
    FakePlatform real = FolderPlatform(folder);
    PreviewPlatform preview(real, kOrderPath, /*keep_work_text=*/true);
    std::string argument = "rabaty.txt";
    ArgumentVector arguments;
    arguments.vector[1] = argument.data();
    arguments.count = 2;
    RunDiscountPass(preview, arguments);
    const FakePlatform run = RunRabaty(folder);

    EXPECT_EQ(real.files, FolderPlatform(folder).files);
    for (const std::string& entry : real.log) {
      EXPECT_TRUE(entry.starts_with("open-read ") || entry.starts_with("close ") ||
                  entry.starts_with("look"))
          << entry;
    }
    const RunPreview seen = preview.preview();
    const auto order = run.files.find(kOrderPath);
    const bool replaced = order != run.files.end() && order->second != folder.order;
    EXPECT_EQ(seen.blocks_renamed, replaced);
    EXPECT_EQ(seen.order_deleted, order == run.files.end());
    EXPECT_EQ(seen.work_opened, run.files.count(kWorkPath) == 1 || replaced);
    if (replaced) {
      EXPECT_EQ(seen.work_text, order->second);
      EXPECT_EQ(seen.blocks, CountBlocks(order->second));
    }
    EXPECT_FALSE(seen.message_shown);
    EXPECT_FALSE(seen.order_changed);
    EXPECT_FALSE(seen.definitions_changed);
  }
}

// An order that another program rewrites while it is checked: the report
// may mix two versions of it, so it warns.
TEST(CheckerAgreement, OrderChangedWhileCheckedIsAWarning) {
  FakePlatform platform;
  platform.files[kDefinitionsPath] = "5,10\r\n";
  platform.files[kOrderPath] = "[Poz]\r\nDanie=1\r\nGrupa=5\r\n";
  // The run's look before the delete finds a new order in its place.
  platform.changes[kOrderPath] = {"[Poz]\r\nDanie=1\r\nGrupa=5\r\n[Poz]\r\nDanie=2\r\nGrupa=5\r\n"};
  const CheckerRun check = Check(platform, {"rabaty.txt", "Zamowienie.txt"});
  EXPECT_EQ(check.status, kCheckerWarned);
  const std::vector<std::string> lines = Lines(check.out);
  EXPECT_EQ(lines.front(), "WYNIK: do poprawienia: zamówienie zmieniło się w trakcie sprawdzania.");
  EXPECT_TRUE(
      lines[1].starts_with("plik zamówienia: UWAGA: plik „Zamowienie.txt” zmienił się w "
                           "trakcie sprawdzania"))
      << lines[1];
  EXPECT_EQ(lines.back(), "Program rabaty zastąpi zamówienie w Zamowienie.txt blokami rabatu (2).");
}

// An order that changes at every look: the run gives up with its message,
// and the report says so.
TEST(CheckerAgreement, OrderThatNeverStaysTheSameGetsTheMessage) {
  FakePlatform platform;
  platform.files[kDefinitionsPath] = "5,10\r\n";
  platform.files[kOrderPath] = "[Poz]\r\nGrupa=5\r\n";
  platform.changes[kOrderPath] = std::vector<std::string>(4, "[Poz]\r\nGrupa=5\r\n");
  const CheckerRun check = Check(platform, {"rabaty.txt", "Zamowienie.txt"});
  EXPECT_EQ(check.status, kCheckerWarned);
  EXPECT_EQ(Lines(check.out).back(),
            "Program rabaty pokaże komunikat „Błąd otwarcia pliku Zamowienie.txt” i nie zastąpi "
            "zamówienia.");
}

// Definitions that another program rewrites while they are checked.
TEST(CheckerAgreement, DefinitionsChangedWhileCheckedIsAWarning) {
  FakePlatform platform;
  platform.files[kDefinitionsPath] = "5,10\r\n";
  platform.files[kOrderPath] = "[Poz]\r\nDanie=1\r\nGrupa=5\r\n";
  platform.changes[kDefinitionsPath] = {"5,12\r\n"};
  const CheckerRun check = Check(platform, {"rabaty.txt", "Zamowienie.txt"});
  EXPECT_EQ(check.status, kCheckerWarned);
  const std::vector<std::string> lines = Lines(check.out);
  EXPECT_EQ(lines.front(),
            "WYNIK: do poprawienia: plik z definicjami zmienił się w trakcie sprawdzania.");
  EXPECT_TRUE(lines[1].starts_with("plik z definicjami: UWAGA: plik „rabaty.txt” zmienił się"))
      << lines[1];
}

// The delete and the rename answer as the real ones would, changing nothing.
TEST(PreviewPlatform, DeleteAndRenameAnswerAsTheRealOnes) {
  FakePlatform real;
  real.files[kOrderPath] = "[Poz]\r\nGrupa=5\r\n";
  const std::map<std::string, std::string> before = real.files;
  {
    PreviewPlatform missing(real, "C:\\kasa\\brak.txt");
    EXPECT_FALSE(missing.RemoveFile("C:\\kasa\\brak.txt"));  // no such file
    EXPECT_EQ(missing.RenameWithoutReplacing("C:\\kasa\\brak.txt", "C:\\kasa\\inny.txt"),
              FileResult::kMissing);
  }
  PreviewPlatform preview(real, kOrderPath);
  std::unique_ptr<InputFile> order = preview.OpenForReading(kOrderPath);
  ASSERT_NE(order, nullptr);
  std::unique_ptr<OutputFile> work = preview.OpenForWriting("Zamowienie.$$$");
  ASSERT_NE(work, nullptr);
  order.reset();
  EXPECT_EQ(preview.RenameWithoutReplacing("Zamowienie.$$$", kOrderPath),
            FileResult::kExists);  // the order is there
  EXPECT_TRUE(preview.RemoveFile(kOrderPath));
  EXPECT_FALSE(preview.RemoveFile(kOrderPath));  // gone already
  EXPECT_EQ(preview.RenameWithoutReplacing("Zamowienie.$$$", kOrderPath), FileResult::kDone);
  EXPECT_TRUE(preview.preview().blocks_renamed);
  EXPECT_EQ(real.files, before);
}

TEST(CheckerAgreement, OfferedFixesCheckClean) {
  for (uint32_t seed = 1; seed <= kFolders; ++seed) {
    FakePlatform platform;
    Random random(seed);
    platform.files[kDefinitionsPath] = RandomDefinitions(random);
    const CheckerRun check = Check(platform, {"rabaty.txt"});
    for (const std::string& line : Lines(check.out)) {
      const size_t fix = line.find("; popraw na: ");
      if (!line.starts_with("linia ") || line.find(": UWAGA: ") == std::string::npos ||
          fix == std::string::npos) {
        continue;
      }
      const std::string fixed = line.substr(fix + 13);
      SCOPED_TRACE("seed " + Number(static_cast<int>(seed)) + ": " + line);
      FakePlatform alone;
      alone.files[kDefinitionsPath] = fixed + "\r\n";
      const CheckerRun again = Check(alone, {"rabaty.txt"});
      for (const std::string& checked : Lines(again.out)) {
        EXPECT_FALSE(checked.starts_with("linia ") &&
                     checked.find(": UWAGA: ") != std::string::npos)
            << again.out;
      }
    }
  }
}

}  // namespace
}  // namespace rabaty
