/*
 * Reports, without writing any file, what the discount program would do with a definitions file
 * and, optionally, an order file. The definitions file is read twice. A SetterRecorder pass
 * records the last line that set each group. A DefinitionsReport pass then prints each line's
 * effect and warns about encodings, malformed fields, overridden lines and zero rates over earlier
 * ones. The merged table is printed next. The order is then run through the real rewrite into a
 * DiscardSink while an OrderReport follows its lines and finished positions. All output goes
 * through one Report, whose warning count decides the exit code.
 */
#include "app/sprawdz.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "common/number_conversion.h"
#include "common/rate_format.h"
#include "common/text_reader.h"
#include "order/order_rewrite.h"
#include "rabaty_version.h"
#include "rates/group_rates.h"

namespace rabaty {

namespace {

// Written to out for a help request, and to err when the argument count is wrong.
constexpr std::string_view kUsage =
    "Użycie: rabaty-sprawdz DEFINICJE [ZAMÓWIENIE]\n"
    "Pokazuje, co rabaty zrobi z plikiem definicji rabatów DEFINICJE i, gdy jest\n"
    "podany, z plikiem zamówienia ZAMÓWIENIE (zwykle Zamowienie.txt). Żaden plik\n"
    "nie jest zapisywany, usuwany ani zmieniany.\n"
    "Kod wyjścia: 0 bez uwag, 1 gdy wypisano choć jedną UWAGĘ, 2 gdy pliku nie\n"
    "można odczytać.\n"
    "  -h, --help   ten opis\n"
    "  --version    wersja programu\n";

// Entries in the lists of a warning (lines, ranges of groups); a longer list
// ends in "…". A line covers at most 500 groups, so the lists are bounded
// anyway; this keeps a warning to one readable line.
constexpr size_t kMaxListed = 8;

// The report, collected in whole lines: a line is never cut between two
// writes, which the Windows console output needs to convert it as a whole.
class ReportOutput {
 public:
  // The sink must outlive this object, since the destructor still flushes into it.
  explicit ReportOutput(ByteSink& sink) : sink_(sink) {}
  // Copying is deleted: a copy would hold the same buffered lines, and both destructors would
  // write them.
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;
  ~ReportOutput() { Flush(); }

  void Line(std::string_view text) {
    // The buffer goes out first when this line and its '\n' do not fit, so a line is never split
    // between writes. For example, with used_ 65530 and a 10-byte text, 65541 > 65536, so the
    // buffer is flushed first.
    if (used_ + text.size() + 1 > kBufferSize) Flush();
    // A line longer than the whole buffer is written directly as text plus newline; the flush
    // above has already emptied the buffer, so the order of lines is kept.
    if (text.size() + 1 > kBufferSize) {
      sink_.Write(text.data(), text.size());
      sink_.Write("\n", 1);
      return;
    }
    // The check above keeps used_ at or below kBufferSize after the newline is added.
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
    buffer_[used_++] = '\n';
  }

  void Flush() {
    // The result of the write is ignored, and the buffer counts as emptied either way.
    if (used_ > 0) sink_.Write(buffer_, used_);
    used_ = 0;
  }

 private:
  // The buffer lives inside the object, so each ReportOutput, and each Report, is over 64 KiB in
  // size.
  static constexpr size_t kBufferSize = 64 * 1024;
  ByteSink& sink_;
  char buffer_[kBufferSize];
  size_t used_ = 0;
};

std::string IntegerText(int32_t value) {
  // FormatInteger fills text and returns the length used.
  char text[kIntegerTextCapacity];
  return std::string(text, FormatInteger(value, text));
}

std::string IntegerText(size_t value) {
  // Counts above the int32 range are shown as 2147483647 instead of wrapping to a negative number.
  if (value > 2147483647u) value = 2147483647u;
  return IntegerText(static_cast<int32_t>(value));
}

// PrintTable also compares these texts, so groups merge when their formatted rates match.
std::string RateText(double rate) {
  char text[kRateTextCapacity];
  return std::string(text, FormatRate(rate, text));
}

// For example, (5, 5) gives "grupa 5" and (1, 20) gives "grupy 1-20".
std::string GroupsText(int first, int last) {
  if (first == last) return "grupa " + IntegerText(first);
  return "grupy " + IntegerText(first) + "-" + IntegerText(last);
}

// Only space and tab count here; TrimWhiteSpace uses IsSpace instead.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimWhiteSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Where a line or piece stands in the file as an editor shows it: the line
// number, and which piece of that line it is when a long line is read in
// pieces (1 for the first).
struct LinePlace {
  int32_t line = 0;
  int32_t piece = 1;
};

std::string PlaceText(const LinePlace& place) {
  std::string text = "linia " + IntegerText(place.line);
  if (place.piece > 1) text += ": część " + IntegerText(place.piece);
  return text;
}

// Counts the lines of a file from the pieces the reader delivers: a piece
// without a line end is continued by the next one.
class LineCounter {
 public:
  // A piece continues the previous line when that piece did not end in '\n'; an empty piece also
  // counts as unfinished. For example, the pieces "abc", "def\n", "x\n" give (1,1), (1,2), (2,1).
  LinePlace Next(std::string_view piece) {
    if (continued_) {
      ++place_.piece;
    } else {
      ++place_.line;
      place_.piece = 1;
    }
    continued_ = piece.empty() || piece.back() != '\n';
    return place_;
  }
  // The line where reading would go on after the last piece.
  int32_t NextLine() const { return continued_ ? place_.line : place_.line + 1; }

