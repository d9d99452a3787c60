/*
 * Turns each definitions line that LoadGroupRates reports into report lines. In the first reading,
 * SetterRecorder records which line sets each group last. In the later readings, DefinitionsReport
 * prints each line's effect, diagnoses it and marks the lines to fix. DefinitionsReport keeps its
 * own current_ setters in step with the table, so Clears can name the earlier lines whose rates a
 * zero rate wipes. OverriddenBy uses the recorded last setters to name the later lines that
 * overwrite every group of a line. PrintTable and AnyRate read the final table.
 */
#include "check/definitions_report.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "check/definitions_rules.h"
#include "common/ascii.h"
#include "common/number_conversion.h"
#include "common/text_reader.h"
#include "order/order_rewrite.h"

namespace rabaty {

namespace {

// Entries in the lists of a diagnosis (lines, ranges of groups); a longer
// list ends in "…". A line covers at most 500 groups, so the lists are
// bounded anyway; this keeps a diagnosis to one readable line.
constexpr size_t kMaxListed = 8;

// "linię 3" / "linie 3, 5 (część 2)": `one` or `many` and the distinct places
// of a list of setters, in file order.
std::string PlacesText(LastSetters::Setter* setters, size_t count, std::string_view one,
                       std::string_view many) {
  std::sort(
      setters, setters + count,
      [](const LastSetters::Setter& a, const LastSetters::Setter& b) { return a.piece < b.piece; });
  std::string text;
  size_t listed = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && setters[i].piece == setters[i - 1].piece) continue;
    // After kMaxListed places the list ends in "…"; `many` is then chosen because listed is above
    // 1.
    if (listed == kMaxListed) {
      text += ", …";
      break;
    }
    if (listed > 0) text += ", ";
    text += IntegerText(setters[i].place.line);
    // place.piece numbers the parts of one line; only the second and later parts are named.
    if (setters[i].place.piece > 1) {
      text += " (część ";
      text += IntegerText(setters[i].place.piece);
      text += ')';
    }
    ++listed;
  }
  std::string result(listed > 1 ? many : one);
  result += text;
  return result;
}

// Ranges of the groups first..last for which `marked` holds: "1-20, 25".
template <typename Marked>
std::string RangesText(int first, int last, Marked marked) {
  std::string text;
  size_t listed = 0;
  // Each run of marked groups is written once, as a single number or as first-last, and the loop
  // jumps past it; marked 1 to 20 and 25 give "1-20, 25", and a ninth run becomes "…".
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
    // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) about the
    // std::string that "-" + IntegerText(end) would build here, inlined into
    // the diagnoses that list groups; a false positive, but a packager's
    // Release build must not fail on it.
    if (end > group) {
      text += '-';
      text += IntegerText(end);
    }
    ++listed;
    group = end;
  }
  return text;
}

}  // namespace

namespace {

// Compared with the keys an order's lines begin with, so an order given in place of definitions
// can be spotted.
bool LooksLikeOrderLine(std::string_view text) {
  return text.starts_with(kPositionHeader) || text.starts_with(kGroupKey) ||
         text.starts_with(kDishKey);
}

// A line that rabaty applies although it does not begin with a group
// number: a comment or a header with a comma. A line it overrides is not
// blamed for that; the comment's own warning says it.
bool BeginsWithoutGroup(const DefinitionLine& line) { return line.lower_consumed == 0; }

}  // namespace

void SetterRecorder::OnDefinitionLine(std::string_view piece, const DefinitionLine& line,
                                      const GroupRateTable&) {
  // Every line overwrites the groups it covers, so after the reading each group holds its last
  // setter. A line that covers no group still takes an index, which keeps the indices in step with
  // DefinitionsReport's.
  const LinePlace place = counter_.Next(piece);
  for (int group = line.first_group; group <= line.last_group; ++group) {
    setters_.group[group] = {index_, place, BeginsWithoutGroup(line)};
  }
  ++index_;
  setters_.pieces = index_;
}

void DefinitionsReport::EndedEarly() {
  // The line after the last one read, where the end-of-file byte stands.
  const int32_t line = counter_.NextLine();
  MarkToFix(line);
  report_.Warning("linia " + IntegerText(line),
                  "bajt 0x1A (Ctrl-Z) kończy tu plik: program rabaty nie czyta niczego, co stoi "
                  "dalej. Usuń ten znak albo zapisz plik od nowa w Notatniku.");
}

void DefinitionsReport::MarkToFix(int32_t line) {
  // Repeated marks of the same line count once; only the first kListed lines are stored, but count
  // keeps rising, which VerdictText shows as "…".
  if (line == last_marked_) return;
  last_marked_ = line;
  LinesToFix& lines = findings_.lines;
  if (static_cast<size_t>(lines.count) < LinesToFix::kListed) lines.listed[lines.count] = line;
  ++lines.count;
}

