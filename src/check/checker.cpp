#include "check/checker.h"

#include <memory>
#include <string>
#include <string_view>

#include "check/definitions_report.h"
#include "check/order_report.h"
#include "check/report.h"
#include "order/order_rewrite.h"
#include "rabaty_version.h"
#include "rates/group_rates.h"

namespace rabaty {

namespace {

constexpr std::string_view kUsage =
    "Użycie: rabaty-sprawdz DEFINICJE [ZAMÓWIENIE]\n"
    "Pokazuje, co rabaty zrobi z plikiem definicji rabatów DEFINICJE i, gdy jest\n"
    "podany, z plikiem zamówienia ZAMÓWIENIE (zwykle Zamowienie.txt). Żaden plik\n"
    "nie jest zapisywany, usuwany ani zmieniany.\n"
    "Kod wyjścia: 0 bez uwag, 1 gdy wypisano choć jedną UWAGĘ, 2 gdy pliku nie\n"
    "można odczytać.\n"
    "  -h, --help   ten opis\n"
    "  --version    wersja programu\n";

void WriteText(ByteSink& sink, std::string_view text) { sink.Write(text.data(), text.size()); }

int32_t Fail(ByteSink& err, std::string_view text) {
  WriteText(err, "rabaty-sprawdz: " + std::string(text) + "\n");
  return kCheckerFailed;
}

constexpr std::string_view kDefinitionsUnreadable =
    "nie można odczytać pliku z definicjami rabatów";
constexpr std::string_view kOrderUnreadable = "nie można odczytać pliku zamówienia";

// The first reading: which line set each group last.
bool RecordLastSetters(Platform& platform, const char* path, LastSetters& setters) {
  std::unique_ptr<InputFile> file = platform.OpenForReading(path);
  if (!file) return false;
  GroupRateTable table;
  ClearGroupRates(table);
  SetterRecorder recorder(setters);
  return LoadGroupRates(*file, table, &recorder);
}

}  // namespace

int32_t RunChecker(Platform& platform, int argc, const char* const* argv, bool slash_help,
                   ByteSink& out, ByteSink& err) {
  if (argc >= 2) {
    const std::string_view first = argv[1];
    if (first == "-h" || first == "--help" || (slash_help && first == "/?")) {
      WriteText(out, kUsage);
      return kCheckerClean;
    }
    if (first == "--version") {
      WriteText(out, "rabaty-sprawdz " RABATY_VERSION_TEXT " (" RABATY_COMMIT_TEXT ")\n");
      return kCheckerClean;
    }
  }
  if (argc < 2 || argc > 3) {
    WriteText(err, kUsage);
    return kCheckerFailed;
  }

  // Large for a stack frame: kept on the heap.
  auto last_setters = std::make_unique<LastSetters>();
  if (!RecordLastSetters(platform, argv[1], *last_setters))
    return Fail(err, kDefinitionsUnreadable);

  Report report(out);
  GroupRateTable table;
  ClearGroupRates(table);
  {
    std::unique_ptr<InputFile> file = platform.OpenForReading(argv[1]);
    if (!file) return Fail(err, kDefinitionsUnreadable);
    EndOfFileByteWatch watch(*file);
    DefinitionsReport definitions(report, *last_setters);
    if (!LoadGroupRates(watch, table, &definitions)) {
      report.Flush();
      return Fail(err, kDefinitionsUnreadable);
    }
    if (watch.EndedEarly()) definitions.EndedEarly();
  }
  PrintTable(report, table);

  if (argc == 3) {
    std::unique_ptr<InputFile> file = platform.OpenForReading(argv[2]);
    if (!file) {
      report.Flush();
      return Fail(err, kOrderUnreadable);
    }
    report.Line("Zamówienie:");
    EndOfFileByteWatch watch(*file);
    OrderReport order(report, table);
    DiscardSink work;
    const RewriteResult result = RewriteOrder(watch, work, table, &order);
    if (result.status != RewriteStatus::kDone) {
      report.Flush();
      return Fail(err, kOrderUnreadable);
    }
    if (watch.EndedEarly()) order.EndedEarly();
    report.Line("Podsumowanie: pozycje: " + IntegerText(order.positions()) +
                ", bloki rabatu: " + IntegerText(result.block_count) + ".");
    if (result.block_count > 0) {
      report.Line("rabaty zastąpi zamówienie w Zamowienie.txt blokami rabatu (" +
                  IntegerText(result.block_count) + ").");
    } else {
      report.Line(
          "rabaty usunie Zamowienie.txt i zostawi pusty plik Zamowienie.$$$ (żadna "
          "pozycja nie dostaje rabatu).");
    }
  }
  report.Line(report.warnings() == 0 ? "Bez uwag."
                                     : "Uwagi: " + IntegerText(report.warnings()) + ".");
  report.Flush();
  return report.warnings() == 0 ? kCheckerClean : kCheckerWarned;
}

}  // namespace rabaty
