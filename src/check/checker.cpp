/*
 * Runs the checker. It answers help and version first. It then reads the definitions once to learn
 * which line sets each group last and, when an order is given, lets rabaty's own run go over a
 * look-only platform to learn what happens to the order. Next it reads both files twice through
 * ReadAndReport, sharing the LastSetters and TextStorage: first into a Report that prints nothing,
 * gathering the Findings for the verdict and file warnings that head the report, then into the
 * real report on `out`. A file that cannot be read at any of these steps ends the run with one
 * line on `err` and kCheckerFailed.
 */
#include "check/checker.h"

#include <memory>
#include <string>
#include <string_view>

#include "app/run_discount_pass.h"
#include "check/definitions_report.h"
#include "check/order_report.h"
#include "check/preview_platform.h"
#include "check/report.h"
#include "common/text_storage.h"
#include "order/order_rewrite.h"
#include "rabaty_version.h"
#include "rates/group_rates.h"

namespace rabaty {

namespace {

// Written to `out` for -h, --help or, with slash_help, /?, and to `err` after a command line with
// a wrong number of files; the three exit codes it names are kCheckerClean, kCheckerWarned and
// kCheckerFailed.
constexpr std::string_view kUsage =
    "Użycie: rabaty-sprawdz DEFINICJE [ZAMÓWIENIE]\n"
    "Pokazuje, co program rabaty zrobi z plikiem definicji rabatów DEFINICJE i, gdy\n"
    "jest podany, z plikiem zamówienia ZAMÓWIENIE (zwykle Zamowienie.txt). Nie\n"
    "zapisuje, nie usuwa i nie zmienia żadnego pliku.\n"
    "Pierwsza linia raportu (WYNIK:) mówi, czy plik jest w porządku.\n"
    "Kod wyjścia: 0 bez uwag, 1 gdy raport ma choć jedną UWAGĘ, 2 gdy pliku nie\n"
    "można odczytać.\n"
    "  --wszystkie  po plikach: wszystkie linie także długiego pliku (inaczej powyżej\n"
    "               200 linii raport pokazuje tylko linie z uwagami)\n"
    "  -h, --help   ten opis\n"
    "  --version    wersja programu\n";

// The sink's result is dropped: the exit status follows the findings, not whether the text could
// be written.
void WriteText(ByteSink& sink, std::string_view text) { sink.Write(text.data(), text.size()); }

// Which file could not be read, and why.
struct Unreadable {
  // Picks which path Fail names: true names the definitions path, false the order path.
  bool definitions = true;  // else the order
  // Set when the file opened but a reading call failed partway; FailureText then ignores
  // `failure`.
  bool while_reading = false;
  ReadFailure failure = ReadFailure::kOther;
};

// A failure during reading wins over the kind of open failure; kOther leaves the switch for the
// generic reason.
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

// What rabaty's run does with the order, as its preview shows it.
enum class RunOutcome {
  kReplaced,      // the blocks take the order file's place
  kDeleted,       // no block: the order file goes, an empty work file stays
  kLeftAsResult,  // the order file is already a run's result
  kMessage,       // a message, and the order file stays
  kUnchanged,     // the order file could not be deleted
};

// Checked in this order, so a shown message outranks renamed blocks or a deleted order. A run that
// did none of these and never opened the work file took the order for a finished result. One that
// opened the work file but deleted nothing could not delete the order.
RunOutcome OutcomeOf(const RunPreview& preview) {
  if (preview.message_shown) return RunOutcome::kMessage;
  if (preview.blocks_renamed) return RunOutcome::kReplaced;
  if (preview.order_deleted) return RunOutcome::kDeleted;
  if (!preview.work_opened) return RunOutcome::kLeftAsResult;
  return RunOutcome::kUnchanged;
}

// Rabaty's own run over the look-only platform, with the checker's two files.
RunPreview PreviewRun(Platform& platform, const char* definitions_path, const char* order_path) {
  // The order path goes to PreviewPlatform, not into the run's arguments, which hold only the
  // definitions path as argv[1] with a count of 2.
  PreviewPlatform preview(platform, order_path);
  // A local copy whose buffer lives through RunDiscountPass and gives the argument vector a
  // non-const char pointer.
  std::string definitions = definitions_path;
  ArgumentVector arguments;
  arguments.vector[1] = definitions.data();
  arguments.count = 2;
  RunDiscountPass(preview, arguments);
  return preview.preview();
}

// One closing sentence per outcome of OutcomeOf: kMessage quotes the run's message, and kReplaced
// gives the preview's block count.
std::string OutcomeText(const RunPreview& preview) {
  switch (OutcomeOf(preview)) {
    case RunOutcome::kReplaced:
      return "Program rabaty zastąpi zamówienie w Zamowienie.txt blokami rabatu (" +
             IntegerText(preview.blocks) + ").";
    case RunOutcome::kDeleted:
      return "Program rabaty usunie Zamowienie.txt i zostawi pusty plik Zamowienie.$$$ (żadna "
             "pozycja nie dostaje rabatu).";
    case RunOutcome::kLeftAsResult:
      return "Program rabaty zostawi Zamowienie.txt bez zmian: ten plik to już wynik programu "
             "rabaty (same bloki rabatu), nie zamówienie.";
    case RunOutcome::kMessage:
      return "Program rabaty pokaże komunikat " + QuotedText(preview.message_text) +
             " i nie zastąpi zamówienia.";
    case RunOutcome::kUnchanged:
      break;
  }
  return "Program rabaty nie zmieni Zamowienie.txt (nie może go usunąć).";
}

// One reading of both files, which writes the report's details to `report`
// and what it found beyond the lines to `found`.
struct Findings {
  DefinitionsFindings definitions;
  // Whether the loaded table gives any group a non-zero rate; false adds the no-rate problem
  // unless the files look swapped.
  bool any_rate = false;
  // Set once the order part of a reading is reached, either scanned or left as a run's result; the
  // verdict then speaks of both files.
  bool with_order = false;
  OrderFindings order;
  // A file changed while it was checked: the run saw a change, or its
  // preview and the reading found other blocks.
  bool definitions_changed = false;
  bool order_changed = false;
};

struct ReadingResult {
  // When false, `unreadable` says which file failed and how.
  bool read = false;
  Unreadable unreadable;
};

// Whether the reading's count of blocks is the one the run's preview ended
// with.
bool SameBlocks(const RunPreview& preview, int32_t block_count) {
  // Only outcomes with a known block count are compared: kReplaced must match the preview's count,
  // and kDeleted means zero blocks; a message, a left result or an unchanged order lets any count
  // pass.
  switch (OutcomeOf(preview)) {
    case RunOutcome::kReplaced:
      return block_count == preview.blocks;
    case RunOutcome::kDeleted:
      return block_count == 0;
    default:
      return true;
  }
}

// The same function serves the counting and the printing reading, so both walk the same steps and
// fill `found` alike. It reads the definitions, prints the table, then, with an order and a
// preview, scans the order as rabaty rewrites it. It returns at the first file that cannot be
// opened or read.
ReadingResult ReadAndReport(Platform& platform, const char* definitions_path,
                            const char* order_path, bool all_lines, const RunPreview* preview,
                            const LastSetters& last_setters, TextStorage& storage, Report& report,
                            Findings& found) {
  ReadingResult result;
  GroupRateTable table;
  {
    ReadFailure why = ReadFailure::kOther;
    std::unique_ptr<InputFile> file = platform.OpenForReading(definitions_path, &why);
    if (!file) {
      result.unreadable = {true, false, why};
      return result;
    }
    // The watch lets the code tell a reading that stopped before the file's real end, which
    // DefinitionsReport::EndedEarly then warns about.
    EndOfFileByteWatch watch(*file);
    // Lines carry the file's name only when two files must be told apart.
    if (order_path != nullptr) report.SetFileLabel(FileLabel(platform.ShownName(definitions_path)));
    DefinitionsReport definitions(report, last_setters, all_lines);
    // LoadGroupRates hands each line to `definitions` as it goes; false means a read error partway
    // through, not a bad line.
    if (!LoadGroupRates(watch, table, storage, &definitions)) {
      result.unreadable = {true, true, ReadFailure::kOther};
      return result;
    }
    if (watch.EndedEarly()) definitions.EndedEarly();
    definitions.Finish();
    // Cleared so the table and the order heading carry no file label.
    report.SetFileLabel({});
    found.definitions = definitions.findings();
  }
  found.any_rate = AnyRate(table);
  PrintTable(report, table);
  // Without an order the report ends with the table.
  if (order_path == nullptr || preview == nullptr) {
    result.read = true;
    return result;
  }
  // Changes the preview already noticed stand even if this reading finds the same blocks.
  found.definitions_changed = preview->definitions_changed;
  found.order_changed = preview->order_changed;
  report.Line("Zamówienie:");
  // A run's result is not scanned as an order: its positions would all be
  // of group 0, and the run leaves it as it is.
  if (OutcomeOf(*preview) == RunOutcome::kLeftAsResult) {
    found.with_order = true;
    report.Line(OutcomeText(*preview));
    result.read = true;
    return result;
  }
  ReadFailure why = ReadFailure::kOther;
  std::unique_ptr<InputFile> file = platform.OpenForReading(order_path, &why);
  if (!file) {
    result.unreadable = {false, false, why};
    return result;
  }
  EndOfFileByteWatch watch(*file);
  report.SetFileLabel(FileLabel(platform.ShownName(order_path)));
  OrderReport order(report, table);
  // The rewritten order is thrown away: only the block count and the positions reported to `order`
  // matter here.
  DiscardSink work;
  const RewriteResult rewrite = RewriteOrder(watch, work, table, storage, &order);
  // Any status but kDone is treated as a read error while reading the order.
  if (rewrite.status != RewriteStatus::kDone) {
    report.SetFileLabel({});
    result.unreadable = {false, true, ReadFailure::kOther};
    return result;
  }
  if (watch.EndedEarly()) order.EndedEarly();
  report.SetFileLabel({});
  found.with_order = true;
  found.order = order.findings();
  // A block count other than the one the preview ended with means the order changed between the
  // preview and this reading.
  if (!SameBlocks(*preview, rewrite.block_count)) found.order_changed = true;
  report.Line("Podsumowanie: pozycje: " + IntegerText(order.positions()) +
              ", bloki rabatu: " + IntegerText(rewrite.block_count) + ".");
  report.Line(OutcomeText(*preview));
  result.read = true;
  return result;
}

// Either file showed a line of the other kind of file.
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
  // The no-rate problem is named only when no swap is seen.
  if (Swapped(found)) {
    add("pliki są chyba podane w odwrotnej kolejności");
  } else if (!found.any_rate) {
    add("z tym plikiem z definicjami żadna grupa nie dostanie rabatu");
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
  if (found.definitions_changed) add("plik z definicjami zmienił się w trakcie sprawdzania");
  if (found.order_changed) add("zamówienie zmieniło się w trakcie sprawdzania");
  if (found.order.places_to_fix > 0) {
    add(CountText(found.order.places_to_fix, "miejsce", "miejsca", "miejsc") + " w zamówieniu");
  }
  // With no problem, the wording depends on whether an order was part of the reading.
  if (problems.empty()) {
    return found.with_order ? "WYNIK: w porządku: oba pliki bez uwag."
                            : "WYNIK: w porządku: plik bez uwag.";
  }
  return "WYNIK: do poprawienia: " + problems + ".";
}

std::string ChangedText(const char* path) {
  return "plik " + QuotedText(path, kNameChars) +
         " zmienił się w trakcie sprawdzania (zapisuje go inny program): raport może się nie "
         "zgadzać z tym, co zrobi program rabaty. Sprawdź jeszcze raz, gdy plik nie będzie się "
         "zmieniał.";
}

// The warnings about a file as a whole, at the top of the report.
void WarnAboutFiles(Report& report, const Findings& found, const char* definitions_path,
                    const char* order_path) {
  const std::string definitions_name = QuotedText(definitions_path, kNameChars);
  // At most one of the three file-kind warnings is given, the swap first; the suggested command
  // names the two paths the other way round.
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
                   "z tym plikiem żadna grupa nie dostanie rabatu: program rabaty usunie każde "
                   "zamówienie (Zamowienie.txt) i nie zapisze żadnego bloku rabatu. Wpisz choć "
                   "jedną definicję, np. 5,10 (grupa 5 dostaje 10 %).");
  }
  if (found.definitions_changed) {
    report.Warning("plik z definicjami", ChangedText(definitions_path));
  }
  if (found.order_changed) report.Warning("plik zamówienia", ChangedText(order_path));
}

