/*
 * Turns the order scan's callbacks into the order part of the report. OnOrderLine tracks sections
 * and warns of headers and keys rabaty does not see, and OnPositionFinished prints one line per
 * position with the discount it gets. A header copies the position state from current_ to
 * finished_, because the scan reports the header before it finishes the position above it. Every
 * warning is counted through Warning, and findings() is read once the scan is done.
 */
#include "check/order_report.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "common/number_conversion.h"
#include "common/rate_format.h"
#include "common/text_reader.h"

namespace rabaty {

namespace {

constexpr std::string_view kKeys[] = {kDishKey, kPositionInDishKey, kGroupKey};

}  // namespace

void OrderReport::Warning(std::string_view where, std::string_view text) {
  // Each warning counts as one place to fix, so a line with two faults counts twice.
  ++findings_.places_to_fix;
  report_.Warning(where, text);
}

OrderFindings OrderReport::findings() const {
  OrderFindings findings = findings_;
  // A definition-like line suggests swapped files only when the order has no position at all, so
  // any position drops it from the returned copy.
  if (positions_ > 0) findings.definition_line = 0;
  return findings;
}

void OrderReport::EndedEarly() {
  Warning("linia " + IntegerText(counter_.NextLine()),
          "bajt 0x1A (Ctrl-Z) kończy tu zamówienie: program rabaty nie czyta niczego, co stoi "
          "dalej.");
}

void OrderReport::OnOrderLine(std::string_view line) {
  const LinePlace place = counter_.Next(line);
  // LineCounter numbers a read as piece 2, 3 and so on when the piece before it had no line end,
  // so each continuation piece gets its own warning.
  if (place.piece > 1) {
    Warning(PlaceText(place), "linia dłuższa niż " +
                                  IntegerText(static_cast<int64_t>(kOrderLineChars)) +
                                  " znaków: program rabaty czyta jej dalszy ciąg jak osobną "
                                  "linię.");
  }
  if (line[0] == '[') {
    any_header_ = true;
    // The header ends the section above it before the scan finishes that position, so that
    // section's state is kept aside, but only when it was a position.
    finished_pending_ = in_position_;
    finished_ = current_;
    // Only an exact, case-sensitive match opens a position. A case variant such as "[poz" gets the
    // warning below, and the keys under it are not checked.
    in_position_ = line.starts_with(kPositionHeader);
    current_ = {place.line, false, false};
    if (!in_position_ && StartsWithNoCase(line, kPositionHeader)) {
      Warning(PlaceText(place),
              "nagłówek wygląda na pozycję, ale nie zaczyna się dokładnie od „[Poz” "
              "(wielkość liter): program rabaty pomija tę sekcję.");
    }
    return;
  }
  // Only the first digit-led line that InterpretDefinitionLine accepts before any header is kept,
  // e.g. "1-20,7.5" at the top of the order.
  if (!any_header_ && findings_.definition_line == 0 && IsDigit(line[0]) &&
      InterpretDefinitionLine(LineText(line)).applies) {
    findings_.definition_line = place.line;
    findings_.definition_text = QuotedText(LineText(line));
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
    default:
      return;
  }
  size_t blanks = 0;
  while (blanks < line.size() && IsBlank(line[blanks])) ++blanks;
  // A header indented by blanks is not seen by rabaty, so its lines count to the section before.
  // This check comes before the in_position_ test, so it warns outside positions too.
  if (blanks > 0 && StartsWithNoCase(line.substr(blanks), kPositionHeader)) {
    Warning(PlaceText(place),
            "odstęp przed „[Poz”: program rabaty nie widzi tu nagłówka pozycji, a linie "
            "dalej liczy do poprzedniej sekcji. Usuń odstęp.");
    return;
  }
  if (!in_position_) return;
  if (line.starts_with(kGroupKey)) {
    current_.has_group = true;
    // A bare "Grupa=" still marks the group key as present, so this position is not warned of
    // again for lacking one.
    if (ConvertInteger(line.substr(kGroupKey.size())).consumed == 0) {
      Warning(PlaceText(place), QuotedText(LineText(line)) +
                                    ": bez numeru grupy: program rabaty liczy tę pozycję do "
                                    "grupy 0.");
    }
    return;
  }
  if (line.starts_with(kDishKey) || line.starts_with(kPositionInDishKey)) {
    current_.has_dish_key = true;
    return;
  }
  CheckKey(place, line);
}

// A key line that rabaty does not recognise but was probably meant as one:
// blanks before it or before its equals sign, or other letter case.
void OrderReport::CheckKey(const LinePlace& place, std::string_view line) {
  if (line.starts_with(kDishKey) || line.starts_with(kPositionInDishKey)) return;
  size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  for (const std::string_view exact : kKeys) {
    const std::string_view name = exact.substr(0, exact.size() - 1);  // without the '='
    const std::string_view rest = line.substr(start);
    // Leading blanks, other letter case and blanks before '=' are all accepted here. A line with
    // no key name, or with a name not followed by '=', is left alone.
    if (!StartsWithNoCase(rest, name)) continue;
    size_t end = name.size();
    while (end < rest.size() && IsBlank(rest[end])) ++end;
    if (end >= rest.size() || rest[end] != '=') continue;
    // Example: for " grupa =5", start is 1 and end is 6 at the '='. The written key is " grupa =",
    // and the offered line is "Grupa=5".
    const std::string_view written = line.substr(0, start + end + 1);
    if (written == exact) return;
    Warning(PlaceText(place), QuotedText(written) + " to nie klucz „" + std::string(exact) +
                                  "”: program rabaty rozpoznaje go tylko dokładnie tak "
                                  "zapisanego, na początku linii, bez odstępów, a tę linię "
                                  "pomija; popraw na: " +
                                  std::string(exact) +
                                  DisplayText(TrimSpace(LineText(line).substr(start + end + 1))));
    return;
  }
}

std::string_view OrderReport::RateOf(int group) {
  // The text goes into the member buffer, so the returned view holds only until the next call.
  const size_t length = WriteRateText(table_.rate[group], group, rate_texts_.get(), rate_text_);
  return std::string_view(rate_text_, length);
}

void OrderReport::OnPositionFinished(const OrderPosition& position, bool gets_block) {
  // When a header ended the position, its state was saved in finished_ before current_ was reset;
  // otherwise current_ still holds the finished position's state.
  const PositionState& state = finished_pending_ ? finished_ : current_;
  finished_pending_ = false;
  ++positions_;
  // Only a position that gets a block is warned of lacking Danie= and PozWDaniu=, since the block
  // is written with them.
  const bool lacks_dish_keys = gets_block && !state.has_dish_key;
  // A counting reading needs only the warnings.
  if (!report_.printing() && state.has_group && !lacks_dish_keys) return;
  // Written into one buffer: an order has a million positions to the 100 MB.
  char text[256];
  size_t length = 0;
  const auto append = [&](std::string_view part) {
    std::memcpy(text + length, part.data(), part.size());
    length += part.size();
  };
  append("pozycja ");
  const size_t number_at = length;
  constexpr int64_t kLargestShown = std::numeric_limits<int32_t>::max();
  // positions_ is 64-bit but FormatInteger takes 32 bits, so larger counts show as 2147483647.
  length += FormatInteger(
      static_cast<int32_t>(positions_ > kLargestShown ? kLargestShown : positions_), text + length);
  const std::string_view number(text + number_at, length - number_at);
  append(": ");
  append(kDishKey);
  length += FormatInteger(position.dish_number, text + length);
  append(" ");
  append(kPositionInDishKey);
  length += FormatInteger(position.position_in_dish, text + length);
  append(" ");
  append(kGroupKey);
  length += FormatInteger(position.group_number, text + length);
  append(" -> ");
  const int group = position.group_number;
  static const std::string kOutOfRange =
      "bez rabatu (grupa poza zakresem 0-" + IntegerText(kGroupCount - 1) + ")";
  std::string_view outcome = "bez rabatu (grupa nie ma rabatu)";
  // A position with a block shows its rate. One without a block says why: a group outside 0 to the
  // last group is named apart from an in-range group with no rate.
  if (gets_block) {
    append(kBlockAfterPosition.substr(2));  // "Rabat=", as the block spells it
    outcome = RateOf(group);
  } else if (group < 0 || group >= kGroupCount) {
    outcome = kOutOfRange;
  }
  line_.assign(text, length);
  line_ += outcome;
  report_.Line(line_);
  if (!state.has_group) {
    Warning("pozycja " + std::string(number), "brak linii „Grupa=” (pozycja od linii " +
                                                  IntegerText(state.header_line) +
                                                  "): program rabaty liczy ją do grupy 0.");
  } else if (lacks_dish_keys) {
    Warning("pozycja " + std::string(number),
            "pozycja od linii " + IntegerText(state.header_line) +
                " nie ma linii „Danie=” ani „PozWDaniu=”: program rabaty zapisze jej blok rabatu "
                "z Danie=0 i PozWDaniu=0.");
  }
}

}  // namespace rabaty
