#include "check/checker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/memory_streams.h"

namespace rabaty {
namespace {

const std::string kDefinitionsPath = "C:\\kasa\\rabaty.txt";
const std::string kOrderPath = "C:\\kasa\\Zamowienie.txt";

struct CheckerRun {
  int32_t status;
  std::string out;
  std::string err;
};

CheckerRun Check(FakePlatform& platform, std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "rabaty-sprawdz");
  MemorySink out;
  MemorySink err;
  const int32_t status = RunChecker(platform, static_cast<int>(arguments.size()), arguments.data(),
                                    /*slash_help=*/false, out, err);
  return {status, out.bytes(), err.bytes()};
}

// Whatever happens, the checker only ever opens files for reading.
void ExpectOnlyReads(const FakePlatform& platform) {
  for (const std::string& entry : platform.log) {
    SCOPED_TRACE(entry);
    EXPECT_TRUE(entry.starts_with("open-read ") || entry.starts_with("close "));
  }
}

TEST(RunChecker, OverriddenAndClearedLinesNameTheOtherLines) {
  FakePlatform platform;
  // Line 2 is read in two pieces; its second piece sets group 3.
  platform.files[kDefinitionsPath] =
      "1-4,5\r\n" + std::string(254, ' ') + "3,0\r\n1-2,6\r\n4,7\r\n";
  const CheckerRun run = Check(platform, {"rabaty.txt"});
  EXPECT_EQ(run.status, kCheckerWarned);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "linia 1: grupy 1-4: rabat 5.00\n"
            "linia 1: UWAGA: nadpisana przez linie 2 (część 2), 3, 4: żadna z jej grup nie "
            "zachowa tego rabatu.\n"
            "linia 2: pusta, pominięta\n"
            "linia 2: część 2: grupa 3: rabat 0.00\n"
            "linia 2: część 2: UWAGA: linia dłuższa niż 254 znaki: rabaty czyta ją w kawałkach "
            "po 254 znaki, a ten kawałek jak osobną linię.\n"
            "linia 2: część 2: UWAGA: ustawia 0 (bez rabatu) grupom, którym wcześniej rabat dała "
            "linia 1: 3. Jeśli to zamierzone, zignoruj tę uwagę.\n"
            "linia 3: grupy 1-2: rabat 6.00\n"
            "linia 4: grupa 4: rabat 7.00\n"
            "Tabela rabatów:\n"
            "grupy 1-2: 6.00\n"
            "grupa 4: 7.00\n"
            "Uwagi: 3.\n");
  ExpectOnlyReads(platform);
}

TEST(RunChecker, CleanFileAndOrderExitWithZero) {
  FakePlatform platform;
  platform.files[kDefinitionsPath] = "# rabaty kuchni\r\n1-20,7.5\r\n5,10\r\n";
  platform.files[kOrderPath] =
      "[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nGrupa=5\r\n[Poz]\r\nGrupa=30\r\n";
  const CheckerRun run = Check(platform, {"rabaty.txt", "Zamowienie.txt"});
  EXPECT_EQ(run.status, kCheckerClean);
  EXPECT_EQ(run.out,
            "linia 1: bez przecinka, pominięta (komentarz)\n"
            "linia 2: grupy 1-20: rabat 7.50\n"
            "linia 3: grupa 5: rabat 10.00\n"
            "Tabela rabatów:\n"
            "grupy 1-4: 7.50\n"
            "grupa 5: 10.00\n"
            "grupy 6-20: 7.50\n"
            "Zamówienie:\n"
            "pozycja 1: Danie=1 PozWDaniu=2 Grupa=5 -> Rabat=10.00\n"
            "pozycja 2: Danie=0 PozWDaniu=0 Grupa=30 -> bez rabatu (grupa nie ma rabatu)\n"
            "Podsumowanie: pozycje: 2, bloki rabatu: 1.\n"
            "rabaty zastąpi zamówienie w Zamowienie.txt blokami rabatu (1).\n"
            "Bez uwag.\n");
  ExpectOnlyReads(platform);
}

TEST(RunChecker, UnreadableFilesExitWithTwo) {
  const std::string definitions_message =
      "rabaty-sprawdz: nie można odczytać pliku z definicjami rabatów\n";
  const std::string order_message = "rabaty-sprawdz: nie można odczytać pliku zamówienia\n";
  struct FailCase {
    const char* name;
    bool definitions_missing;
    size_t definitions_fail_after;  // npos: no failure
    bool order_missing;
    size_t order_fail_after;
    std::string err;
  };
  constexpr size_t npos = std::string::npos;
  const FailCase cases[] = {
      {"definitions missing", true, npos, false, npos, definitions_message},
      {"definitions read fails", false, 3, false, npos, definitions_message},
      {"order missing", false, npos, true, npos, order_message},
      {"order read fails", false, npos, false, 9, order_message},
  };
  for (const FailCase& row : cases) {
    SCOPED_TRACE(row.name);
    FakePlatform platform;
    if (!row.definitions_missing) platform.files[kDefinitionsPath] = "1-20,7.5\r\n";
    if (!row.order_missing) platform.files[kOrderPath] = "[Poz]\r\nGrupa=5\r\n[Poz]\r\n";
    if (row.definitions_fail_after != npos) {
      platform.read_fails_after[kDefinitionsPath] = row.definitions_fail_after;
    }
    if (row.order_fail_after != npos) platform.read_fails_after[kOrderPath] = row.order_fail_after;
    const CheckerRun run = Check(platform, {"rabaty.txt", "Zamowienie.txt"});
    EXPECT_EQ(run.status, kCheckerFailed);
    EXPECT_EQ(run.err, row.err);
    ExpectOnlyReads(platform);
  }
}

}  // namespace
}  // namespace rabaty