 private:
  LinePlace place_;
  bool continued_ = false;
};

// A byte source passed through unchanged, watching for the one byte the
// reader hides everything behind: a 0x1A ends the input there, and the
// reader never reads past it.
class EndOfFileByteWatch : public ByteSource {
 public:
  // The wrapped source must outlive the watch.
  explicit EndOfFileByteWatch(ByteSource& source) : source_(source) {}

  ReadOutcome Read(char* buffer, size_t capacity, size_t* count) override {
    const ReadOutcome outcome = source_.Read(buffer, capacity, count);
    if (outcome != ReadOutcome::kData) return outcome;
    // After a 0x1A has been seen, any further data that arrives means bytes followed it.
    if (seen_) {
      bytes_after_ = true;
    } else if (const void* found = std::memchr(buffer, 0x1A, *count)) {
      seen_ = true;
      const size_t at = static_cast<size_t>(static_cast<const char*>(found) - buffer);
      bytes_after_ = at + 1 < *count;
    }
    return outcome;
  }

  // After the reader has stopped: whether a 0x1A came before the file's
  // last byte. Reads at most one more piece of the file to tell.
  bool EndedEarly() {
    // When the 0x1A ended a chunk, one more read decides the question; any kData outcome counts as
    // bytes after it.
    if (seen_ && !bytes_after_) {
      char probe[256];
      size_t count = 0;
      bytes_after_ = source_.Read(probe, sizeof probe, &count) == ReadOutcome::kData;
    }
    // Without any 0x1A this is false, whatever was read.
    return seen_ && bytes_after_;
  }

 private:
  ByteSource& source_;
  bool seen_ = false;
  bool bytes_after_ = false;
};

// Accepts and drops every write, reporting success, so the rewrite runs normally without producing
// a file.
class DiscardSink : public ByteSink {
 public:
  bool Write(const char*, size_t) override { return true; }
};

// The shared part of the report: the output and the count of warnings.
class Report {
 public:
  explicit Report(ByteSink& out) : output_(out) {}

  void Line(std::string_view text) { output_.Line(text); }
  // Each call adds one to the warning count and prints "where: UWAGA: text".
  void Warning(const std::string& where, std::string_view text) {
    ++warnings_;
    output_.Line(where + ": UWAGA: " + std::string(text));
  }
  // RunChecker turns this count into the exit code.
  int32_t warnings() const { return warnings_; }
  void Flush() { output_.Flush(); }

 private:
  ReportOutput output_;
  int32_t warnings_ = 0;
};

// --- The definitions file -------------------------------------------------

// The last line that set each group, from a first reading of the file; the
// second reading then tells which lines leave no group of their own. One
// entry a group keeps this bounded whatever the file's size.
struct LastSetters {
  struct Setter {
    int64_t piece = -1;  // index of the line or piece that set it; -1 none
    LinePlace place;
  };
  // Indexed by group number, 0 to kGroupCount - 1.
  Setter group[kGroupCount];
};

class SetterRecorder : public DefinitionObserver {
 public:
  explicit SetterRecorder(LastSetters& setters) : setters_(setters) {}

  // Every piece takes the next index, even one that sets no groups (first_group > last_group).
  // This keeps the indexes aligned with DefinitionsReport's index_ in the second reading. Later
  // lines overwrite earlier ones, so after the file each entry holds the last setter.
  void OnDefinitionLine(std::string_view piece, const DefinitionLine& line,
                        const GroupRateTable&) override {
    // The counter advances for every piece, as in the second reading, so the recorded places match
    // the report.
    const LinePlace place = counter_.Next(piece);
    for (int group = line.first_group; group <= line.last_group; ++group) {
      setters_.group[group] = {index_, place};
    }
    ++index_;
  }

