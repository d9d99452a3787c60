#include "check/checker.h"

#include <memory>
#include <string>
#include <string_view>

#include "check/definitions_report.h"
#include "check/order_report.h"
#include "check/report.h"
#include "common/text_storage.h"
#include "order/order_rewrite.h"
#include "rabaty_version.h"
#include "rates/group_rates.h"

namespace rabaty {

namespace {

constexpr std::string_view kUsage =
    "Użycie: rabaty-sprawdz DEFINICJE [ZAMÓWIENIE]\n"
    "Pokazuje, co program rabaty zrobi z plikiem definicji rabatów DEFINICJE i, gdy\n"
    "jest podany, z plikiem zamówienia ZAMÓWIENIE (zwykle Zamowienie.txt). Nie\n"
    "zapisuje, nie usuwa i nie zmienia żadnego pliku.\n"
    "Pierwsza linia raportu (WYNIK:) mówi, czy plik jest w porządku.\n"
    "Kod wyjścia: 0 bez uwag, 1 gdy raport ma choć jedną UWAGĘ, 2 gdy pliku nie\n"
    "można odczytać.\n"
    "  -h, --help   ten opis\n"
    "  --version    wersja programu\n";

void WriteText(ByteSink& sink, std::string_view text) { sink.Write(text.data(), text.size()); }

// Which file could not be read, and why.
struct Unreadable {
  bool definitions = true;  // else the order
  bool while_reading = false;
  ReadFailure failure = ReadFailure::kOther;
};

std::string_view FailureText(const Unreadable& unreadable) {
  if (unreadable.while_reading) return "błąd odczytu w trakcie czytania";
  switch (unreadable.failure) {
    case ReadFailure::kMissing:
      return "nie ma takiego pliku";
    case ReadFailure::kDirectory:
      return "to folder, nie plik";
    case ReadFailure::kNoAccess:
      return "brak uprawnień do odczytu";
    case ReadFailure::kNotRegular:
      return "to nie jest zwykły plik (urządzenie lub potok)";
    case ReadFailure::kOther:
      break;
  }
  return "nie można go otworzyć";
}

// One reading of both files, which writes the report's details to `report`
// and what it found beyond the lines to `found`.
struct Findings {
  DefinitionsFindings definitions;
  bool any_rate = false;
  bool with_order = false;
  OrderFindings order;
};

struct ReadingResult {
  bool read = false;
  Unreadable unreadable;
};

ReadingResult ReadAndReport(Platform& platform, const char* definitions_path,
                            const char* order_path, const LastSetters& last_setters,
                            TextStorage& storage, Report& report, Findings& found) {
  ReadingResult result;
  GroupRateTable table;
  {
    ReadFailure why = ReadFailure::kOther;
    std::unique_ptr<InputFile> file = platform.OpenForReading(definitions_path, &why);
    if (!file) {
      result.unreadable = {true, false, why};
      return result;
    }
    EndOfFileByteWatch watch(*file);
    DefinitionsReport definitions(report, last_setters);
    if (!LoadGroupRates(watch, table, storage, &definitions)) {
      result.unreadable = {true, true, ReadFailure::kOther};
      return result;
    }
    if (watch.EndedEarly()) definitions.EndedEarly();
    found.definitions = definitions.findings();
  }
  found.any_rate = AnyRate(table);
  PrintTable(report, table);
  if (order_path == nullptr) {
    result.read = true;
    return result;
  }
  ReadFailure why = ReadFailure::kOther;
  std::unique_ptr<InputFile> file = platform.OpenForReading(order_path, &why);
  if (!file) {
    result.unreadable = {false, false, why};
    return result;
  }
  report.Line("Zamówienie:");
  EndOfFileByteWatch watch(*file);
  OrderReport order(report, table);
  DiscardSink work;
  const RewriteResult rewrite = RewriteOrder(watch, work, table, storage, &order);
  if (rewrite.status != RewriteStatus::kDone) {
    result.unreadable = {false, true, ReadFailure::kOther};
    return result;
  }
  if (watch.EndedEarly()) order.EndedEarly();
  found.with_order = true;
  found.order = order.findings();
  report.Line("Podsumowanie: pozycje: " + IntegerText(order.positions()) +
              ", bloki rabatu: " + IntegerText(rewrite.block_count) + ".");
  if (rewrite.block_count > 0) {
    report.Line("Program rabaty zastąpi zamówienie w Zamowienie.txt blokami rabatu (" +
                IntegerText(rewrite.block_count) + ").");
  } else {
    report.Line(
        "Program rabaty usunie Zamowienie.txt i zostawi pusty plik Zamowienie.$$$ (żadna "
        "pozycja nie dostaje rabatu).");
  }
  result.read = true;
  return result;
}

bool Swapped(const Findings& found) {
  return found.definitions.order_line != 0 || found.order.definition_line != 0;
}

// The first line: the verdict, from what the counting reading found.
std::string VerdictText(const Findings& found) {
  std::string problems;
  const auto add = [&](std::string_view problem) {
    if (!problems.empty()) problems += "; ";
    problems += problem;
  };
  if (Swapped(found)) {
    add("pliki są chyba podane w odwrotnej kolejności");
  } else if (!found.any_rate) {
    add("plik z definicjami nie daje rabatu żadnej grupie");
  }
  const LinesToFix& lines = found.definitions.lines;
  if (lines.count > 0) {
    std::string text = CountText(lines.count, "linia", "linie", "linii") + " pliku z definicjami (";
    const size_t listed = std::min<size_t>(static_cast<size_t>(lines.count), LinesToFix::kListed);
    for (size_t i = 0; i < listed; ++i) {
      if (i > 0) text += ", ";
      text += IntegerText(lines.listed[i]);
    }
    if (static_cast<size_t>(lines.count) > listed) text += ", …";
    text += ')';
    add(text);
  }
  if (found.order.places_to_fix > 0) {
    add(CountText(found.order.places_to_fix, "miejsce", "miejsca", "miejsc") + " w zamówieniu");
  }
  if (problems.empty()) {
    return found.with_order ? "WYNIK: w porządku: oba pliki bez uwag."
                            : "WYNIK: w porządku: plik bez uwag.";
  }
  return "WYNIK: do poprawienia: " + problems + ".";
}

// The warnings about a file as a whole, at the top of the report.
void WarnAboutFiles(Report& report, const Findings& found, const char* definitions_path,
                    const char* order_path) {
  const std::string definitions_name = QuotedText(definitions_path, kNameChars);
  if (found.definitions.order_line != 0) {
    std::string text =
        definitions_name + " wygląda na zamówienie, nie na plik z definicjami (linia " +
        IntegerText(found.definitions.order_line) + ": " + found.definitions.order_text +
        "). Podaj najpierw plik z definicjami rabatów, potem zamówienie";
    if (order_path != nullptr) {
      text += "; popraw na: rabaty-sprawdz ";
      text += CommandLineName(order_path);
      text += ' ';
      text += CommandLineName(definitions_path);
    } else {
      text += '.';
    }
    report.Warning("plik z definicjami", text);
  } else if (found.order.definition_line != 0) {
    report.Warning("plik zamówienia",
                   QuotedText(order_path, kNameChars) +
                       " wygląda na plik z definicjami, nie na zamówienie (linia " +
                       IntegerText(found.order.definition_line) + ": " +
                       found.order.definition_text +
                       "), a nie ma w nim żadnej pozycji „[Poz]”. Podaj najpierw plik z "
                       "definicjami rabatów, potem zamówienie; popraw na: rabaty-sprawdz " +
                       CommandLineName(order_path) + " " + CommandLineName(definitions_path));
  } else if (!found.any_rate) {
    report.Warning("plik z definicjami",
                   "żadna linia nie daje rabatu żadnej grupie: program rabaty usunie z nim każde "
                   "zamówienie (Zamowienie.txt) i nie zapisze żadnego bloku rabatu. Wpisz choć "
                   "jedną definicję, np. 5,10 (grupa 5 dostaje 10 %).");
  }
}

int32_t Fail(ByteSink& err, const char* definitions_path, const char* order_path,
             const Unreadable& unreadable) {
  std::string text = "rabaty-sprawdz: ";
  text += QuotedText(unreadable.definitions ? definitions_path : order_path, kNameChars);
  text += unreadable.definitions ? ": nie można odczytać pliku z definicjami rabatów: "
                                 : ": nie można odczytać pliku zamówienia: ";
  text += FailureText(unreadable);
  text += '\n';
  WriteText(err, text);
  return kCheckerFailed;
}

// The first reading: which line set each group last.
ReadingResult RecordLastSetters(Platform& platform, const char* path, LastSetters& setters,
                                TextStorage& storage) {
  ReadingResult result;
  ReadFailure why = ReadFailure::kOther;
  std::unique_ptr<InputFile> file = platform.OpenForReading(path, &why);
  if (!file) {
    result.unreadable = {true, false, why};
    return result;
  }
  GroupRateTable table;
  SetterRecorder recorder(setters);
  result.read = LoadGroupRates(*file, table, storage, &recorder);
  result.unreadable = {true, true, ReadFailure::kOther};
  return result;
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
  const char* definitions_path = argv[1];
  const char* order_path = argc == 3 ? argv[2] : nullptr;

  // Large for a stack frame: kept on the heap.
  auto last_setters = std::make_unique<LastSetters>();
  auto storage = std::make_unique<TextStorage>();
  const ReadingResult recorded =
      RecordLastSetters(platform, definitions_path, *last_setters, *storage);
  if (!recorded.read) return Fail(err, definitions_path, order_path, recorded.unreadable);

  // The verdict comes first but needs the whole report: a reading that only
  // counts, then the reading that prints. Both read the same bytes the same
  // way, so they find the same; memory stays constant however long the files.
  Findings counted;
  {
    DiscardSink discard;
    Report counting(discard, /*printing=*/false);
    const ReadingResult result = ReadAndReport(platform, definitions_path, order_path,
                                               *last_setters, *storage, counting, counted);
    if (!result.read) return Fail(err, definitions_path, order_path, result.unreadable);
  }

  Report report(out);
  report.Line(VerdictText(counted));
  WarnAboutFiles(report, counted, definitions_path, order_path);
  Findings found;
  const ReadingResult result =
      ReadAndReport(platform, definitions_path, order_path, *last_setters, *storage, report, found);
  report.Flush();
  if (!result.read) return Fail(err, definitions_path, order_path, result.unreadable);
  return report.warnings() == 0 ? kCheckerClean : kCheckerWarned;
}

}  // namespace rabaty
