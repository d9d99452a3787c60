#include "check/definitions_report.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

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
    if (listed == kMaxListed) {
      text += ", …";
      break;
    }
    if (listed > 0) text += ", ";
    text += IntegerText(setters[i].place.line);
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

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// What the line sets, for a diagnosis: "daje grupie 5 rabat 5.00" or
// "pomija tę linię".
std::string EffectText(const DefinitionLine& line) {
  if (line.first_group > line.last_group) return "pomija tę linię";
  return "daje " + GroupsDativeText(line.first_group, line.last_group) + " rabat " +
         RateText(line.rate);
}

std::string Fix(std::string_view corrected) {
  std::string text = "; popraw na: ";
  text += DisplayText(corrected, kNameChars);
  return text;
}

// The rate as written, without the blanks around it: "12.5" of "5, 12.5 %".
std::string_view RateWritten(std::string_view text, const DefinitionLine& line) {
  return TrimSpace(text.substr(line.comma + 1, line.rate_end - line.comma - 1));
}

}  // namespace

std::string SemicolonLineFixed(std::string_view text) {
  std::string_view fields[3];
  size_t count = 0;
  while (true) {
    const size_t end = text.find(';');
    const std::string_view field = TrimSpace(text.substr(0, end));
    if (!field.empty()) {
      if (count == 3) return "";
      fields[count++] = field;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (count < 2) return "";
  std::string numbers[3];
  for (size_t i = 0; i < count; ++i) {
    for (char c : fields[i]) {
      if (!IsDigit(c) && c != ',' && c != '.' && c != '-') return "";
      numbers[i] += c == ',' ? '.' : c;
    }
  }
  if (count == 2) return numbers[0] + "," + numbers[1];
  return numbers[0] + "-" + numbers[1] + "," + numbers[2];
}

namespace {

bool LooksLikeOrderLine(std::string_view text) {
  return text.starts_with(kPositionHeader) || text.starts_with(kGroupKey) ||
         text.starts_with(kDishKey);
}

// Windows-1250's en and em dash, and the same in UTF-8.
size_t DashLength(std::string_view text, size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c == 0x96 || c == 0x97) return 1;
  if (c == 0xE2 && at + 2 < text.size() && text[at + 1] == '\x80' &&
      (text[at + 2] == '\x93' || text[at + 2] == '\x94')) {
    return 3;
  }
  return 0;
}

}  // namespace

void SetterRecorder::OnDefinitionLine(std::string_view piece, const DefinitionLine& line,
                                      const GroupRateTable&) {
  const LinePlace place = counter_.Next(piece);
  for (int group = line.first_group; group <= line.last_group; ++group) {
    setters_.group[group] = {index_, place};
  }
  ++index_;
  if (setters_.semicolon_example_line == 0 && piece.find(';') != std::string_view::npos) {
    std::string fixed = SemicolonLineFixed(LineText(piece));
    if (!fixed.empty()) {
      setters_.semicolon_example = std::move(fixed);
      setters_.semicolon_example_line = place.line;
    }
  }
}

void DefinitionsReport::EndedEarly() {
  const int32_t line = counter_.NextLine();
  MarkToFix(line);
  report_.Warning("linia " + IntegerText(line),
                  "bajt 0x1A (Ctrl-Z) kończy tu plik: program rabaty nie czyta niczego, co stoi "
                  "dalej. Usuń ten znak albo zapisz plik od nowa w Notatniku.");
}

void DefinitionsReport::MarkToFix(int32_t line) {
  if (line == last_marked_) return;
  last_marked_ = line;
  LinesToFix& lines = findings_.lines;
  if (static_cast<size_t>(lines.count) < LinesToFix::kListed) lines.listed[lines.count] = line;
  ++lines.count;
}

void DefinitionsReport::OnDefinitionLine(std::string_view piece, const DefinitionLine& line,
                                         const GroupRateTable& table) {
  const LinePlace place = counter_.Next(piece);
  const std::string where = PlaceText(place);
  const std::string_view text = LineText(piece);

  if (line.comma == std::string_view::npos) {
    const char* what = ": bez przecinka, pominięta (komentarz)";
    if (TrimSpace(text).empty()) {
      what = ": pusta, pominięta";
    } else if (ConvertInteger(text).consumed > 0) {
      what = ": bez przecinka, pominięta";
    }
    report_.Line(where + what);
  } else if (!line.applies) {
    report_.Line(where + ": pominięta: dolna granica " + IntegerText(line.lower_group) +
                 " jest większa niż górna " + IntegerText(line.upper_group));
  } else if (line.first_group > line.last_group) {
    report_.Line(where + ": nic nie ustawia: grup od 500 w górę nie ma (tabela kończy się na 499)");
  } else {
    report_.Line(where + ": " + GroupsText(line.first_group, line.last_group) + ": rabat " +
                 RateText(line.rate));
  }
  if (findings_.order_line == 0 && LooksLikeOrderLine(text)) {
    findings_.order_line = place.line;
    findings_.order_text = QuotedText(text);
  }

  const Diagnosis diagnosis = Diagnose(place, piece, text, line, table);
  if (diagnosis.warning) {
    MarkToFix(place.line);
    report_.Warning(where, diagnosis.text);
  } else if (!diagnosis.text.empty()) {
    report_.Line(where + ": informacja: " + diagnosis.text);
  }

  for (int group = line.first_group; group <= line.last_group; ++group) {
    current_.group[group] = {index_, place};
  }
  ++index_;
}

DefinitionsReport::Diagnosis DefinitionsReport::Diagnose(const LinePlace& place,
                                                         std::string_view piece,
                                                         std::string_view text,
                                                         const DefinitionLine& line,
                                                         const GroupRateTable& table) {
  const std::string quoted = QuotedText(text);
  if (index_ == 0) {
    const auto byte = [&](size_t i) {
      return i < piece.size() ? static_cast<unsigned char>(piece[i]) : 0x100u;
    };
    if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF) ||
        (byte(1) == 0 && piece.size() > 1)) {
      utf16_ = true;
      return {true,
              "plik jest zapisany jako UTF-16 („Unicode”): program rabaty nie odczyta z niego "
              "żadnej definicji. Zapisz go w Notatniku z kodowaniem „UTF-8” albo „ANSI”."};
    }
  }
  if (utf16_) return {};
  if (place.piece > 1) {
    return {true,
            "linia dłuższa niż 254 znaki: program rabaty czyta ją w kawałkach po 254 znaki, a ten "
            "kawałek jak osobną linię. Skróć linię (usuń odstępy przed numerem grupy)."};
  }
  if (text.size() < piece.size()) {
    return {true, quoted +
                      ": bajt zerowy w linii: program rabaty pomija wszystko od niego do końca "
                      "linii. Zapisz plik od nowa w Notatniku."};
  }
  if (text.find(';') != std::string_view::npos) {
    MarkToFix(place.line);
    return DiagnoseSemicolons(text);
  }
  if (line.comma == std::string_view::npos) {
    if (ConvertInteger(text).consumed == 0) return {};
    // "5 10", "1-20 7.5": a blank where the comma belongs.
    std::string fixed(TrimSpace(text));
    const size_t blank = fixed.find_last_of(" \t");
    std::string advice;
    if (blank != std::string::npos) {
      const std::string_view before = TrimSpace(std::string_view(fixed).substr(0, blank));
      const std::string_view after = TrimSpace(std::string_view(fixed).substr(blank + 1));
      const DefinitionLine candidate =
          InterpretDefinitionLine(std::string(before) + "," + std::string(after));
      if (candidate.applies && candidate.rate_end == before.size() + 1 + after.size()) {
        advice = Fix(std::string(before) + "," + std::string(after));
      }
    }
    return {true, quoted +
                      ": linia zaczyna się od liczby, ale nie ma przecinka, więc program rabaty "
                      "ją pomija. Rabat oddziel od grup przecinkiem" +
                      (advice.empty() ? std::string(", np. 5,10.") : advice)};
  }
  return DiagnoseDefinition(text, line, table);
}