 private:
  LastSetters& setters_;
  LineCounter counter_;
  int64_t index_ = 0;
};

// "linię 3" / "linie 3, 5 (część 2)": `one` or `many` and the distinct places
// of a list of setters, in file order.
std::string PlacesText(LastSetters::Setter* setters, size_t count, std::string_view one,
                       std::string_view many) {
  // Sorts the caller's array in place by piece index, which is file order; callers pass scratch
  // arrays.
  std::sort(
      setters, setters + count,
      [](const LastSetters::Setter& a, const LastSetters::Setter& b) { return a.piece < b.piece; });
  std::string text;
  size_t listed = 0;
  for (size_t i = 0; i < count; ++i) {
    // After the sort, a line that set several of the groups sits in adjacent entries and is listed
    // once. For example, pieces 7, 3, 7 give "3, 7".
    if (i > 0 && setters[i].piece == setters[i - 1].piece) continue;
    // At most kMaxListed distinct places are shown; a ninth ends the list with ", …".
    if (listed == kMaxListed) {
      text += ", …";
      break;
    }
    if (listed > 0) text += ", ";
    text += IntegerText(setters[i].place.line);
    if (setters[i].place.piece > 1) text += " (część " + IntegerText(setters[i].place.piece) + ")";
    ++listed;
  }
  // The singular word is used when only one place was listed, as in "linię 3".
  return std::string(listed > 1 ? many : one) + text;
}

// Ranges of the groups first..last for which `marked` holds: "1-20, 25".
template <typename Marked>
std::string RangesText(int first, int last, Marked marked) {
  std::string text;
  size_t listed = 0;
  // Each marked group starts a run that extends while its neighbours are marked. For example,
  // marked groups 1–20 and 25 in the range 1..30 give "1-20, 25".
  for (int group = first; group <= last; ++group) {
    if (!marked(group)) continue;
    int end = group;
    while (end < last && marked(end + 1)) ++end;
    if (listed == kMaxListed) {
      text += ", …";
      break;
    }
    if (listed > 0) text += ", ";
    text += IntegerText(group);
    // Appended piece by piece: GCC 12 at -O3 takes "-" + IntegerText(end),
    // which inserts in front of a temporary, for overlapping copies
    // (-Wrestrict, a false positive).
    if (end > group) {
      text += '-';
      text += IntegerText(end);
    }
    ++listed;
    // Jumps to the run's end; the loop's ++group then moves past the run.
    group = end;
  }
  return text;
}

class DefinitionsReport : public DefinitionObserver {
 public:
  // last_setters must come from the first reading of the same file, because lines are matched to
  // it by index_.
  DefinitionsReport(Report& report, const LastSetters& last_setters)
      : report_(report), last_setters_(last_setters) {}

  void OnDefinitionLine(std::string_view piece, const DefinitionLine& line,
                        const GroupRateTable& table) override;

  // The warning for a 0x1A that cut the file short.
  void EndedEarly() {
    // NextLine gives the line after the last complete piece, or the line of an unfinished one.
    report_.Warning("linia " + IntegerText(counter_.NextLine()),
                    "bajt 0x1A (Ctrl-Z) kończy tu plik: rabaty nie czyta niczego, co stoi "
                    "dalej. Usuń ten znak albo zapisz plik od nowa w Notatniku.");
  }

 private:
  void WarnAboutDefinition(const std::string& where, std::string_view text,
                           const DefinitionLine& line, const GroupRateTable& table);