std::string DefinitionsReport::EffectLine(std::string_view where, std::string_view text,
                                          const DefinitionLine& line) {
  std::string effect(where);
  // A line without a comma is skipped; the text tells a blank line, one that starts with a number,
  // and anything else, taken as a comment.
  if (line.comma == std::string_view::npos) {
    if (TrimSpace(text).empty()) return effect + ": pusta, pominięta";
    if (ConvertInteger(text).consumed > 0) return effect + ": bez przecinka, pominięta";
    return effect + ": bez przecinka, pominięta (komentarz)";
  }
  if (!line.applies) {
    return effect + ": pominięta: dolna granica " + IntegerText(line.lower_group) +
           " jest większa niż górna " + IntegerText(line.upper_group);
  }
  // An applying line with an empty range covers only groups above kLastGroup.
  if (line.first_group > line.last_group) {
    return effect + ": nic nie ustawia: grup powyżej " + IntegerText(kLastGroup) + " nie ma";
  }
  return effect + ": " + GroupsText(line.first_group, line.last_group) + ": rabat " +
         RateText(line.rate);
}

void DefinitionsReport::OnDefinitionLine(std::string_view piece, const DefinitionLine& line,
                                         const GroupRateTable& table) {
  const LinePlace place = counter_.Next(piece);
  const std::string where = PlaceText(place);
  const std::string_view text = LineText(piece);

  // Only the first order-like line is kept, for the swap warning.
  if (findings_.order_line == 0 && LooksLikeOrderLine(text)) {
    findings_.order_line = place.line;
    findings_.order_text = QuotedText(text);
  }
  LineFacts facts;
  facts.piece = piece;
  facts.text = text;
  facts.line = line;
  facts.place = place;
  facts.first_line = index_ == 0;
  facts.before = &table;
  Diagnosis diagnosis;
  // utf16_ is decided from the first piece, after that piece is diagnosed; once set, no later line
  // is diagnosed, and each keeps a default-constructed Diagnosis.
  if (!utf16_) {
    facts.overridden_by = OverriddenBy(line);
    facts.clears = Clears(line, table);
    diagnosis = DiagnoseDefinitionLine(facts);
    if (index_ == 0) utf16_ = LooksLikeUtf16(piece);
  }
  // Lines with no note or warning are counted for Finish, not printed, unless all lines were asked
  // for.
  const bool shown = all_lines_ || diagnosis.severity != Severity::kNone;
  if (shown) {
    report_.Line(report_.PlacePrefix() + EffectLine(where, text, line));
  } else {
    ++lines_not_shown_;
  }
  if (diagnosis.severity == Severity::kWarning) {
    MarkToFix(place.line);
    report_.Warning(where, diagnosis.text);
  } else if (diagnosis.severity == Severity::kNote) {
    report_.Line(report_.PlacePrefix() + where + ": informacja: " + diagnosis.text);
  }

  // Updated only after diagnosing, so Clears for this line still sees the lines that set its
  // groups before it.
  for (int group = line.first_group; group <= line.last_group; ++group) {
    current_.group[group] = {index_, place, BeginsWithoutGroup(line)};
  }
  ++index_;
}

void DefinitionsReport::Finish() {
  if (lines_not_shown_ == 0) return;
  report_.Line(report_.PlacePrefix() + "Nie pokazano linii bez uwag: " +
               IntegerText(lines_not_shown_) + " (wszystkie linie pokaże opcja --wszystkie).");
}

// Names the later lines only when all of them overwrite every group of this line. A group this
// line sets last itself, one with no recorded setter, or one last set by a line without a leading
// group makes the result empty.
std::string DefinitionsReport::OverriddenBy(const DefinitionLine& line) const {
  if (line.first_group > line.last_group) return {};
  // One entry per group at most, so kGroupCount entries always suffice.
  LastSetters::Setter later[kGroupCount];
  size_t later_count = 0;
  for (int group = line.first_group; group <= line.last_group; ++group) {
    const LastSetters::Setter& setter = last_setters_.group[group];
    if (setter.piece == index_ || setter.piece < 0 || setter.without_group) return {};
    later[later_count++] = setter;
  }
  std::string places = PlacesText(later, later_count, "Linia ", "Linie ");
  places += places.starts_with("Linie ") ? " zmieniają" : " zmienia";
  return places;
}

std::string DefinitionsReport::Clears(const DefinitionLine& line,
                                      const GroupRateTable& table) const {
  if (line.rate != 0.0 || line.first_group > line.last_group) return {};
  LastSetters::Setter earlier[kGroupCount];
  size_t earlier_count = 0;
  for (int group = line.first_group; group <= line.last_group; ++group) {
    if (table.rate[group] != 0.0) earlier[earlier_count++] = current_.group[group];
  }
  if (earlier_count == 0) return {};
  return PlacesText(earlier, earlier_count, "z linii ", "z linii ") +
         " w grupach: " + RangesText(line.first_group, line.last_group, [&](int group) {
           return table.rate[group] != 0.0;
         });
}

void PrintTable(Report& report, const GroupRateTable& table) {
  report.Line("Tabela rabatów:");
  bool any = false;
  // Neighbouring groups merge while their rates print the same text; groups with a zero rate are
  // left out.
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

bool AnyRate(const GroupRateTable& table) {
  return std::any_of(std::begin(table.rate), std::end(table.rate),
                     [](double rate) { return rate != 0.0; });
}

}  // namespace rabaty
