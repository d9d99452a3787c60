#include "check/definitions_report.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "common/number_conversion.h"
#include "common/text_reader.h"

namespace rabaty {

namespace {

// Entries in the lists of a warning (lines, ranges of groups); a longer list
// ends in "…". A line covers at most 500 groups, so the lists are bounded
// anyway; this keeps a warning to one readable line.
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
    if (setters[i].place.piece > 1) text += " (część " + IntegerText(setters[i].place.piece) + ")";
    ++listed;
  }
  return std::string(listed > 1 ? many : one) + text;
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
    // the warnings that list groups; a false positive, but a packager's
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

void SetterRecorder::OnDefinitionLine(std::string_view piece, const DefinitionLine& line,
                                      const GroupRateTable&) {
  const LinePlace place = counter_.Next(piece);
  for (int group = line.first_group; group <= line.last_group; ++group) {
    setters_.group[group] = {index_, place};
  }
  ++index_;
}

void DefinitionsReport::EndedEarly() {
  report_.Warning("linia " + IntegerText(counter_.NextLine()),
                  "bajt 0x1A (Ctrl-Z) kończy tu plik: rabaty nie czyta niczego, co stoi "
                  "dalej. Usuń ten znak albo zapisz plik od nowa w Notatniku.");
}

void DefinitionsReport::OnDefinitionLine(std::string_view piece, const DefinitionLine& line,
                                         const GroupRateTable& table) {
  const LinePlace place = counter_.Next(piece);
  const std::string where = PlaceText(place);
  const std::string_view text = LineText(piece.data(), piece.size());
  const bool first = index_ == 0;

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

  if (first) {
    const auto byte = [&](size_t i) {
      return i < piece.size() ? static_cast<unsigned char>(piece[i]) : 0x100u;
    };
    if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF) ||
        (byte(1) == 0 && piece.size() > 1)) {
      utf16_ = true;
      report_.Warning(where,
                      "plik jest zapisany jako UTF-16 („Unicode”): rabaty nie odczyta z niego "
                      "żadnej definicji. Zapisz go w Notatniku z kodowaniem ANSI.");
    } else if (piece.starts_with(kUtf8ByteOrderMark)) {
      report_.Warning(where,
                      "plik zaczyna się znacznikiem BOM (UTF-8 z BOM): dla rabaty to trzy znaki "
                      "przed pierwszą linią, więc nie zaczyna się ona od numeru grupy. Zapisz plik "
                      "w Notatniku z kodowaniem ANSI.");
    }
  }
  if (place.piece > 1) {
    report_.Warning(where,
                    "linia dłuższa niż 254 znaki: rabaty czyta ją w kawałkach po 254 znaki, a ten "
                    "kawałek jak osobną linię.");
  }
  if (!utf16_ && text.size() < piece.size()) {
    report_.Warning(where, "bajt zerowy w linii: rabaty pomija wszystko od niego do końca linii.");
  }
  if (text.find(';') != std::string_view::npos) {
    report_.Warning(where,
                    "średnik w linii: rabaty nie rozdziela nim pól, tylko przecinkiem (plik CSV z "
                    "arkusza?). Zakres i rabat pisz jak 1-20,7.5.");
  }
  if (line.comma != std::string_view::npos) {
    WarnAboutDefinition(where, text, line, table);
  } else if (ConvertInteger(text).consumed > 0) {
    report_.Warning(where,
                    "linia zaczyna się od liczby, ale nie ma przecinka: rabaty ją pomija. Rabat "
                    "oddziel od grup przecinkiem, np. 5,10.");
  }

  for (int group = line.first_group; group <= line.last_group; ++group) {
    current_.group[group] = {index_, place};
  }
  ++index_;
}

void DefinitionsReport::WarnAboutDefinition(const std::string& where, std::string_view text,
                                            const DefinitionLine& line,
                                            const GroupRateTable& table) {
  const bool sets_groups = line.first_group <= line.last_group;
  const bool bom = index_ == 0 && text.starts_with(kUtf8ByteOrderMark);
  if (line.lower_consumed == 0 && !bom) {
    report_.Warning(where,
                    "linia nie zaczyna się od numeru grupy, a ma przecinek: rabaty czyta "
                    "początek jako grupę 0. Komentarz pisz bez przecinka.");
  }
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
  if (line.hyphen != std::string_view::npos && line.hyphen > line.comma) {
    report_.Warning(where,
                    "pierwszy łącznik „-” stoi po przecinku: rabaty czyta liczbę po nim jako "
                    "górną granicę zakresu (" +
                        IntegerText(line.upper_bound) +
                        "), nie jako znak rabatu. Ujemnego rabatu nie da się zapisać.");
  }
  const bool has_upper = line.hyphen != std::string_view::npos;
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
      TrimSpace(text.substr(line.comma + 1, line.rate_end - line.comma - 1));
  const std::string_view after = text.substr(std::min(line.rate_end, text.size()));
  const std::string_view rest = TrimSpace(after);
  if (!rate_text.empty() && after.size() >= 2 && after[0] == ',' && IsDigit(after[1])) {
    size_t digits = 1;
    while (digits < after.size() && IsDigit(after[digits])) ++digits;
    report_.Warning(
        where, "przecinek po cyfrach rabatu: rabaty czyta rabat " + RateText(line.rate) + ", a „" +
                   std::string(after.substr(0, digits)) +
                   "” pomija. Część ułamkową pisz po kropce: " + std::string(rate_text) + "." +
                   std::string(after.substr(1, digits - 1)) + ".");
  } else if (rate_text.empty()) {
    report_.Warning(where, "po przecinku nie ma liczby: rabaty czyta rabat jako 0.");
  } else if (!rest.empty()) {
    report_.Warning(where,
                    "tekst po rabacie: rabaty go pomija. Komentarz pisz w osobnej linii "
                    "bez przecinka.");
  }

  if (!sets_groups) return;
  const std::string rate = RateText(line.rate);
  if (std::isnan(line.rate) || std::isinf(line.rate)) {
    report_.Warning(
        where,
        "rabat " + rate + " nie jest zwykłą liczbą: rabaty zapisze w blokach Rabat=" + rate + ".");
  } else if (line.rate < 0.0) {
    report_.Warning(where, "ujemny rabat " + rate + ": rabaty zapisze go w blokach (dopłata?).");
  } else if (line.rate > 100.0) {
    report_.Warning(where, "rabat " + rate + " większy niż 100 (procent?): pomyłka?");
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
    report_.Warning(where, "nadpisana przez " + PlacesText(later, later_count, "linię ", "linie ") +
                               ": żadna z jej grup nie zachowa tego rabatu.");
  }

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

}  // namespace rabaty