  Report& report_;
  const LastSetters& last_setters_;
  LineCounter counter_;
  // Counts pieces exactly as SetterRecorder's index_ does.
  int64_t index_ = 0;
  // Set from the first piece only; it then suppresses the null-byte warning for every later line.
  bool utf16_ = false;
  // The line that set each group so far, for the warning about a rate of 0
  // over earlier rates.
  LastSetters current_;
};

void DefinitionsReport::OnDefinitionLine(std::string_view piece, const DefinitionLine& line,
                                         const GroupRateTable& table) {
  // Prints one line about what the program does with this piece, then its warnings, then records
  // the piece as the current setter of its groups.
  const LinePlace place = counter_.Next(piece);
  const std::string where = PlaceText(place);
  const std::string_view text = LineText(piece);
  const bool first = index_ == 0;

  // A piece without a comma is classed as empty, as starting with a number (ConvertInteger
  // consumed some text), or otherwise as a comment.
  if (line.comma == std::string_view::npos) {
    const char* what = ": bez przecinka, pominięta (komentarz)";
    if (TrimWhiteSpace(text).empty()) {
      what = ": pusta, pominięta";
    } else if (ConvertInteger(text).consumed > 0) {
      what = ": bez przecinka, pominięta";
    }
    report_.Line(where + what);
  } else if (!line.applies) {
    // Both bounds are clamped to 0..kGroupBoundLimit for display; "20-5,3" reports the lower bound
    // 20 as greater than the upper bound 5.
    report_.Line(where + ": pominięta: dolna granica " +
                 IntegerText(std::clamp(line.lower_bound, 0, kGroupBoundLimit)) +
                 " jest większa niż górna " +
                 IntegerText(std::clamp(line.upper_bound, 0, kGroupBoundLimit)));
  } else if (line.first_group > line.last_group) {
    // The line applies but its range starts beyond the table, so it sets nothing.
    report_.Line(where + ": nic nie ustawia: grup od 500 w górę nie ma (tabela kończy się na 499)");
  } else {
    report_.Line(where + ": " + GroupsText(line.first_group, line.last_group) + ": rabat " +
                 RateText(line.rate));
  }

  if (first) {
    // Positions past the piece's end give 0x100, which matches no byte, so a short first piece
    // never passes a check by accident.
    const auto byte = [&](size_t i) {
      return i < piece.size() ? static_cast<unsigned char>(piece[i]) : 0x100u;
    };
    // A byte order mark in either order, or a zero second byte, marks the file as UTF-16.
    if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF) ||
        (byte(1) == 0 && piece.size() > 1)) {
      utf16_ = true;
      report_.Warning(where,
                      "plik jest zapisany jako UTF-16 („Unicode”): rabaty nie odczyta z niego "
                      "żadnej definicji. Zapisz go w Notatniku z kodowaniem ANSI.");
    } else if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
      report_.Warning(where,
                      "plik zaczyna się znacznikiem BOM (UTF-8 z BOM): dla rabaty to trzy znaki "
                      "przed pierwszą linią, więc nie zaczyna się ona od numeru grupy. Zapisz plik "
                      "w Notatniku z kodowaniem ANSI.");
    }
  }
  // Any piece after the first belongs to an over-long line.
  if (place.piece > 1) {
    report_.Warning(where,
                    "linia dłuższa niż 254 znaki: rabaty czyta ją w kawałkach po 254 znaki, a ten "
                    "kawałek jak osobną linię.");
  }
  // Skipped for UTF-16, where zero bytes fill every line and would warn on each one.
  if (!utf16_ && text.size() < piece.size()) {
    report_.Warning(where, "bajt zerowy w linii: rabaty pomija wszystko od niego do końca linii.");
  }
  if (text.find(';') != std::string_view::npos) {
    report_.Warning(where,
                    "średnik w linii: rabaty nie rozdziela nim pól, tylko przecinkiem (plik CSV z "
                    "arkusza?). Zakres i rabat pisz jak 1-20,7.5.");
  }
  // Lines with a comma get the field checks; a comma-less line that starts with a number gets only
  // the warning that it is skipped.
  if (line.comma != std::string_view::npos) {
    WarnAboutDefinition(where, text, line, table);
  } else if (ConvertInteger(text).consumed > 0) {
    report_.Warning(where,
                    "linia zaczyna się od liczby, ale nie ma przecinka: rabaty ją pomija. Rabat "
                    "oddziel od grup przecinkiem, np. 5,10.");
  }

  // current_ is updated after the checks, so WarnAboutDefinition sees only earlier lines in it. An
  // empty range loops zero times.
  for (int group = line.first_group; group <= line.last_group; ++group) {
    current_.group[group] = {index_, place};
  }
  // Advanced last: WarnAboutDefinition takes index_ as this line's own index.
  ++index_;
}