// Writes one line to `err`, naming the file and the reason, and returns the status of a failed
// run.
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
  // Reads the definitions with only a SetterRecorder listening, so that the later readings can
  // tell, for each line, which later lines overwrite its groups.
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
  // Set whatever the outcome; it is looked at only when `read` is false, which after a successful
  // open means LoadGroupRates failed partway.
  result.unreadable = {true, true, ReadFailure::kOther};
  return result;
}

}  // namespace

int32_t RunChecker(Platform& platform, int argc, const char* const* argv, bool slash_help,
                   ByteSink& out, ByteSink& err) {
  // Help and version are looked for only in the first argument and win over anything after it.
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
  // --wszystkie, after the files: every line of a long file.
  const bool all_lines = argc >= 3 && std::string_view(argv[argc - 1]) == "--wszystkie";
  if (all_lines) --argc;
  // One or two files only; anything else prints the usage to `err`.
  if (argc < 2 || argc > 3) {
    WriteText(err, kUsage);
    return kCheckerFailed;
  }
  const char* definitions_path = argv[1];
  const char* order_path = argc == 3 ? argv[2] : nullptr;

  // Large for a stack frame: kept on the heap.
  auto last_setters = std::make_unique<LastSetters>();
  auto storage = std::make_unique<TextStorage>();
  // Comes first because both later readings judge each line against where its groups are set last.
  const ReadingResult recorded =
      RecordLastSetters(platform, definitions_path, *last_setters, *storage);
  if (!recorded.read) return Fail(err, definitions_path, order_path, recorded.unreadable);
  // What the run does with the order comes from the run itself.
  RunPreview preview;
  // The preview runs once, before either reading, so both readings compare against the same run.
  if (order_path != nullptr) preview = PreviewRun(platform, definitions_path, order_path);
  const RunPreview* run = order_path != nullptr ? &preview : nullptr;

  // The verdict comes first but needs the whole report: a reading that only
  // counts, then the reading that prints. Both read the same bytes the same
  // way, so they find the same; memory stays constant however long the files.
  Findings counted;
  {
    DiscardSink discard;
    // Nothing is printed, but the counting reading fills `counted` just as the printing one would.
    Report counting(discard, /*printing=*/false);
    const ReadingResult result = ReadAndReport(platform, definitions_path, order_path, all_lines,
                                               run, *last_setters, *storage, counting, counted);
    if (!result.read) return Fail(err, definitions_path, order_path, result.unreadable);
  }

  Report report(out);
  // The verdict and file warnings come from `counted` and are written before the printing reading
  // adds its lines.
  report.Line(VerdictText(counted));
  WarnAboutFiles(report, counted, definitions_path, order_path);
  Findings found;
  const ReadingResult result = ReadAndReport(platform, definitions_path, order_path, all_lines, run,
                                             *last_setters, *storage, report, found);
  // Flushed before either ending, so what the report holds is written even when a file becomes
  // unreadable between the two readings.
  report.Flush();
  if (!result.read) return Fail(err, definitions_path, order_path, result.unreadable);
  // The status counts the warnings of the printing reading, the ones actually written.
  return report.warnings() == 0 ? kCheckerClean : kCheckerWarned;
}

}  // namespace rabaty