DefinitionsReport::Diagnosis DefinitionsReport::DiagnoseSemicolons(std::string_view text) {
  if (semicolon_told_) return {};
  semicolon_told_ = true;
  std::string example = ": grupy i rabat oddziel przecinkiem, np. 5,10.";
  if (last_setters_.semicolon_example_line != 0) {
    example = ", np. linię " + IntegerText(last_setters_.semicolon_example_line) +
              Fix(last_setters_.semicolon_example);
  }
  return {true, QuotedText(text) +
                    ": średnik w linii (plik zapisany z arkusza jako CSV?): program rabaty nie "
                    "rozdziela nim pól, tylko przecinkiem, więc z takich linii czyta złe rabaty. "
                    "Popraw tak każdą linię ze średnikiem" +
                    example};
}

DefinitionsReport::Diagnosis DefinitionsReport::DiagnoseDefinition(std::string_view text,
                                                                   const DefinitionLine& line,
                                                                   const GroupRateTable& table) {
  const std::string quoted = QuotedText(text);
  const std::string_view rate = RateWritten(text, line);
  const std::string_view after = text.substr(std::min(line.rate_end, text.size()));
  const bool hyphen_before_comma =
      line.hyphen != std::string_view::npos && line.hyphen < line.comma;
  // Where the group bounds end, as rabaty reads them.
  const size_t bounds_end =
      hyphen_before_comma ? std::max(line.upper_end, line.lower_consumed) : line.lower_consumed;
  const std::string_view bounds_written = TrimSpace(text.substr(0, bounds_end));

  if (index_ == 0 && text.starts_with(kUtf8ByteOrderMark)) {
    return {true,
            quoted.substr(0, 3) + quoted.substr(3 + kUtf8ByteOrderMark.size()) +
                ": plik zaczyna się niewidocznym znacznikiem BOM („UTF-8 z BOM”): program rabaty "
                "czyta go jako tekst przed numerem grupy, więc " +
                EffectText(line) +
                ". Zapisz plik w Notatniku z kodowaniem „UTF-8” (bez BOM) albo „ANSI”."};
  }
  if (line.lower_consumed == 0) {
    // "Grupa 20, 15%": the definition behind a word, when there is one.
    // A line that begins like a comment ("#", "//", "'", ";" aside) keeps
    // the definition in it switched off on purpose: no corrected line.
    const std::string_view start = TrimSpace(text);
    const bool comment = !start.empty() && (start[0] == '#' || start[0] == '/' ||
                                            start[0] == '\'' || start[0] == '*');
    const size_t digit = text.find_first_of("0123456789");
    if (!comment && digit != std::string_view::npos && digit < line.comma) {
      const std::string_view meant_text = text.substr(digit);
      const DefinitionLine meant = InterpretDefinitionLine(meant_text);
      const std::string_view meant_rate = RateWritten(meant_text, meant);
      const bool meant_hyphen =
          meant.hyphen != std::string_view::npos && meant.hyphen < meant.comma;
      const size_t meant_end = meant_hyphen ? meant.upper_end : meant.lower_consumed;
      if (meant.applies && !meant_rate.empty() &&
          TrimSpace(meant_text.substr(meant_end, meant.comma - meant_end)).empty()) {
        return {true, quoted + ": linia nie zaczyna się od numeru grupy, więc program rabaty " +
                          EffectText(line) +
                          Fix(std::string(TrimSpace(meant_text.substr(0, meant_end))) + "," +
                              std::string(meant_rate))};
      }
    }
    return {true, quoted + ": komentarz z przecinkiem: program rabaty czyta go jak definicję i " +
                      EffectText(line) + ". Usuń przecinek z komentarza."};
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t dash = DashLength(text, i);
    if (dash == 0) continue;
    std::string fixed(TrimSpace(text));
    for (size_t at = 0; at < fixed.size(); ++at) {
      const size_t length = DashLength(fixed, at);
      if (length > 0) fixed.replace(at, length, "-");
    }
    return {true, quoted +
                      ": półpauza lub pauza („–”, „—”) zamiast łącznika „-”: program rabaty nie "
                      "widzi w niej zakresu i " +
                      EffectText(line) + Fix(fixed)};
  }
  {
    // Text that rabaty skips between the bounds and the comma: "5 12,5".
    std::string_view skipped = TrimSpace(text.substr(bounds_end, line.comma - bounds_end));
    if (hyphen_before_comma && line.hyphen >= line.lower_consumed &&
        !TrimSpace(text.substr(line.lower_consumed, line.hyphen - line.lower_consumed)).empty()) {
      skipped = TrimSpace(text.substr(line.lower_consumed, line.hyphen - line.lower_consumed));
    }
    if (!skipped.empty()) {
      std::string fixed(bounds_written);
      fixed += ',';
      if (AllDigits(skipped) && (rate.empty() || AllDigits(rate))) {
        // The blank stood for the comma, and the comma for the point.
        fixed += skipped;
        if (!rate.empty()) {
          fixed += '.';
          fixed += rate;
        }
      } else {
        fixed += rate;
      }
      return {true, quoted + ": program rabaty pomija " + QuotedText(skipped) +
                        " między numerem grupy a przecinkiem i " + EffectText(line) + Fix(fixed)};
    }
  }
  if (line.hyphen != std::string_view::npos && line.hyphen > line.comma) {
    if (line.hyphen < line.rate_end) {
      return {true, quoted +
                        ": program rabaty czyta „-” po przecinku jako łącznik zakresu (górna "
                        "granica " +
                        IntegerText(line.upper_bound) + "), nie jako minus, i " + EffectText(line) +
                        ". Ujemnego rabatu nie da się tak zapisać."};
    }
    return {true, quoted +
                      ": program rabaty czyta liczbę po „-” w tekście za rabatem jako górną "
                      "granicę zakresu (" +
                      IntegerText(line.upper_bound) + ") i " + EffectText(line) +
                      Fix(TrimSpace(text.substr(0, line.rate_end)))};
  }
  if (!line.applies) {
    std::string fixed;
    if (line.upper_end > line.hyphen + 1 && line.lower_bound >= 0) {
      fixed = Fix(IntegerText(line.upper_bound) + "-" + IntegerText(line.lower_bound) +
                  std::string(TrimSpace(text.substr(line.comma, line.rate_end - line.comma))));
    }
    return {true,
            quoted + ": dolna granica " + IntegerText(line.lower_group) +
                " jest większa niż górna " + IntegerText(line.upper_group) +
                ", więc program rabaty pomija tę linię" +
                (fixed.empty() ? std::string(". Pisz najpierw mniejszy numer grupy.") : fixed)};
  }
  if (!rate.empty() && after.size() >= 2 && after[0] == ',' && IsDigit(after[1]) &&
      AllDigits(rate)) {
    size_t digits = 1;
    while (digits < after.size() && IsDigit(after[digits])) ++digits;
    return {true, quoted + ": przecinek w rabacie: program rabaty czyta rabat " +
                      RateText(line.rate) + ", a „" + std::string(after.substr(0, digits)) +
                      "” pomija. Część ułamkową pisz po kropce" +
                      Fix(std::string(TrimSpace(text.substr(0, line.rate_end))) + "." +
                          std::string(after.substr(1, digits - 1)))};
  }
  if (rate.empty()) {
    return {true, quoted + ": po przecinku nie ma liczby, więc program rabaty " + EffectText(line) +
                      ". Wpisz rabat po przecinku, np. 5,10."};
  }
  const bool has_upper = hyphen_before_comma;
  for (int32_t bound : {line.lower_bound, has_upper ? line.upper_bound : line.lower_bound}) {
    if (bound > kGroupCount - 1) {
      return {true, quoted + ": numer grupy " + IntegerText(bound) +
                        " poza zakresem 0-499: grup od 500 w górę nie ma, więc program rabaty " +
                        EffectText(line) + "."};
    }
    if (bound < 0) {
      return {true, quoted + ": numer grupy " + IntegerText(bound) +
                        " jest mniejszy niż 0: program rabaty czyta go jako 0 i " +
                        EffectText(line) + "."};
    }
  }
  if (line.first_group > line.last_group) return {};

  const std::string rate_text = RateText(line.rate);
  if (std::isnan(line.rate) || std::isinf(line.rate)) {
    return {true, quoted + ": rabat " + rate_text +
                      " nie jest zwykłą liczbą: program rabaty zapisze w blokach Rabat=" +
                      rate_text + "."};
  }
  if (line.rate < 0.0) {
    return {true, quoted + ": ujemny rabat " + rate_text +
                      ": program rabaty zapisze go w blokach (to dopłata, nie rabat)."};
  }
  if (line.rate > 100.0) {
    return {true, quoted + ": rabat " + rate_text + " jest większy niż 100 %. Sprawdź go."};
  }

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
    return {true, quoted + ": nadpisana przez " +
                      PlacesText(later, later_count, "linię ", "linie ") +
                      ": żadna z jej grup nie zachowa tego rabatu, więc ta linia niczego nie "
                      "zmienia. Usuń ją albo popraw numery grup."};
  }

  if (line.rate == 0.0) {
    LastSetters::Setter earlier[kGroupCount];
    size_t earlier_count = 0;
    for (int group = line.first_group; group <= line.last_group; ++group) {
      if (table.rate[group] != 0.0) earlier[earlier_count++] = current_.group[group];
    }
    if (earlier_count > 0) {
      return {false, quoted + ": rabat 0 wyłącza rabat " +
                         PlacesText(earlier, earlier_count, "z linii ", "z linii ") +
                         " w grupach: " +
                         RangesText(line.first_group, line.last_group,
                                    [&](int group) { return table.rate[group] != 0.0; }) +
                         "."};
    }
  }
  const std::string_view rest = TrimSpace(after);
  if (!rest.empty()) {
    return {false, quoted + ": program rabaty pomija tekst " + QuotedText(rest) +
                       " za rabatem; rabat to " + rate_text + "."};
  }
  return {};
}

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

bool AnyRate(const GroupRateTable& table) {
  return std::any_of(std::begin(table.rate), std::end(table.rate),
                     [](double rate) { return rate != 0.0; });
}

}  // namespace rabaty