void DefinitionsReport::WarnAboutDefinition(const std::string& where, std::string_view text,
                                            const DefinitionLine& line,
                                            const GroupRateTable& table) {
  const bool sets_groups = line.first_group <= line.last_group;
  // On the first line, a UTF-8 BOM already has its own warning, so the missing group number is not
  // reported a second time.
  const bool bom = index_ == 0 && text.starts_with("\xEF\xBB\xBF");
  if (line.lower_consumed == 0 && !bom) {
    report_.Warning(where,
                    "linia nie zaczyna się od numeru grupy, a ma przecinek: rabaty czyta "
                    "początek jako grupę 0. Komentarz pisz bez przecinka.");
  }
  // Looks for the dash bytes the message names; one warning per line is enough, hence the break.
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool utf8_dash = c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                           (text[i + 2] == '\x93' || text[i + 2] == '\x94');
    if (c == 0x96 || c == 0x97 || utf8_dash) {
      report_.Warning(where,
                      "półpauza lub pauza („–”, „—”) zamiast łącznika „-”: rabaty nie widzi w "
                      "niej zakresu. Zakres pisz ze zwykłym łącznikiem, np. 1-20,5.");
      break;
    }
  }
  // Here the first hyphen stands past the comma, as in 5,-3, so it is taken as a range mark rather
  // than a sign.
  if (line.hyphen != std::string_view::npos && line.hyphen > line.comma) {
    report_.Warning(where,
                    "pierwszy łącznik „-” stoi po przecinku: rabaty czyta liczbę po nim jako "
                    "górną granicę zakresu (" +
                        IntegerText(line.upper_bound) +
                        "), nie jako znak rabatu. Ujemnego rabatu nie da się zapisać.");
  }
  const bool has_upper = line.hyphen != std::string_view::npos;
  // The upper bound is checked only when there is a hyphen; otherwise the lower bound is checked
  // twice. The break limits each line to one bound warning: "10-600,5" passes 10 and warns about
  // 600.
  for (int32_t bound : {line.lower_bound, has_upper ? line.upper_bound : line.lower_bound}) {
    if (bound > kGroupCount - 1) {
      report_.Warning(where, "numer grupy " + IntegerText(bound) +
                                 " poza zakresem 0-499: grup od 500 w górę nie ma, rabaty "
                                 "ustawia najwyżej grupę 499.");
      break;
    }
    if (bound < 0) {
      report_.Warning(
          where, "numer grupy " + IntegerText(bound) + " mniejszy niż 0: rabaty czyta go jako 0.");
      break;
    }
  }

  // What follows the rate: a decimal comma, or other text.
  const std::string_view rate_text =
      TrimWhiteSpace(text.substr(line.comma + 1, line.rate_end - line.comma - 1));
  // std::min keeps substr from starting past the end of text.
  const std::string_view after = text.substr(std::min(line.rate_end, text.size()));
  const std::string_view rest = TrimWhiteSpace(after);
  // A decimal comma, as in "1-20,7,5": rate_text is "7", after is ",5" and digits reaches 2. The
  // warning shows ",5" as ignored and suggests 7.5.
  if (!rate_text.empty() && after.size() >= 2 && after[0] == ',' && IsDigit(after[1])) {
    size_t digits = 1;
    while (digits < after.size() && IsDigit(after[digits])) ++digits;
    report_.Warning(
        where, "przecinek po cyfrach rabatu: rabaty czyta rabat " + RateText(line.rate) + ", a „" +
                   std::string(after.substr(0, digits)) +
                   "” pomija. Część ułamkową pisz po kropce: " + std::string(rate_text) + "." +
                   std::string(after.substr(1, digits - 1)) + ".");
  } else if (rate_text.empty()) {
    // An empty field after the comma reads as 0.
    report_.Warning(where, "po przecinku nie ma liczby: rabaty czyta rabat jako 0.");
  } else if (!rest.empty()) {
    report_.Warning(where,
                    "tekst po rabacie: rabaty go pomija. Komentarz pisz w osobnej linii "
                    "bez przecinka.");
  }

  // The remaining checks only matter for lines that set at least one group.
  if (!sets_groups) return;
  const std::string rate = RateText(line.rate);
  // A NaN or infinite rate is written as its text.
  if (std::isnan(line.rate) || std::isinf(line.rate)) {
    report_.Warning(
        where,
        "rabat " + rate + " nie jest zwykłą liczbą: rabaty zapisze w blokach Rabat=" + rate + ".");
  } else if (line.rate < 0.0) {
    report_.Warning(where, "ujemny rabat " + rate + ": rabaty zapisze go w blokach (dopłata?).");
  } else if (line.rate > 100.0) {
    report_.Warning(where, "rabat " + rate + " większy niż 100 (procent?): pomyłka?");
  }

  // Scratch space sized for the largest possible range, since a line sets at most kGroupCount
  // groups.
  LastSetters::Setter later[kGroupCount];
  size_t later_count = 0;
  bool kept = false;
  for (int group = line.first_group; group <= line.last_group; ++group) {
    const LastSetters::Setter& setter = last_setters_.group[group];
    if (setter.piece == index_) {
      kept = true;
      break;
    }
    later[later_count++] = setter;
  }
  if (!kept) {
    report_.Warning(where, "nadpisana przez " + PlacesText(later, later_count, "linię ", "linie ") +
                               ": żadna z jej grup nie zachowa tego rabatu.");
  }

  // For each group with a non-zero rate in table, takes the setter named in current_. current_
  // holds only earlier lines because it is updated after this call.
  if (line.rate == 0.0) {
    LastSetters::Setter earlier[kGroupCount];
    size_t earlier_count = 0;
    for (int group = line.first_group; group <= line.last_group; ++group) {
      if (table.rate[group] != 0.0) earlier[earlier_count++] = current_.group[group];
    }
    if (earlier_count > 0) {
      report_.Warning(where, "ustawia 0 (bez rabatu) grupom, którym wcześniej rabat " +
                                 PlacesText(earlier, earlier_count, "dała linia ", "dały linie ") +
                                 ": " +
                                 RangesText(line.first_group, line.last_group,
                                            [&](int group) { return table.rate[group] != 0.0; }) +
                                 ". Jeśli to zamierzone, zignoruj tę uwagę.");
    }
  }
}

