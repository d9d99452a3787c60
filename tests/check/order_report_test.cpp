/*
 * Tests the order report. ReportOrder runs RewriteOrder over an order with a fixed table (group 5
 * at 10, group 0 at rate0) and an OrderReport observer. It collects the report text, the warning
 * count and the observer's findings. The cases cover the traps in one position, the counting-only
 * reading finding the same warnings as the printing one, and a definitions file given in place of
 * an order.
 */
#include "check/order_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "check/report.h"
#include "common/text_storage.h"
#include "support/memory_streams.h"

namespace rabaty {
namespace {

struct OrderRun {
  std::string out;
  int32_t warnings;
  OrderFindings findings;
};

// The order report of `order` with group 5 at 10 and group 0 at `rate0`.
OrderRun ReportOrder(const std::string& order, bool printing = true, double rate0 = 0.0) {
  // Only group 5 has a rate, unless rate0 is given, so only "Grupa=5" positions get Rabat=10.00.
  GroupRateTable table;
  table.rate[5] = 10.0;
  table.rate[0] = rate0;
  MemorySink sink;
  OrderRun run;
  {
    // With printing false the report still counts warnings but leaves out the position lines.
    Report report(sink, printing);
    OrderReport observer(report, table);
    MemorySource source(order);
    // Receives the rewritten order, which these tests do not inspect.
    MemorySink work;
    auto storage = std::make_unique<TextStorage>();
    // Every case must rewrite to completion.
    EXPECT_EQ(RewriteOrder(source, work, table, *storage, &observer).status, RewriteStatus::kDone);
    run.warnings = report.warnings();
    run.findings = observer.findings();
  }
  run.out = sink.bytes();
  return run;
}

TEST(OrderReport, TrapsOfAPosition) {
  struct PositionCase {
    const char* name;
    std::string order;
    std::string report;
  };
  const PositionCase cases[] = {
      {"clean", "[Poz]\r\nDanie=1\r\nPozWDaniu=2\r\nGrupa=5\r\n",
       "pozycja 1: Danie=1 PozWDaniu=2 Grupa=5 -> Rabat=10.00\n"},
      {"Grupa= without a number", "[Poz]\r\nDanie=1\r\nGrupa=\r\n",
       "linia 3: UWAGA: „Grupa=”: bez numeru grupy: program rabaty liczy tę pozycję do grupy 0.\n"
       "pozycja 1: Danie=1 PozWDaniu=0 Grupa=0 -> bez rabatu (grupa nie ma rabatu)\n"},
      {"a block without Danie= and PozWDaniu=", "[Poz]\r\nNazwa=Zupa\r\nGrupa=5\r\n",
       "pozycja 1: Danie=0 PozWDaniu=0 Grupa=5 -> Rabat=10.00\n"
       "pozycja 1: UWAGA: pozycja od linii 1 nie ma linii „Danie=” ani „PozWDaniu=”: program "
       "rabaty zapisze jej blok rabatu z Danie=0 i PozWDaniu=0.\n"},
      {"no block: the missing keys do not matter", "[Poz]\r\nGrupa=7\r\n",
       "pozycja 1: Danie=0 PozWDaniu=0 Grupa=7 -> bez rabatu (grupa nie ma rabatu)\n"},
      {"a key in other letter case", "[Poz]\r\nDanie=1\r\ngrupa= 5\r\n",
       "linia 3: UWAGA: „grupa=” to nie klucz „Grupa=”: program rabaty rozpoznaje go tylko "
       "dokładnie tak zapisanego, na początku linii, bez odstępów, a tę linię pomija; popraw na: "
       "Grupa=5\n"
       "pozycja 1: Danie=1 PozWDaniu=0 Grupa=0 -> bez rabatu (grupa nie ma rabatu)\n"
       "pozycja 1: UWAGA: brak linii „Grupa=” (pozycja od linii 1): program rabaty liczy ją do "
       "grupy 0.\n"},
  };
  for (const PositionCase& row : cases) {
    SCOPED_TRACE(row.name);
    const OrderRun run = ReportOrder(row.order);
    EXPECT_EQ(run.out, row.report);
    // In each case, every warning is one place to fix.
    EXPECT_EQ(run.findings.places_to_fix, run.warnings);
  }
}

// The reading that only counts finds the same warnings without writing the
// position lines.
TEST(OrderReport, CountingReadingFindsTheSame) {
  // Three warnings are expected over these four positions.
  const std::string order =
      "[Poz]\r\nDanie=1\r\nGrupa=5\r\n[Poz]\r\nGrupa=\r\n[Poz]\r\nGrupa=5\r\n[POZ]\r\n";
  const OrderRun printed = ReportOrder(order, true);
  const OrderRun counted = ReportOrder(order, false);
  EXPECT_EQ(printed.warnings, 3);
  EXPECT_EQ(counted.warnings, printed.warnings);
  EXPECT_EQ(counted.findings.places_to_fix, printed.findings.places_to_fix);
}

TEST(OrderReport, DefinitionsGivenAsTheOrderAreFound) {
  const OrderRun definitions = ReportOrder("Rabaty\r\n1-20,7.5\r\n5,10\r\n");
  EXPECT_EQ(definitions.findings.definition_line, 2);
  EXPECT_EQ(definitions.findings.definition_text, "„1-20,7.5”");
  // An order with a position is an order, whatever else it holds.
  EXPECT_EQ(ReportOrder("1-20,7.5\r\n[Poz]\r\nGrupa=5\r\n").findings.definition_line, 0);
  // A "1,2" that follows an "[Info]" line is not reported as a definitions line either.
  EXPECT_EQ(ReportOrder("[Info]\r\n1,2\r\n").findings.definition_line, 0);
}

}  // namespace
}  // namespace rabaty
