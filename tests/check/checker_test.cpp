/*
 * Tests the checker's report and status on fixed inputs: a long line read in pieces, a clean
 * definitions-and-order pair, files that give no rate or are named in swapped order, and files
 * that cannot be read. Each test fills a FakePlatform's files or failure maps, calls Check with
 * bare file names, and compares status, out and err, either exactly or by prefix. ExpectOnlyReads
 * then goes through the platform's log to confirm that the checker only opened files for reading,
 * closed them and looked at them.
 */
#include "check/checker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/checker_run.h"
#include "support/fake_platform.h"
#include "support/memory_streams.h"

namespace rabaty {
namespace {

// Check is given only the bare names "rabaty.txt" and "Zamowienie.txt", while the files are stored
// under these full paths.
const std::string kDefinitionsPath = "C:\\kasa\\rabaty.txt";
const std::string kOrderPath = "C:\\kasa\\Zamowienie.txt";

// Whatever happens, the checker only ever opens files for reading and looks
// whether they changed.
void ExpectOnlyReads(const FakePlatform& platform) {
  // Each entry is checked on its own with its text in the trace, so a failure names the operation.
  // Any entry without one of the three prefixes fails.
  for (const std::string& entry : platform.log) {
    SCOPED_TRACE(entry);
    EXPECT_TRUE(entry.starts_with("open-read ") || entry.starts_with("close ") ||
                entry.starts_with("look"));
  }
}

TEST(RunChecker, VerdictFirstThenDetails) {
  FakePlatform platform;
  // Line 2 is read in two pieces; its second piece sets group 3.
  platform.files[kDefinitionsPath] =
      "1-4,5\r\n" + std::string(254, ' ') + "3,0\r\n1-2,6\r\n4,7\r\n";
  const CheckerRun run = Check(platform, {"rabaty.txt"});
  EXPECT_EQ(run.status, kCheckerWarned);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "WYNIK: do poprawienia: 2 linie pliku z definicjami (1, 2).\n"
            "linia 1: grupy 1-4: rabat 5.00\n"
            "linia 1: UWAGA: „1-4,5”: Linie 2 (część 2), 3, 4 zmieniają później rabat wszystkich "
            "grup z tej linii, więc ta linia niczego nie zmienia. Usuń ją albo popraw numery "
            "grup.\n"
            "linia 2: pusta, pominięta\n"
            "linia 2: część 2: grupa 3: rabat 0.00\n"
            "linia 2: część 2: UWAGA: linia dłuższa niż 254 znaki: program rabaty czyta ją w "
            "kawałkach po 254 znaki, a ten kawałek jak osobną linię. Skróć linię (usuń odstępy "
            "przed numerem grupy).\n"
            "linia 3: grupy 1-2: rabat 6.00\n"
            "linia 4: grupa 4: rabat 7.00\n"
            "Tabela rabatów:\n"
            "grupy 1-2: 6.00\n"
            "grupa 4: 7.00\n");
  ExpectOnlyReads(platform);
}

TEST(RunChecker, CleanFileAndOrderExitWithZero) {
  FakePlatform platform;
  platform.files[kDefinitionsPath] = "# rabaty kuchni\r\n1-20,7.5\r\n5,10\r\n";
  // Only the first position, group 5, gets a block. Group 30 is outside the table, and its missing
  // Danie and PozWDaniu are reported as 0, so the summary counts 1 block.
  platform.files[kOrderPath] =
      "[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nGrupa=5\r\n[Poz]\r\nGrupa=30\r\n";
  const CheckerRun run = Check(platform, {"rabaty.txt", "Zamowienie.txt"});
  EXPECT_EQ(run.status, kCheckerClean);
  EXPECT_EQ(run.out,
            "WYNIK: w porządku: oba pliki bez uwag.\n"
            // With two files, each line of the definitions names its file.
            "rabaty.txt: linia 1: bez przecinka, pominięta (komentarz)\n"
            "rabaty.txt: linia 2: grupy 1-20: rabat 7.50\n"
            "rabaty.txt: linia 3: grupa 5: rabat 10.00\n"
            "Tabela rabatów:\n"
            "grupy 1-4: 7.50\n"
            "grupa 5: 10.00\n"
            "grupy 6-20: 7.50\n"
            "Zamówienie:\n"
            "pozycja 1: Danie=1 PozWDaniu=2 Grupa=5 -> Rabat=10.00\n"
            "pozycja 2: Danie=0 PozWDaniu=0 Grupa=30 -> bez rabatu (grupa nie ma rabatu)\n"
            "Podsumowanie: pozycje: 2, bloki rabatu: 1.\n"
            "Program rabaty zastąpi zamówienie w Zamowienie.txt blokami rabatu (1).\n");
  ExpectOnlyReads(platform);
}

// The files that rabaty would run on and delete every order with: each gets
// one warning about the whole file, at the top.
TEST(RunChecker, FilesThatGiveNoDiscountAreWarnedAbout) {
  // This whole-file warning is expected right after the verdict in the first three rows.
  const std::string no_rate =
      "plik z definicjami: UWAGA: z tym plikiem żadna grupa nie dostanie rabatu: program rabaty "
      "usunie każde zamówienie (Zamowienie.txt) i nie zapisze żadnego bloku rabatu. Wpisz "
      "choć jedną definicję, np. 5,10 (grupa 5 dostaje 10 %).\n";
  // This order is written to the order path in every row. The rows with two files overwrite it.
  const std::string order = "[Poz]\r\nDanie=1\r\nGrupa=5\r\n";
  struct FileCase {
    const char* name;
    std::string definitions;
    std::string order;  // empty: no order given
    std::vector<const char*> arguments;
    std::string head;  // the report's first lines
  };
  // The first three rows pass only the definitions name, so their order field is not used. The
  // last two pass the names swapped.
  const FileCase cases[] = {
      {"empty",
       "",
       "",
       {"rabaty.txt"},
       "WYNIK: do poprawienia: z tym plikiem z definicjami żadna grupa nie dostanie rabatu.\n" +
           no_rate},
      {"comments only",
       "Rabaty\r\n\r\n# od maja\r\n",
       "",
       {"rabaty.txt"},
       "WYNIK: do poprawienia: z tym plikiem z definicjami żadna grupa nie dostanie rabatu.\n" +
           no_rate},
      {"zero rates only",
       "1-20,0\r\n",
       "",
       {"rabaty.txt"},
       "WYNIK: do poprawienia: z tym plikiem z definicjami żadna grupa nie dostanie rabatu.\n" +
           no_rate},
      {"order as the definitions",
       order,
       "1-20,7.5\r\n",
       {"Zamowienie.txt", "rabaty.txt"},
       "WYNIK: do poprawienia: pliki są chyba podane w odwrotnej kolejności.\n"
       "plik z definicjami: UWAGA: „Zamowienie.txt” wygląda na zamówienie, nie na plik z "
       "definicjami (linia 1: „[Poz]”). Podaj najpierw plik z definicjami rabatów, potem "
       "zamówienie; popraw na: rabaty-sprawdz rabaty.txt Zamowienie.txt\n"},
      {"definitions as the order",
       "5,10\r\n",
       "5,10\r\n",
       {"Zamowienie.txt", "rabaty.txt"},
       "WYNIK: do poprawienia: pliki są chyba podane w odwrotnej kolejności.\n"
       "plik zamówienia: UWAGA: „rabaty.txt” wygląda na plik z definicjami, nie na zamówienie "
       "(linia 1: „5,10”), a nie ma w nim żadnej pozycji „[Poz]”. Podaj najpierw plik z "
       "definicjami rabatów, potem zamówienie; popraw na: rabaty-sprawdz rabaty.txt "
       "Zamowienie.txt\n"},
  };
  for (const FileCase& row : cases) {
    SCOPED_TRACE(row.name);
    FakePlatform platform;
    platform.files[kDefinitionsPath] = row.definitions;
    platform.files[kOrderPath] = order;
    // The rows with two files name them swapped: the definitions text is
    // then in the order file's place.
    if (row.arguments.size() == 2) {
      // Check reads the first name as the definitions. Row 4 therefore puts order text where the
      // definitions are read, and "1-20,7.5" where the order is read. Row 5 puts "5,10" in both
      // places.
      platform.files[kOrderPath] = row.definitions;
      platform.files[kDefinitionsPath] = row.order;
    }
    const CheckerRun run = Check(platform, row.arguments);
    EXPECT_EQ(run.status, kCheckerWarned);
    // Only the head is compared, because the lines after it depend on the rest of the contents.
    EXPECT_EQ(run.out.substr(0, row.head.size()), row.head);
    EXPECT_EQ(run.err, "");
  }
}

TEST(RunChecker, UnreadableFilesExitWithTwo) {
  struct FailCase {
    const char* name;
    bool definitions_missing;
    // npos means no failure is injected. Any other value is copied into the platform's
    // read_fails_after for that file.
    size_t definitions_fail_after;  // npos: no failure
    bool order_missing;
    size_t order_fail_after;
    std::string err;
  };
  constexpr size_t npos = std::string::npos;
  const FailCase cases[] = {
      {"definitions missing", true, npos, false, npos,
       "rabaty-sprawdz: „rabaty.txt”: nie można odczytać pliku z definicjami rabatów: nie ma "
       "takiego pliku\n"},
      {"definitions read fails", false, 3, false, npos,
       "rabaty-sprawdz: „rabaty.txt”: nie można odczytać pliku z definicjami rabatów: błąd "
       "odczytu w trakcie czytania\n"},
      {"order missing", false, npos, true, npos,
       "rabaty-sprawdz: „Zamowienie.txt”: nie można odczytać pliku zamówienia: nie ma takiego "
       "pliku\n"},
      {"order read fails", false, npos, false, 9,
       "rabaty-sprawdz: „Zamowienie.txt”: nie można odczytać pliku zamówienia: błąd odczytu w "
       "trakcie czytania\n"},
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
    // Each case, missing or failing partway, ends in kCheckerFailed with a single err line naming
    // the file and whether it is the definitions or the order.
    EXPECT_EQ(run.status, kCheckerFailed);
    EXPECT_EQ(run.err, row.err);
    // The checker must not write or delete anything even when it gives up.
    ExpectOnlyReads(platform);
  }
}

TEST(RunChecker, UnreadableFileMessageSaysWhy) {
  struct ReasonCase {
    ReadFailure failure;
    const char* reason;
  };
  const ReasonCase cases[] = {
      {ReadFailure::kMissing, "nie ma takiego pliku"},
      {ReadFailure::kDirectory, "to folder, nie plik"},
      {ReadFailure::kNoAccess, "brak uprawnień do odczytu"},
      {ReadFailure::kNotRegular, "to nie jest zwykły plik (urządzenie lub potok)"},
      {ReadFailure::kOther, "nie można go otworzyć"},
  };
  for (const ReasonCase& row : cases) {
    SCOPED_TRACE(row.reason);
    FakePlatform platform;
    // Only the failure is set and no contents are given. An empty out shows that nothing reaches
    // the report when the definitions cannot be opened.
    platform.read_failures[kDefinitionsPath] = row.failure;
    const CheckerRun run = Check(platform, {"rabaty.txt"});
    EXPECT_EQ(run.status, kCheckerFailed);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              std::string("rabaty-sprawdz: „rabaty.txt”: nie można odczytać pliku z definicjami "
                          "rabatów: ") +
                  row.reason + "\n");
  }
}

}  // namespace
}  // namespace rabaty