// Groups with a rate of 0 are left out. Neighbours with equal formatted rates merge, so 1-20 and
// 21 all at 5 print as "grupy 1-21: 5".
void PrintTable(Report& report, const GroupRateTable& table) {
  report.Line("Tabela rabatów:");
  bool any = false;
  for (int group = 0; group < kGroupCount; ++group) {
    if (table.rate[group] == 0.0) continue;
    const std::string rate = RateText(table.rate[group]);
    int last = group;
    while (last + 1 < kGroupCount && table.rate[last + 1] != 0.0 &&
           RateText(table.rate[last + 1]) == rate) {
      ++last;
    }
    report.Line(GroupsText(group, last) + ": " + rate);
    any = true;
    group = last;
  }
  if (!any) report.Line("brak rabatów");
}

// --- The order file -----------------------------------------------------

constexpr std::string_view kKeys[] = {kDishKey, kPositionInDishKey, kGroupKey};

class OrderReport : public OrderObserver {
 public:
  // The table must outlive the report, which formats rates from it lazily.
  OrderReport(Report& report, const GroupRateTable& table) : report_(report), table_(table) {}

  void OnOrderLine(std::string_view line) override;
  void OnPositionFinished(const OrderPosition& position, bool gets_block) override;

  int64_t positions() const { return positions_; }
  void EndedEarly() {
    report_.Warning("linia " + IntegerText(counter_.NextLine()),
                    "bajt 0x1A (Ctrl-Z) kończy tu zamówienie: rabaty nie czyta niczego, co stoi "
                    "dalej.");
  }

 private:
  struct PositionState {
    // Kept for the missing-group warning text.
    int32_t header_line = 0;
    bool has_group = false;
  };

  void CheckKey(const LinePlace& place, std::string_view line);
  const std::string& RateOf(int group);

  Report& report_;
  const GroupRateTable& table_;
  LineCounter counter_;
  bool in_position_ = false;
  PositionState current_;
  // The state of the position that a header finishes: the scan reports the
  // header line before it finishes the position before it.
  PositionState finished_;
  bool finished_pending_ = false;
  int64_t positions_ = 0;
  std::string line_;
  // The rate texts, each formatted at the group's first position.
  std::unique_ptr<std::string[]> rates_ = std::make_unique<std::string[]>(kGroupCount);
};

void OrderReport::OnOrderLine(std::string_view line) {
  const LinePlace place = counter_.Next(line);
  if (place.piece > 1) {
    report_.Warning(PlaceText(place),
                    "linia dłuższa niż 255 znaków: rabaty czyta jej dalszy ciąg jak osobną linię.");
  }
  // A section header finishes the previous position, but the scan reports the header first. The
  // old state is therefore saved in finished_, and marked pending only if the old section was a
  // position.
  if (line[0] == '[') {
    finished_pending_ = in_position_;
    finished_ = current_;
    // Only the exact, case-sensitive prefix opens a position.
    in_position_ = line.starts_with(kPositionHeader);
    current_ = {place.line, false};
    if (!in_position_ && StartsWithNoCase(line, kPositionHeader)) {
      report_.Warning(PlaceText(place),
                      "nagłówek wygląda na pozycję, ale nie zaczyna się dokładnie od „[Poz” "
                      "(wielkość liter): rabaty pomija tę sekcję.");
    }
    return;
  }
  // Most lines of an order are other keys (Nazwa=, Cena=, ...): only a line
  // that starts like a key or with a blank is looked at further, which keeps
  // the checker about as fast as the scan itself.
  switch (line[0]) {
    case ' ':
    case '\t':
    case 'D':
    case 'd':
    case 'P':
    case 'p':
    case 'G':
    case 'g':
      break;
    // Other first characters cannot start a blanked header or any of the three keys in either
    // case, so those lines are not examined further.
    default:
      return;
  }
  size_t blanks = 0;
  while (blanks < line.size() && IsBlank(line[blanks])) ++blanks;
  // A header indented by blanks is reported and examined no further.
  if (blanks > 0 && StartsWithNoCase(line.substr(blanks), kPositionHeader)) {
    report_.Warning(PlaceText(place),
                    "odstęp przed „[Poz”: rabaty nie widzi tu nagłówka pozycji, a linie dalej "
                    "liczy do poprzedniej sekcji.");
    return;
  }
  // Keys outside a position section are not checked.
  if (!in_position_) return;
  if (line.starts_with(kGroupKey)) {
    current_.has_group = true;
    return;
  }
  CheckKey(place, line);
}

