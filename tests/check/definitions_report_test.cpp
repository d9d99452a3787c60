/*
 * Tests the definitions checker end to end on whole files of discount lines. ReportDefinitions
 * loads each file twice with LoadGroupRates: first with a SetterRecorder that fills LastSetters,
 * then with a DefinitionsReport that reads those setters while it prints to a Report. Each test
 * then compares the printed report text, the warning count and the findings with what it expects.
 * The cases cover one diagnosis per line, rate-0 notes, lines overridden later, spreadsheet lines
 * with semicolons, long files that hide lines without remarks, a leading mark before Windows-1250
 * text, order lines found among definitions, and long lines read in pieces. A last test covers
 * AnyRate with a signed zero.
 */
#include "check/definitions_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "check/report.h"
#include "common/text_storage.h"
#include "common/windows1250.h"
#include "support/memory_streams.h"

namespace rabaty {
namespace {

// What one checker run yields: the bytes the report printed, the warnings Report counted, and what
// DefinitionsReport gathered for the caller.
struct DefinitionsRun {
  std::string out;
  int32_t warnings;
  DefinitionsFindings findings;
};

// Both readings of the checker over `file`: the setters, then the report.
DefinitionsRun ReportDefinitions(const std::string& file, bool all_lines = false) {
  auto setters = std::make_unique<LastSetters>();
  // One storage serves both readings.
  auto storage = std::make_unique<TextStorage>();
  GroupRateTable table;
  {
    // The inner scope ends the recorder and its source before the reporting reading starts.
    MemorySource source(file);
    SetterRecorder recorder(*setters);
    EXPECT_TRUE(LoadGroupRates(source, table, *storage, &recorder));
  }
  MemorySink sink;
  DefinitionsRun run;
  {
    Report report(sink);
    // The table is reset so that the second reading starts from an empty table, as the first one
    // did, and not from the rates the first reading set.
    table = GroupRateTable{};
    // A fresh source over the same text, because the first source was read to its end inside its
    // own scope.
    MemorySource source(file);
    DefinitionsReport definitions(report, *setters, all_lines);
    EXPECT_TRUE(LoadGroupRates(source, table, *storage, &definitions));
    // Finish comes after the whole file is read and before the warning count and the findings are
    // taken.
    definitions.Finish();
    // The count is read while the Report is still alive.
    run.warnings = report.warnings();
    run.findings = definitions.findings();
  }
  // The sink is read only after the Report's scope closes. Report output is buffered and reaches
  // the sink on Flush or when the output object is destroyed, so reading it earlier could miss
  // lines.
  run.out = sink.bytes();
  return run;
}

// One line each, as managers write them: what the line sets, and its one
// diagnosis (a warning, a note, or none).
TEST(DefinitionsReport, OneDiagnosisFittedToEachLine) {
  // One single-line file with its exact report. When `warned` is true, exactly one warning and one
  // listed line are expected; otherwise none, since notes ("informacja") are not counted as
  // warnings.
  struct LineCase {
    std::string line;
    std::string report;
    bool warned;
  };
  // Each case is a whole file of one line, so first-line rules apply, as the byte-order-mark case
  // shows.
  const LineCase cases[] = {
      {"5 12,5",
       "linia 1: grupa 5: rabat 5.00\n"
       "linia 1: UWAGA: „5 12,5”: program rabaty pomija „12” między numerem grupy a przecinkiem "
       "i daje grupie 5 rabat 5.00; popraw na: 5,12.5\n",
       true},
      {"1-20\t7,5",
       "linia 1: grupy 1-20: rabat 5.00\n"
       "linia 1: UWAGA: „1-20[tabulator]7,5”: program rabaty pomija „7” między numerem grupy a "
       "przecinkiem "
       "i daje grupom 1-20 rabat 5.00; popraw na: 1-20,7.5\n",
       true},
      {"60 10,00",
       "linia 1: grupa 60: rabat 0.00\n"
       "linia 1: UWAGA: „60 10,00”: program rabaty pomija „10” między numerem grupy a "
       "przecinkiem i daje grupie 60 rabat 0.00; popraw na: 60,10.00\n",
       true},
      {"5 zupy,10",
       "linia 1: grupa 5: rabat 10.00\n"
       "linia 1: UWAGA: „5 zupy,10”: program rabaty pomija „zupy” między numerem grupy a "
       "przecinkiem i daje grupie 5 rabat 10.00; popraw na: 5,10\n",
       true},
      {"20-10,3",
       "linia 1: pominięta: dolna granica 20 jest większa niż górna 10\n"
       "linia 1: UWAGA: „20-10,3”: dolna granica 20 jest większa niż górna 10, więc program "
       "rabaty pomija tę linię; popraw na: 10-20,3\n",
       true},
      {"5,10%",
       "linia 1: grupa 5: rabat 10.00\n"
       "linia 1: informacja: „5,10%”: program rabaty pomija tekst „%” za rabatem; rabat to "
       "10.00.\n",
       false},
      {"5,10 z\xB3",  // "zł" in Windows-1250
       "linia 1: grupa 5: rabat 10.00\n"
       "linia 1: informacja: „5,10 zł”: program rabaty pomija tekst „zł” za rabatem; rabat to "
       "10.00.\n",
       false},
      {"Grupa 20, 15%",
       "linia 1: grupa 0: rabat 15.00\n"
       "linia 1: UWAGA: „Grupa 20, 15%”: linia nie zaczyna się od numeru grupy, więc program "
       "rabaty daje grupie 0 rabat 15.00; popraw na: 20,15\n",
       true},
      {"# 5,10 stary rabat",
       "linia 1: grupa 0: rabat 10.00\n"
       "linia 1: UWAGA: „# 5,10 stary rabat”: komentarz z przecinkiem: program rabaty czyta go "
       "jak definicję i daje grupie 0 rabat 10.00. Usuń przecinek z komentarza.\n",
       true},
      {"5,10 - uwaga",
       "linia 1: pominięta: dolna granica 5 jest większa niż górna 0\n"
       "linia 1: UWAGA: „5,10 - uwaga”: program rabaty czyta liczbę po „-” w tekście za rabatem "
       "jako górną granicę zakresu (0) i pomija tę linię; popraw na: 5,10\n",
       true},
      {"3,-5",
       "linia 1: grupy 3-5: rabat -5.00\n"
       "linia 1: UWAGA: „3,-5”: program rabaty czyta „-” po przecinku jako łącznik zakresu "
       "(górna granica 5), nie jako minus, i daje grupom 3-5 rabat -5.00. Ujemnego rabatu nie da "
       "się tak zapisać.\n",
       true},
      {"7,12,5",
       "linia 1: grupa 7: rabat 12.00\n"
       "linia 1: UWAGA: „7,12,5”: przecinek w rabacie: program rabaty czyta rabat 12.00, a „,5” "
       "pomija; popraw na: 7,12.5\n",
       true},
      {"1\x96"
       "20,5",  // an en dash in Windows-1250
       "linia 1: grupa 1: rabat 5.00\n"
       "linia 1: UWAGA: „1–20,5”: półpauza lub pauza („–”, „—”) zamiast łącznika „-”: program "
       "rabaty nie widzi w niej zakresu i daje grupie 1 rabat 5.00; popraw na: 1-20,5\n",
       true},
      {"5 10",
       "linia 1: bez przecinka, pominięta\n"
       "linia 1: UWAGA: „5 10”: linia zaczyna się od liczby, ale nie ma przecinka, więc program "
       "rabaty ją pomija; popraw na: 5,10\n",
       true},
      {"5,",
       "linia 1: grupa 5: rabat 0.00\n"
       "linia 1: UWAGA: „5,”: po przecinku nie ma liczby, więc program rabaty daje grupie 5 "
       "rabat 0.00. Wpisz rabat zaraz po przecinku, np. 5,10.\n",
       true},
      {"600,5",
       "linia 1: nic nie ustawia: grup powyżej 499 nie ma\n"
       "linia 1: UWAGA: „600,5”: numer grupy 600 poza zakresem 0-499: grup powyżej 499 nie ma, "
       "więc program rabaty pomija tę linię. Popraw numer grupy.\n",
       true},
      {"5,150",
       "linia 1: grupa 5: rabat 150.00\n"
       "linia 1: UWAGA: „5,150”: rabat 150.00 jest większy niż 100 %. Sprawdź go.\n",
       true},
      {"Rabaty kuchni od 1 maja", "linia 1: bez przecinka, pominięta (komentarz)\n", false},
      {"\xEF\xBB\xBF"
       "1-20,7.5",
       "linia 1: grupy 0-20: rabat 7.50\n"
       "linia 1: UWAGA: „1-20,7.5”: plik zaczyna się niewidocznym znacznikiem BOM („UTF-8 z "
       "BOM”): program rabaty czyta go jako tekst przed numerem grupy, więc daje grupom 0-20 "
       "rabat 7.50. Zapisz plik w Notatniku z kodowaniem „UTF-8” (bez BOM) albo „ANSI”; popraw "
       "na: 1-20,7.5\n",
       true},
      // A comment in UTF-8 (Notepad's default) is harmless and shows as written.
      {"# Rabaty dla gości: zupy", "linia 1: bez przecinka, pominięta (komentarz)\n", false},
  };
  for (const LineCase& row : cases) {
    SCOPED_TRACE(row.line);
    // Each line gets a Windows line end, as files written in a text editor on Windows have.
    const DefinitionsRun run = ReportDefinitions(row.line + "\r\n");
    EXPECT_EQ(run.out, row.report);
    EXPECT_EQ(run.warnings, row.warned ? 1 : 0);
    // The findings count lines that need fixing, so a line with only a note adds nothing.
    EXPECT_EQ(run.findings.lines.count, row.warned ? 1 : 0);
  }
}

TEST(DefinitionsReport, RateZeroOverEarlierRatesIsANote) {
  const DefinitionsRun run = ReportDefinitions("30-39,12.5\r\n31,0\r\n");
  EXPECT_EQ(run.out,
            "linia 1: grupy 30-39: rabat 12.50\n"
            "linia 2: grupa 31: rabat 0.00\n"
            "linia 2: informacja: „31,0”: rabat 0 wyłącza rabat z linii 1 w grupach: 31.\n");
  EXPECT_EQ(run.warnings, 0);
}

TEST(DefinitionsReport, LineWithoutEffectStaysAWarning) {
  const DefinitionsRun run = ReportDefinitions("5,10\r\n1-9,0\r\n");
  EXPECT_EQ(run.out,
            "linia 1: grupa 5: rabat 10.00\n"
            "linia 1: UWAGA: „5,10”: Linia 2 zmienia później rabat wszystkich grup z tej linii, "
            "więc ta linia niczego nie zmienia. Usuń ją albo popraw numery grup.\n"
            "linia 2: grupy 1-9: rabat 0.00\n"
            "linia 2: informacja: „1-9,0”: rabat 0 wyłącza rabat z linii 1 w grupach: 5.\n");
  EXPECT_EQ(run.warnings, 1);
}

TEST(DefinitionsReport, EachSemicolonLineGetsItsOwnWarningAndFix) {
  const DefinitionsRun run =
      ReportDefinitions("Od;Do;Rabat\r\n1;20;7,5\r\n31;4\r\n1-20;7,5\r\n30-39,2\r\n");
  EXPECT_EQ(run.out,
            "linia 1: bez przecinka, pominięta (komentarz)\n"
            "linia 2: grupa 1: rabat 5.00\n"
            "linia 2: UWAGA: „1;20;7,5”: średnik w linii (plik zapisany z arkusza jako CSV?): "
            "program rabaty nie rozdziela nim pól, tylko przecinkiem, więc daje grupie 1 rabat "
            "5.00. Wpisz linię tak: grupy, przecinek, rabat z kropką, np. 5,10 albo 1-20,7.5.\n"
            "linia 3: bez przecinka, pominięta\n"
            "linia 3: UWAGA: „31;4”: średnik w linii (plik zapisany z arkusza jako CSV?): program "
            "rabaty nie rozdziela nim pól, tylko przecinkiem, więc pomija tę linię; popraw na: "
            "31,4\n"
            "linia 4: grupy 1-20: rabat 5.00\n"
            "linia 4: UWAGA: „1-20;7,5”: średnik w linii (plik zapisany z arkusza jako CSV?): "
            "program rabaty nie rozdziela nim pól, tylko przecinkiem, więc daje grupom 1-20 rabat "
            "5.00; popraw na: 1-20,7.5\n"
            "linia 5: grupy 30-39: rabat 2.00\n");
  EXPECT_EQ(run.warnings, 3);
  EXPECT_EQ(run.findings.lines.count, 3);
  EXPECT_EQ(run.findings.lines.listed[2], 4);
}

// A long file shows only the lines with something to say, and a count.
TEST(DefinitionsReport, LongFileListsOnlyTheLinesToLookAt) {
  std::string file;
  // 300 clean lines, where line n sets group n-1 to 10, followed by one semicolon line.
  for (int group = 0; group < 300; ++group) file += std::to_string(group) + ",10\r\n";
  file += "400;5\r\n";
  const std::string told =
      "linia 301: bez przecinka, pominięta\n"
      "linia 301: UWAGA: „400;5”: średnik w linii (plik zapisany z arkusza jako CSV?): program "
      "rabaty nie rozdziela nim pól, tylko przecinkiem, więc pomija tę linię; popraw na: 400,5\n";
  // Without all_lines only the warned line is printed, followed by a count of the 300 lines left
  // out.
  EXPECT_EQ(
      ReportDefinitions(file).out,
      told + "Nie pokazano linii bez uwag: 300 (wszystkie linie pokaże opcja --wszystkie).\n");
  // With all_lines every line's reading is printed, and the warned line still comes last with its
  // warning.
  const std::string all = ReportDefinitions(file, /*all_lines=*/true).out;
  EXPECT_TRUE(all.starts_with("linia 1: grupa 0: rabat 10.00\nlinia 2: grupa 1: rabat 10.00\n"));
  EXPECT_TRUE(all.ends_with("linia 300: grupa 299: rabat 10.00\n" + told));
}

// A file that opens with the mark of UTF-8 but is Windows-1250 after it: the
// line is quoted without the mark, whole characters only.
TEST(DefinitionsReport, MarkBeforeWindows1250TextQuotesWholeCharacters) {
  // The mark is followed by a byte that is not valid UTF-8. The quoted line must drop the mark and
  // still come out as valid UTF-8.
  const DefinitionsRun run = ReportDefinitions(
      "\xEF\xBB\xBF"
      "5\xB9,10\r\n");
  EXPECT_TRUE(IsUtf8(run.out));
  EXPECT_NE(run.out.find("UWAGA: „5ą,10”: plik zaczyna się"), std::string::npos) << run.out;
}

TEST(DefinitionsReport, OrderLinesAreFound) {
  const DefinitionsRun run = ReportDefinitions("x\r\n[Poz]\r\nGrupa=5\r\n");
  EXPECT_EQ(run.findings.order_line, 2);
  EXPECT_EQ(run.findings.order_text, "„[Poz]”");
  // A commented "Grupa=5" is not taken as an order line, so no order line is found (0).
  EXPECT_EQ(ReportDefinitions("1-20,7.5\r\n# Grupa=5\r\n").findings.order_line, 0);
}

TEST(DefinitionsReport, LinesToFixCountLinesNotPieces) {
  // Line 2 is read in three pieces; the second and the third each warn.
  const DefinitionsRun run =
      ReportDefinitions("5 1,2\r\n" + std::string(254, ' ') + std::string(254, ' ') + "3,1\r\n");
  EXPECT_EQ(run.warnings, 3);
  EXPECT_EQ(run.findings.lines.count, 2);
  EXPECT_EQ(run.findings.lines.listed[0], 1);
  EXPECT_EQ(run.findings.lines.listed[1], 2);
}

// AnyRate treats -0.0 like 0.0. A small rate in group 499, the last index of the table, counts as
// a rate.
TEST(AnyRate, ZeroOfEitherSignIsNoRate) {
  GroupRateTable table;
  EXPECT_FALSE(AnyRate(table));
  table.rate[7] = -0.0;
  EXPECT_FALSE(AnyRate(table));
  table.rate[499] = 0.001;
  EXPECT_TRUE(AnyRate(table));
}

}  // namespace
}  // namespace rabaty