// A key line that rabaty does not recognise but was probably meant as one:
// blanks before it or before its equals sign, or other letter case.
void OrderReport::CheckKey(const LinePlace& place, std::string_view line) {
  // The exact keys are recognised as written and need no warning.
  if (line.starts_with(kDishKey) || line.starts_with(kPositionInDishKey)) return;
  size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  // Each key name is matched case-insensitively after any leading blanks, with blanks allowed
  // before its '='. For example, " grupa =3" yields written " grupa =", which differs from
  // "Grupa=" and is reported. Only the first key that matches is considered.
  for (const std::string_view exact : kKeys) {
    const std::string_view name = exact.substr(0, exact.size() - 1);  // without the '='
    const std::string_view rest = line.substr(start);
    if (!StartsWithNoCase(rest, name)) continue;
    size_t end = name.size();
    while (end < rest.size() && IsBlank(rest[end])) ++end;
    if (end >= rest.size() || rest[end] != '=') continue;
    const std::string_view written = line.substr(0, start + end + 1);
    if (written == exact) return;
    report_.Warning(PlaceText(place),
                    "„" + std::string(written) + "” to nie klucz „" + std::string(exact) +
                        "”: rabaty rozpoznaje go tylko dokładnie tak zapisanego, na "
                        "początku linii, bez odstępów; tę linię pomija.");
    return;
  }
}

const std::string& OrderReport::RateOf(int group) {
  // An empty string means not yet formatted; each group's text is built once and reused for every
  // later position.
  std::string& text = rates_[static_cast<size_t>(group)];
  if (text.empty()) text = RateText(table_.rate[group]);
  return text;
}

void OrderReport::OnPositionFinished(const OrderPosition& position, bool gets_block) {
  // When a header caused the finish, finished_ holds the previous position; otherwise, at the end
  // of the order, current_ does.
  const PositionState& state = finished_pending_ ? finished_ : current_;
  finished_pending_ = false;
  ++positions_;
  // Written into one buffer: an order has a million positions to the 100 MB.
  char text[256];
  size_t length = 0;
  const auto append = [&](std::string_view part) {
    std::memcpy(text + length, part.data(), part.size());
    length += part.size();
  };
  append("pozycja ");
  // The position number is kept as a view into text so the warning below can reuse it.
  const size_t number_at = length;
  // Counts above the int32 range are shown as 2147483647.
  length += FormatInteger(positions_ > 2147483647 ? 2147483647 : static_cast<int32_t>(positions_),
                          text + length);
  const std::string_view number(text + number_at, length - number_at);
  append(": Danie=");
  length += FormatInteger(position.dish_number, text + length);
  append(" PozWDaniu=");
  length += FormatInteger(position.position_in_dish, text + length);
  append(" Grupa=");
  length += FormatInteger(position.group_number, text + length);
  append(" -> ");
  const int group = position.group_number;
  std::string_view outcome = "bez rabatu (grupa nie ma rabatu)";
  if (gets_block) {
    append("Rabat=");
    outcome = RateOf(group);
  } else if (group < 0 || group >= kGroupCount) {
    outcome = "bez rabatu (grupa poza zakresem 0-499)";
  }
  // line_ is reused, so its storage is not reallocated for every position.
  line_.assign(text, length);
  line_ += outcome;
  report_.Line(line_);
  // A position with no "Grupa=" line is counted as group 0 by the program, so it is reported.
  if (!state.has_group) {
    report_.Warning("pozycja " + std::string(number), "brak linii „Grupa=” (pozycja od linii " +
                                                          IntegerText(state.header_line) +
                                                          "): rabaty liczy ją jako grupę 0.");
  }
}

// --- The run ------------------------------------------------------------

void WriteText(ByteSink& sink, std::string_view text) { sink.Write(text.data(), text.size()); }

int32_t Fail(ByteSink& err, std::string_view text) {
  // Every error message is prefixed with the program name, and the result is always
  // kCheckerFailed.
  WriteText(err, "rabaty-sprawdz: " + std::string(text) + "\n");
  return kCheckerFailed;
}

constexpr std::string_view kDefinitionsUnreadable =
    "nie można odczytać pliku z definicjami rabatów";
constexpr std::string_view kOrderUnreadable = "nie można odczytać pliku zamówienia";

// The first reading: which line set each group last.
bool RecordLastSetters(Platform& platform, const char* path, LastSetters& setters,
                       TextStorage& storage) {
  std::unique_ptr<InputFile> file = platform.OpenForReading(path);
  if (!file) return false;
  GroupRateTable table;
  SetterRecorder recorder(setters);
  // The table from this reading is thrown away; only the recorder's setters are kept.
  return LoadGroupRates(*file, table, storage, &recorder);
}

}  // namespace

int32_t RunChecker(Platform& platform, int argc, const char* const* argv, bool slash_help,
                   ByteSink& out, ByteSink& err) {
  if (argc >= 2) {
    const std::string_view first = argv[1];
    // Only argv[1] is checked for help and version, and "/?" only when slash_help is set.
    if (first == "-h" || first == "--help" || (slash_help && first == "/?")) {
      WriteText(out, kUsage);
      return kCheckerClean;
    }
    if (first == "--version") {
      WriteText(out, "rabaty-sprawdz " RABATY_VERSION_TEXT " (" RABATY_COMMIT_TEXT ")\n");
      return kCheckerClean;
    }
  }
  // Accepts the definitions file, optionally followed by the order file.
  if (argc < 2 || argc > 3) {
    WriteText(err, kUsage);
    return kCheckerFailed;
  }

  // Large for a stack frame: kept on the heap.
  auto last_setters = std::make_unique<LastSetters>();
  auto storage = std::make_unique<TextStorage>();
  // A definitions file that cannot be read fails before any report line is written.
  if (!RecordLastSetters(platform, argv[1], *last_setters, *storage))
    return Fail(err, kDefinitionsUnreadable);

  Report report(out);
  GroupRateTable table;
  {
    // Reopened so the second reading starts from the beginning of the file.
    std::unique_ptr<InputFile> file = platform.OpenForReading(argv[1]);
    if (!file) return Fail(err, kDefinitionsUnreadable);
    EndOfFileByteWatch watch(*file);
    DefinitionsReport definitions(report, *last_setters);
    if (!LoadGroupRates(watch, table, *storage, &definitions)) {
      // Flushing first puts the report lines already collected ahead of the error message.
      report.Flush();
      return Fail(err, kDefinitionsUnreadable);
    }
    // Checked after the load, once the reader has stopped.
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
    // The real rewrite runs with its output discarded, so the positions and block count are the
    // ones the program would produce.
    const RewriteResult result = RewriteOrder(watch, work, table, *storage, &order);
    if (result.status != RewriteStatus::kDone) {
      report.Flush();
      return Fail(err, kOrderUnreadable);
    }
    if (watch.EndedEarly()) order.EndedEarly();
    report.Line("Podsumowanie: pozycje: " + IntegerText(static_cast<size_t>(order.positions())) +
                ", bloki rabatu: " + IntegerText(result.block_count) + ".");
    // Predicts the program's result: the order is replaced by blocks, or deleted and an empty work
    // file left behind.
    if (result.block_count > 0) {
      report.Line("rabaty zastąpi zamówienie w Zamowienie.txt blokami rabatu (" +
                  IntegerText(result.block_count) + ").");
    } else {
      report.Line(
          "rabaty usunie Zamowienie.txt i zostawi pusty plik Zamowienie.$$$ (żadna "
          "pozycja nie dostaje rabatu).");
    }
  }
  // Exit codes: clean only without warnings, warned otherwise; unreadable files returned failed
  // earlier.
  report.Line(report.warnings() == 0 ? "Bez uwag."
                                     : "Uwagi: " + IntegerText(report.warnings()) + ".");
  report.Flush();
  return report.warnings() == 0 ? kCheckerClean : kCheckerWarned;
}

}  // namespace rabaty
