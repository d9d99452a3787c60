/*
 * Diagnoses one line of a definitions file by trying a fixed list of rules in order, where the
 * first rule that returns any severity other than kNone decides the line. DiagnoseDefinitionLine
 * turns that finding into a diagnosis and shows its corrected line only once ProvedFix has proved
 * it. To prove a fix, the candidate is fed through rabaty's own loader as a one-line file and
 * diagnosed again. A candidate that draws another warning is replaced by that warning's fix, at
 * most kFixSteps times. SemicolonLineFixed builds the fix for spreadsheet lines split by
 * semicolons.
 */
#include "check/definitions_rules.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "common/byte_stream.h"
#include "common/number_conversion.h"
#include "common/text_reader.h"
#include "common/text_storage.h"

namespace rabaty {

namespace {

constexpr size_t npos = std::string_view::npos;

// A candidate that needs correcting in turn is corrected at most this often.
constexpr int kFixSteps = 4;

// An empty text is not all digits, so an absent field never passes as a number.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// Only ASCII letters count, so a key holding Polish letters is not taken as an order key.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDigit(std::string_view text) { return std::any_of(text.begin(), text.end(), IsDigit); }

// What the line sets: "daje grupie 5 rabat 5.00" or "pomija tę linię".
std::string EffectText(const DefinitionLine& line) {
  // A line that sets no group has first_group above last_group.
  if (line.first_group > line.last_group) return "pomija tę linię";
  return "daje " + GroupsDativeText(line.first_group, line.last_group) + " rabat " +
         RateText(line.rate);
}

// The rate as written, without the blanks around it: "12.5" of "5, 12.5 %".
std::string_view RateWritten(std::string_view text, const DefinitionLine& line) {
  // Expects a line with a comma; the text runs from just after the comma to rate_end.
  return TrimSpace(text.substr(line.comma + 1, line.rate_end - line.comma - 1));
}

// The text after the rate, without its line end.
std::string_view Tail(const LineFacts& facts) {
  // rate_end may lie past the text, so it is clamped before taking the tail.
  std::string_view tail = facts.text.substr(std::min(facts.line.rate_end, facts.text.size()));
  while (!tail.empty() && tail.back() == '\n') tail.remove_suffix(1);
  return tail;
}

// The part of a tail that a corrected line keeps: one with digits stays, to
// be corrected in turn ("7,5" -> "7.5") or to fail the proof; a remark
// without digits ("%", "zł") goes.
std::string KeptTail(std::string_view tail) {
  // For example the tail "%" yields "", while ",5" is kept so the next step of the proof can
  // correct it.
  return HasDigit(tail) ? std::string(tail) : std::string();
}

bool HyphenBeforeComma(const DefinitionLine& line) {
  // A hyphen before the comma is a range between the group bounds; one after it belongs to the
  // rate or the tail.
  return line.hyphen != npos && line.hyphen < line.comma;
}

// Where the group bounds end, as rabaty reads them.
size_t BoundsEnd(const DefinitionLine& line) {
  // For a range the bounds end after the upper number, or after the lower one when no upper digits
  // were read.
  return HyphenBeforeComma(line) ? std::max(line.upper_end, line.lower_consumed)
                                 : line.lower_consumed;
}

// Windows-1250's en and em dash, and the same in UTF-8.
size_t DashLength(std::string_view text, size_t at) {
  // Returns the dash's length in bytes at `at`, or 0 when no dash starts there.
  const auto c = static_cast<unsigned char>(text[at]);
  if (c == 0x96 || c == 0x97) return 1;
  if (c == 0xE2 && at + 2 < text.size() && text[at + 1] == '\x80' &&
      (text[at + 2] == '\x93' || text[at + 2] == '\x94')) {
    return 3;
  }
  return 0;
}

// Whether `text` holds only blanks, among them no-break spaces (Windows-1250
// 0xA0, UTF-8 C2 A0), which rabaty passes over where it skips text anyway.
bool OnlyBlanks(std::string_view text) {
  // An empty text counts as blanks only; a 0xC2 byte not followed by 0xA0 ends the run.
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsSpace(text[i]) || c == 0xA0) continue;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

// Each warning and note starts with the quoted line, so the reader sees which text it concerns.
Finding Warn(const LineFacts& facts, std::string text, std::string fix = {},
             std::string instruction = {}) {
  return {Severity::kWarning, QuotedText(facts.text) + ": " + text, std::move(fix),
          std::move(instruction)};
}

Finding Note(const LineFacts& facts, std::string text) {
  return {Severity::kNote, QuotedText(facts.text) + ": " + text, {}, {}};
}

// --- The rules, in the order they are tried. ---

Finding Utf16File(const LineFacts& facts) {
  // Only the first line is checked, since a UTF-16 marker or zero byte there stands for the whole
  // file.
  if (!facts.first_line || !LooksLikeUtf16(facts.piece)) return {};
  return {Severity::kWarning,
          "plik jest zapisany jako UTF-16 („Unicode”): program rabaty nie odczyta z niego żadnej "
          "definicji",
          {},
          "Zapisz go w Notatniku z kodowaniem „UTF-8” albo „ANSI”."};
}

Finding CarriageReturnsOnly(const LineFacts& facts) {
  // A CR followed only by blanks is the usual CRLF ending; a CR with text after it means the
  // pieces ran together into one line.
  const size_t cr = facts.text.find('\r');
  if (cr == npos || OnlyBlanks(facts.text.substr(cr + 1))) return {};
  return Warn(facts,
              "linie kończą się samym znakiem CR (stary Mac, formularz WWW): program rabaty widzi "
              "je jako jedną linię i " +
                  EffectText(facts.line),
              {},
              "Zapisz plik od nowa w Notatniku (każda definicja w osobnej linii, z klawiszem "
              "Enter).");
}

Finding LongLinePiece(const LineFacts& facts) {
  // Piece 1 is the start of a line; any later piece is a cut-off rest that rabaty reads as a line
  // of its own.
  if (facts.place.piece <= 1) return {};
  const std::string chars = IntegerText(static_cast<int64_t>(kDefinitionLineChars));
  return {Severity::kWarning,
          "linia dłuższa niż " + chars + " znaki: program rabaty czyta ją w kawałkach po " + chars +
              " znaki, a ten kawałek jak osobną linię",
          {},
          "Skróć linię (usuń odstępy przed numerem grupy)."};
}

Finding ZeroByte(const LineFacts& facts) {
  // The text is shorter than its raw piece only when reading stopped early, which this rule takes
  // as a zero byte.
  if (facts.text.size() >= facts.piece.size()) return {};
  return Warn(facts, "bajt zerowy w linii: program rabaty pomija wszystko od niego do końca linii",
              {}, "Zapisz plik od nowa w Notatniku.");
}

Finding Semicolon(const LineFacts& facts) {
  // A line without digits is left to the later rules, since it cannot hold a definition.
  const size_t semicolon = facts.text.find(';');
  if (semicolon == npos || !HasDigit(facts.text)) return {};
  // "5,10;": a semicolon only behind the rate changes nothing.
  if (facts.line.comma != npos && semicolon >= facts.line.rate_end &&
      !HasDigit(facts.text.substr(semicolon))) {
    return {};
  }
  // The fix comes from SemicolonLineFixed and is still proved like any other.
  return Warn(facts,
              "średnik w linii (plik zapisany z arkusza jako CSV?): program rabaty nie rozdziela "
              "nim pól, tylko przecinkiem, więc " +
                  EffectText(facts.line),
              SemicolonLineFixed(facts.text),
              "Wpisz linię tak: grupy, przecinek, rabat z kropką, np. 5,10 albo 1-20,7.5.");
}

// "Grupa 5: 10%", "5:10": a colon where the comma belongs.
Finding ColonInsteadOfComma(const LineFacts& facts) {
  // Applies only to lines without a comma; a colon in a line with a comma is left to the later
  // rules.
  if (facts.line.comma != npos) return {};
  const std::string_view text = TrimSpace(facts.text);
  const size_t colon = text.find(':');
  if (colon == npos || !HasDigit(text.substr(0, colon)) || !HasDigit(text.substr(colon + 1))) {
    return {};
  }
  const std::string_view before = text.substr(0, colon);
  // HasDigit above guarantees a digit here, so the group number starts at that digit: "Grupa 5:
  // 10%" gives "5,10".
  const size_t digit = before.find_first_of("0123456789");
  std::string fix(TrimSpace(before.substr(digit)));
  fix += ',';
  std::string_view after = TrimSpace(text.substr(colon + 1));
  while (!after.empty() && (after.back() == '%' || IsSpace(after.back()))) after.remove_suffix(1);
  fix += after;
  return Warn(facts,
              "dwukropek zamiast przecinka: program rabaty czyta tylko linie z przecinkiem, więc "
              "tę pomija",
              fix, "Rabat oddziel od grup przecinkiem, np. 5,10.");
}

// "5 10", "1-20 7.5": a blank where the comma belongs.
Finding NumberWithoutComma(const LineFacts& facts) {
  // Only lines that open with an integer count; "5 10" splits at its last blank into "5,10".
  if (facts.line.comma != npos || ConvertInteger(facts.text).consumed == 0) return {};
  const std::string_view text = TrimSpace(facts.text);
  const size_t blank = text.find_last_of(" \t");
  std::string fix;
  // Without any blank, as in "510", nothing can be split, so only the instruction is shown.
  if (blank != npos) {
    fix = std::string(TrimSpace(text.substr(0, blank))) + "," +
          std::string(TrimSpace(text.substr(blank + 1)));
  }
  return Warn(facts,
              "linia zaczyna się od liczby, ale nie ma przecinka, więc program rabaty ją pomija",
              fix, "Rabat oddziel od grup przecinkiem, np. 5,10.");
}

// A blank line or a comment: nothing to say beyond what it sets.
Finding NoComma(const LineFacts& facts) {
  // kFine stops the search, so a comma-less line that the rules above passed over gets no
  // diagnosis.
  if (facts.line.comma != npos) return {};
  return {Severity::kFine, {}, {}, {}};
}

Finding ByteOrderMark(const LineFacts& facts) {
  // The fix is the first line without the marker, trimmed; the instruction sits in the text
  // itself.
  if (!facts.first_line || !facts.text.starts_with(kUtf8ByteOrderMark)) return {};
  const std::string_view rest = facts.text.substr(kUtf8ByteOrderMark.size());
  return {Severity::kWarning,
          QuotedText(rest) +
              ": plik zaczyna się niewidocznym znacznikiem BOM („UTF-8 z BOM”): program rabaty "
              "czyta go jako tekst przed numerem grupy, więc " +
              EffectText(facts.line) +
              ". Zapisz plik w Notatniku z kodowaniem „UTF-8” (bez BOM) albo „ANSI”",
          std::string(TrimSpace(rest.substr(0, rest.find('\n')))), ""};
}

// "Cena=12,50", "Grupa=5": a line of an order, not a definition.
Finding OrderKey(const LineFacts& facts) {
  const std::string_view text = TrimSpace(facts.text);
  const size_t equals = text.find('=');
  // An '=' at the very start, or one after the comma, is not read as a key.
  if (equals == npos || equals == 0 || equals > facts.line.comma) return {};
  const std::string_view key = text.substr(0, equals);
  if (!std::all_of(key.begin(), key.end(), IsLetter)) return {};
  return Warn(facts,
              "to linia zamówienia (klucz „" + std::string(key) +
                  "=”), nie definicja rabatu: program rabaty " + EffectText(facts.line),
              {}, "Usuń ją z pliku z definicjami.");
}

Finding NoGroupNumber(const LineFacts& facts) {
  // Fires only when no group number was read and the text before the comma is blank, as in ",10".
  if (facts.line.lower_consumed > 0 || !TrimSpace(facts.text.substr(0, facts.line.comma)).empty()) {
    return {};
  }
  return Warn(
      facts, "przed przecinkiem nie ma numeru grupy, więc program rabaty " + EffectText(facts.line),
      {}, "Wpisz numer grupy przed przecinkiem, np. 5,10.");
}

bool LooksLikeComment(std::string_view text) {
  const std::string_view start = TrimSpace(text);
  return !start.empty() &&
         (start[0] == '#' || start[0] == '/' || start[0] == '\'' || start[0] == '*');
}

// "Grupa 20, 15%": the definition behind a word.
Finding WordBeforeGroup(const LineFacts& facts) {
  const DefinitionLine& line = facts.line;
  // Lines that look like comments are passed on to CommentWithComma.
  if (line.lower_consumed > 0 || LooksLikeComment(facts.text)) return {};
  const size_t digit = facts.text.find_first_of("0123456789");
  if (digit == npos || digit > line.comma) return {};
  const std::string_view meant = facts.text.substr(digit);
  // The line is read again from its first digit, to see what rabaty would have done without the
  // word.
  const DefinitionLine meant_line = InterpretDefinitionLine(meant);
  // Only a definition behind the word: "Napoje - 20%, od pon." is a remark.
  if (meant_line.comma == npos || RateWritten(meant, meant_line).empty() ||
      !OnlyBlanks(meant.substr(BoundsEnd(meant_line), meant_line.comma - BoundsEnd(meant_line)))) {
    return {};
  }
  std::string fix;
  {
    // "Grupa 20, 15%" gives "20,15": bounds, comma, rate, and the tail only when it has digits.
    fix = std::string(TrimSpace(meant.substr(0, BoundsEnd(meant_line)))) + "," +
          std::string(RateWritten(meant, meant_line));
    const std::string_view tail = meant.substr(std::min(meant_line.rate_end, meant.size()));
    fix += KeptTail(tail);
  }
  return Warn(facts,
              "linia nie zaczyna się od numeru grupy, więc program rabaty " + EffectText(line), fix,
              "Zacznij linię od numeru grupy, np. 5,10.");
}

// "Grupa,Rabat" at the top: sets group 0 to 0, which it had anyway.
Finding HarmlessHeader(const LineFacts& facts) {
  const DefinitionLine& line = facts.line;
  // Requires the table from before this line; with no such table the note is not given.
  if (line.lower_consumed > 0 || line.rate != 0.0 || line.first_group != 0 ||
      line.last_group != 0 || facts.before == nullptr || facts.before->rate[0] != 0.0) {
    return {};
  }
  return Note(facts,
              "nagłówek albo komentarz z przecinkiem: program rabaty czyta go jako rabat 0 dla "
              "grupy 0, co niczego nie zmienia");
}

Finding CommentWithComma(const LineFacts& facts) {
  // Every line that reaches this rule without a group number is warned about here, so the rules
  // after it always see a group number and a comma.
  if (facts.line.lower_consumed > 0) return {};
  // A comment keeps a definition switched off on purpose; any other line
  // would lose a real definition with its comma.
  const bool comment =
      LooksLikeComment(facts.text) || !HasDigit(facts.text.substr(facts.line.comma + 1));
  return Warn(
      facts,
      "komentarz z przecinkiem: program rabaty czyta go jak definicję i " + EffectText(facts.line),
      {}, comment ? "Usuń przecinek z komentarza." : "Zacznij linię od numeru grupy albo usuń ją.");
}

Finding Dash(const LineFacts& facts) {
  // Every dash in a trimmed copy becomes '-'; the copy is the fix, as in "1–20,7.5" to "1-20,7.5".
  std::string fixed(TrimSpace(facts.text));
  bool found = false;
  for (size_t at = 0; at < fixed.size(); ++at) {
    const size_t length = DashLength(fixed, at);
    if (length > 0) {
      fixed.replace(at, length, "-");
      found = true;
    }
  }
  if (!found) return {};
  return Warn(facts,
              "półpauza lub pauza („–”, „—”) zamiast łącznika „-”: program rabaty nie widzi w niej "
              "zakresu i " +
                  EffectText(facts.line),
              fixed, "Między numerami grup wpisz łącznik „-”, np. 1-20,7.5.");
}

// The corrected line for text skipped between the bounds and the comma, or
// empty when none is plain.
std::string SkippedFix(std::string_view bounds, std::string_view skipped, std::string_view rate,
                       bool range_written) {
  // A blank before three digits may be a thousands separator ("1-1 000"):
  // then no group and rate are plain.
  if (range_written && skipped.size() == 3 && skipped[0] == '0') return {};
  std::string_view range = skipped;
  while (!range.empty() && (range.front() == '.' || range.front() == '~')) range.remove_prefix(1);
  range = TrimSpace(range);
  const std::string bounds_text(bounds);
  // "1..20,5" skips "..20"; after the dots only "20" is left, so the fix becomes "1-20,5".
  if (range.size() < skipped.size() && AllDigits(range)) {
    // "1..20,5": a range written with dots.
    return bounds_text + "-" + std::string(range) + "," + std::string(rate);
  }
  // "5 12,5" skips "12" and has rate "5", giving "5,12.5".
  if (AllDigits(skipped) && (rate.empty() || AllDigits(rate))) {
    // "5 12,5": the blank stood for the comma, and the comma for the point.
    std::string fix = bounds_text + "," + std::string(skipped);
    if (!rate.empty()) fix += "." + std::string(rate);
    return fix;
  }
  // Skipped text without digits is simply dropped: "5 x,10" becomes "5,10".
  if (!HasDigit(skipped)) return bounds_text + "," + std::string(rate);
  return {};
}

// Text that rabaty skips between the bounds and the comma: "5 12,5", "1..20,5".
Finding SkippedBeforeComma(const LineFacts& facts) {
  const DefinitionLine& line = facts.line;
  const std::string_view text = facts.text;
  const size_t bounds_end = BoundsEnd(line);
  std::string_view skipped = text.substr(bounds_end, line.comma - bounds_end);
  // In a range, text between the lower number and the hyphen is what is skipped, as with
  // "1a-20,5".
  if (HyphenBeforeComma(line) && line.hyphen >= line.lower_consumed &&
      !OnlyBlanks(text.substr(line.lower_consumed, line.hyphen - line.lower_consumed))) {
    skipped = text.substr(line.lower_consumed, line.hyphen - line.lower_consumed);
  }
  if (OnlyBlanks(skipped)) return {};
  skipped = TrimSpace(skipped);
  return Warn(facts,
              "program rabaty pomija " + QuotedText(skipped) +
                  " między numerem grupy a przecinkiem i " + EffectText(line),
              SkippedFix(TrimSpace(text.substr(0, bounds_end)), skipped, RateWritten(text, line),
                         HyphenBeforeComma(line)),
              "Wpisz tylko numery grup (zakres z łącznikiem „-”), przecinek i rabat.");
}

Finding MinusInRate(const LineFacts& facts) {
  const DefinitionLine& line = facts.line;
  // Only a hyphen between the comma and the rate's end, as in "5,-10", which rabaty reads as an
  // upper bound.
  if (line.hyphen == npos || line.hyphen < line.comma || line.hyphen >= line.rate_end) return {};
  return Warn(facts,
              "program rabaty czyta „-” po przecinku jako łącznik zakresu (górna granica " +
                  IntegerText(line.upper_bound) + "), nie jako minus, i " + EffectText(line),
              {}, "Ujemnego rabatu nie da się tak zapisać.");
}

Finding HyphenInTail(const LineFacts& facts) {
  const DefinitionLine& line = facts.line;
  // The fix cuts the line at the end of the rate, dropping the tail with its hyphen.
  if (line.hyphen == npos || line.hyphen < line.rate_end) return {};
  return Warn(facts,
              "program rabaty czyta liczbę po „-” w tekście za rabatem jako górną granicę zakresu "
              "(" +
                  IntegerText(line.upper_bound) + ") i " + EffectText(line),
              std::string(TrimSpace(facts.text.substr(0, line.rate_end))),
              "Usuń „-” z tekstu za rabatem.");
}

Finding ReversedRange(const LineFacts& facts) {
  const DefinitionLine& line = facts.line;
  // Reaching here, a line that does not apply is taken as a range written backwards.
  if (line.applies) return {};
  std::string fix;
  // A fix is built only when digits follow the hyphen and the lower bound is not negative:
  // "20-5,10" becomes "5-20,10".
  if (line.upper_end > line.hyphen + 1 && line.lower_bound >= 0) {
    fix = IntegerText(line.upper_bound) + "-" + IntegerText(line.lower_bound) +
          std::string(TrimSpace(facts.text.substr(line.comma, line.rate_end - line.comma))) +
          KeptTail(Tail(facts));
    fix = std::string(TrimSpace(fix));
  }
  return Warn(facts,
              "dolna granica " + IntegerText(line.lower_group) + " jest większa niż górna " +
                  IntegerText(line.upper_group) + ", więc program rabaty pomija tę linię",
              fix, "Pisz najpierw mniejszy numer grupy.");
}

Finding DecimalComma(const LineFacts& facts) {
  const DefinitionLine& line = facts.line;
  const std::string_view rate = RateWritten(facts.text, line);
  const std::string_view tail = Tail(facts);
  // Only a rate of plain digits followed by ",digit" counts: in "5,7,5" the rate is 7 and the tail
  // is ",5".
  if (rate.empty() || tail.size() < 2 || tail[0] != ',' || !IsDigit(tail[1]) || !AllDigits(rate)) {
    return {};
  }
  // `digits` covers the comma and the digits after it, so the fix is "5,7" + "." + "5" plus any
  // tail with digits.
  size_t digits = 1;
  while (digits < tail.size() && IsDigit(tail[digits])) ++digits;
  return Warn(facts,
              "przecinek w rabacie: program rabaty czyta rabat " + RateText(line.rate) + ", a „" +
                  std::string(tail.substr(0, digits)) + "” pomija",
              std::string(TrimSpace(facts.text.substr(0, line.rate_end))) + "." +
                  std::string(tail.substr(1, digits - 1)) + KeptTail(tail.substr(digits)),
              "Część ułamkową rabatu pisz po kropce, np. 7.5.");
}

Finding EmptyRate(const LineFacts& facts) {
  if (!RateWritten(facts.text, facts.line).empty()) return {};
  return Warn(facts, "po przecinku nie ma liczby, więc program rabaty " + EffectText(facts.line),
              {}, "Wpisz rabat zaraz po przecinku, np. 5,10.");
}

Finding GroupBeyondTable(const LineFacts& facts) {
  const DefinitionLine& line = facts.line;
  // Without a range the lower bound is checked twice, which gives the same result.
  const int32_t upper = HyphenBeforeComma(line) ? line.upper_bound : line.lower_bound;
  for (int32_t bound : {line.lower_bound, upper}) {
    if (bound > kLastGroup) {
      return Warn(facts,
                  "numer grupy " + IntegerText(bound) + " poza zakresem 0-" +
                      IntegerText(kLastGroup) + ": grup powyżej " + IntegerText(kLastGroup) +
                      " nie ma, więc program rabaty " + EffectText(line),
                  {}, "Popraw numer grupy.");
    }
    if (bound < 0) {
      return Warn(facts,
                  "numer grupy " + IntegerText(bound) +
                      " jest mniejszy niż 0: program rabaty czyta go jako 0 i " + EffectText(line),
                  {}, "Popraw numer grupy.");
    }
  }
  return {};
}

Finding NoGroupSet(const LineFacts& facts) {
  // A line that sets nothing, as in a reversed range already passed, ends the search without a
  // diagnosis.
  if (facts.line.first_group <= facts.line.last_group) return {};
  return {Severity::kFine, {}, {}, {}};
}

Finding UnusualRate(const LineFacts& facts) {
  const double rate = facts.line.rate;
  const std::string text = RateText(rate);
  // NaN and infinity are tested first, since every comparison below is false for NaN.
  if (std::isnan(rate) || std::isinf(rate)) {
    return Warn(
        facts,
        "rabat " + text + " nie jest zwykłą liczbą: program rabaty zapisze w blokach Rabat=" + text,
        {}, "Wpisz rabat liczbą, np. 7.5.");
  }
  if (rate < 0.0) {
    return Warn(facts,
                "ujemny rabat " + text +
                    ": program rabaty zapisze go w blokach (to dopłata, nie "
                    "rabat)",
                {}, "Sprawdź rabat.");
  }
  // Exactly 100 is accepted; only rates above it are warned about.
  if (rate > 100.0) {
    return Warn(facts, "rabat " + text + " jest większy niż 100 %", {}, "Sprawdź go.");
  }
  return {};
}

// The tail without a parenthesised remark after a blank: "(zupy 3)".
std::string_view TailWithoutRemark(std::string_view tail) {
  const size_t open = tail.find('(');
  // The '(' must follow a blank and the ')' must end the tail apart from blanks: " (zupy 3)"
  // becomes " ".
  if (open == npos || open == 0 || !IsSpace(tail[open - 1])) return tail;
  const size_t close = tail.find(')', open);
  if (close == npos || !OnlyBlanks(tail.substr(close + 1))) return tail;
  return tail.substr(0, open);
}

// "5,05/07/2026", "5,1 000", "5,12:30", "5,1/2": digits after the rate, which
// a spreadsheet leaves behind a date, a time, a fraction or thousands.
Finding DigitsAfterRate(const LineFacts& facts) {
  // Digits inside a trailing parenthesised remark do not count, so "5,10 (zupy 3)" is left to
  // HarmlessTail.
  const std::string_view tail = TailWithoutRemark(Tail(facts));
  if (!HasDigit(tail)) return {};
  return Warn(facts,
              "za rabatem stoją jeszcze cyfry " + QuotedText(TrimSpace(tail)) +
                  " (data, godzina, ułamek, tysiące z odstępem?): program rabaty czyta rabat " +
                  RateText(facts.line.rate) + ", a resztę pomija",
              {},
              "Wpisz rabat zwykłą liczbą z kropką, np. 7.5, i sprawdź, czy arkusz nie zmienił go "
              "w datę.");
}

Finding Overridden(const LineFacts& facts) {
  // overridden_by comes with the facts, filled in by the caller from a reading of the whole file.
  if (facts.overridden_by.empty()) return {};
  return Warn(facts,
              facts.overridden_by +
                  " później rabat wszystkich grup z tej linii, więc ta linia niczego nie "
                  "zmienia",
              {}, "Usuń ją albo popraw numery grup.");
}

Finding RateZeroOverEarlier(const LineFacts& facts) {
  if (facts.clears.empty()) return {};
  return Note(facts, "rabat 0 wyłącza rabat " + facts.clears + ".");
}

Finding HarmlessTail(const LineFacts& facts) {
  const std::string_view rest = TrimSpace(Tail(facts));
  // OnlyBlanks also passes over no-break spaces, which TrimSpace may leave behind.
  if (rest.empty() || OnlyBlanks(rest)) return {};
  return Note(facts, "program rabaty pomija tekst " + QuotedText(rest) + " za rabatem; rabat to " +
                         RateText(facts.line.rate) + ".");
}

// Order matters: the file-wide rules come first, the comma-less rules stop at NoComma, and
// CommentWithComma ends the rules for lines without a group number.
constexpr DefinitionRule kRules[] = {
    {"utf16-file", Utf16File},
    {"carriage-returns-only", CarriageReturnsOnly},
    {"long-line-piece", LongLinePiece},
    {"zero-byte", ZeroByte},
    {"semicolon", Semicolon},
    {"colon-instead-of-comma", ColonInsteadOfComma},
    {"number-without-comma", NumberWithoutComma},
    {"no-comma", NoComma},
    {"byte-order-mark", ByteOrderMark},
    {"order-key", OrderKey},
    {"no-group-number", NoGroupNumber},
    {"word-before-group", WordBeforeGroup},
    {"harmless-header", HarmlessHeader},
    {"comment-with-comma", CommentWithComma},
    {"dash", Dash},
    {"skipped-before-comma", SkippedBeforeComma},
    {"minus-in-rate", MinusInRate},
    {"hyphen-in-tail", HyphenInTail},
    {"reversed-range", ReversedRange},
    {"decimal-comma", DecimalComma},
    {"empty-rate", EmptyRate},
    {"group-beyond-table", GroupBeyondTable},
    {"no-group-set", NoGroupSet},
    {"unusual-rate", UnusualRate},
    {"digits-after-rate", DigitsAfterRate},
    {"overridden", Overridden},
    {"rate-zero-over-earlier", RateZeroOverEarlier},
    {"harmless-tail", HarmlessTail},
};

// A definitions file of one line, for the proof.
class OneLineSource : public ByteSource {
 public:
  // Holds a view only, so the text must outlive the source.
  explicit OneLineSource(std::string_view text) : text_(text) {}
  // Hands out the text in chunks of at most `capacity` bytes, then reports the end.
  ReadOutcome Read(char* buffer, size_t capacity, size_t* count) override {
    if (text_.empty()) return ReadOutcome::kEnd;
    *count = std::min(capacity, text_.size());
    std::copy_n(text_.data(), *count, buffer);
    text_.remove_prefix(*count);
    return ReadOutcome::kData;
  }

 private:
  std::string_view text_;
};

// Every line of the candidate as rabaty reads it, each diagnosed alone.
class CandidateWatch : public DefinitionObserver {
 public:
  void OnDefinitionLine(std::string_view piece, const DefinitionLine&,
                        const GroupRateTable&) override {
    // Every line is counted but only the first is diagnosed; ReadCandidate rejects the candidate
    // unless exactly one line was seen.
    ++lines;
    if (lines == 1) {
      facts = FactsOfLine(piece);
      matched = MatchRule(facts, &finding);
    }
  }
  int lines = 0;
  LineFacts facts;
  Finding finding;
  const DefinitionRule* matched = nullptr;
};

// The candidate read as a file through rabaty's own loader.
bool ReadCandidate(const std::string& candidate, CandidateWatch& watch) {
  // Rejects what a single line cannot hold: empty text, text longer than one piece, line ends, NUL
  // and 0x1A.
  if (candidate.empty() || candidate.size() > kDefinitionLineChars ||
      candidate.find_first_of(std::string_view("\n\r\0\x1A", 4)) != npos) {
    return false;
  }
  // Static: the checker's own reading holds its storage meanwhile, and the
  // buffers are too large for a stack.
  static TextStorage storage;
  static GroupRateTable table;
  // The static table is reset on each call, so no candidate sees rates left by an earlier one.
  table = GroupRateTable{};
  // The added line end makes the candidate a complete line of a file.
  const std::string file = candidate + "\n";
  OneLineSource source(file);
  return LoadGroupRates(source, table, storage, &watch) && watch.lines == 1;
}

// Whether the numbers of `fixed` are those of `original`, in order, or with
// a reversed range's two bounds swapped.
bool SameNumbers(std::string_view original, std::string_view fixed, const DefinitionLine& line) {
  // Digit runs are compared in order: "1-20,7.5" gives "1 20 7 5".
  const std::string written = NumbersWritten(original);
  const std::string corrected = NumbersWritten(fixed);
  if (written == corrected) return true;
  // Only a reversed range may change the order: "20-5,10" gives "20 5 10", and "5-20,10" passes
  // because its prefix "5 20" swaps "20 5" and the rest " 10" is equal.
  if (line.applies || line.lower_bound <= line.upper_bound) return false;
  const std::string swapped =
      NumbersWritten(IntegerText(line.upper_bound) + "-" + IntegerText(line.lower_bound));
  const std::string unswapped =
      NumbersWritten(IntegerText(line.lower_bound) + "-" + IntegerText(line.upper_bound));
  return written.starts_with(unswapped) && corrected.starts_with(swapped) &&
         written.substr(unswapped.size()) == corrected.substr(swapped.size());
}

// A corrected line as a manager types it: without blanks at its ends, tabs
// as blanks, and only printable ASCII, so that what the report shows is
// exactly what to type; empty when it holds anything else.
std::string PlainCandidate(std::string_view candidate) {
  std::string plain(TrimSpace(candidate));
  for (char& c : plain) {
    if (c == '\t') c = ' ';
    // Any control or non-ASCII byte makes the candidate empty, whether char is signed or not.
    if (c < 0x20 || c > 0x7E) return {};
  }
  return plain;
}

}  // namespace

bool LooksLikeUtf16(std::string_view piece) {
  const auto byte = [&](size_t i) {
    // Bytes past the end read as 0x100, which matches no byte, so short pieces never index out of
    // range.
    return i < piece.size() ? static_cast<unsigned char>(piece[i]) : 0x100u;
  };
  // Either byte order mark, or a zero second byte, as ASCII text saved in UTF-16 little-endian
  // has.
  return (byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF) ||
         (byte(1) == 0 && piece.size() > 1);
}

LineFacts FactsOfLine(std::string_view piece) {
  LineFacts facts;
  facts.piece = piece;
  facts.text = LineText(piece);
  facts.line = InterpretDefinitionLine(facts.text);
  facts.place = {1, 1};
  return facts;
}

const DefinitionRule* MatchRule(const LineFacts& facts, Finding* finding) {
  for (const DefinitionRule& rule : kRules) {
    Finding found = rule.check(facts);
    // The first rule with any severity wins, kFine among them, and the returned pointer is into
    // the static rule table.
    if (found.severity != Severity::kNone) {
      *finding = std::move(found);
      return &rule;
    }
  }
  *finding = {};
  return nullptr;
}

std::string NumbersWritten(std::string_view text) {
  std::string numbers;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsDigit(text[i])) continue;
    // Runs are separated by single blanks, so "12.5" and "12 5" both give "12 5".
    if (!numbers.empty()) numbers += ' ';
    while (i < text.size() && IsDigit(text[i])) numbers += text[i++];
  }
  return numbers;
}

std::string ProvedFix(std::string_view original, const Finding& finding) {
  const DefinitionLine original_line = InterpretDefinitionLine(original);
  std::string candidate = finding.fix;
  // Each step either accepts the candidate, rejects it, or moves on to the fix of the warning it
  // drew.
  for (int step = 0; step < kFixSteps && !candidate.empty(); ++step) {
    candidate = PlainCandidate(candidate);
    CandidateWatch watch;
    if (!ReadCandidate(candidate, watch)) return {};
    // An accepted candidate must set some group and keep the original's numbers, so a fix can
    // never change a group or a rate.
    if (watch.matched == nullptr || watch.finding.severity == Severity::kFine) {
      const DefinitionLine& line = watch.facts.line;
      const bool sets_groups = line.applies && line.first_group <= line.last_group;
      if (!sets_groups || !SameNumbers(original, candidate, original_line)) return {};
      return candidate;
    }
    // A candidate that draws a note is rejected, since a note means rabaty still passes over part
    // of it.
    if (watch.finding.severity != Severity::kWarning) return {};
    // An empty fix ends the loop, and the function then returns empty.
    candidate = watch.finding.fix;
  }
  return {};
}

Diagnosis DiagnoseDefinitionLine(const LineFacts& facts) {
  Finding finding;
  // kFine and no match both yield an empty diagnosis.
  if (MatchRule(facts, &finding) == nullptr || finding.severity == Severity::kFine) return {};
  Diagnosis diagnosis{finding.severity, finding.text};
  const std::string fix = finding.fix.empty() ? "" : ProvedFix(facts.text, finding);
  if (!fix.empty()) {
    // A proved fix replaces the instruction; without either, the text only gets its closing
    // period.
    diagnosis.text += "; popraw na: " + DisplayText(fix, kNameChars);
  } else if (!finding.instruction.empty()) {
    diagnosis.text += ". " + finding.instruction;
  } else if (!diagnosis.text.ends_with('.')) {
    diagnosis.text += '.';
  }
  return diagnosis;
}

namespace {

// The fields between semicolons, blanks around them and empty ones left out;
// false when there are more than `capacity`.
bool SemicolonFields(std::string_view text, std::string_view* fields, size_t capacity,
                     size_t* count) {
  *count = 0;
  while (true) {
    const size_t end = text.find(';');
    // find returns npos for the last field, and substr then takes the rest.
    const std::string_view field = TrimSpace(text.substr(0, end));
    if (!field.empty()) {
      // "1;2;3" with room for two fails here, so a line with three fields gets no fix.
      if (*count == capacity) return false;
      fields[(*count)++] = field;
    }
    if (end == npos) return true;
    text.remove_prefix(end + 1);
  }
}

// A field as a number with a point; empty when it holds anything else. The
// groups may hold a range's hyphen.
std::string FieldNumber(std::string_view field, bool groups) {
  std::string number;
  for (char c : field) {
    // Any other character, or a hyphen in the rate, makes the field unusable.
    if (!IsDigit(c) && c != ',' && c != '.' && (c != '-' || !groups)) return "";
    number += c == ',' ? '.' : c;
  }
  return number;
}

}  // namespace

std::string SemicolonLineFixed(std::string_view text) {
  std::string_view fields[2];
  size_t count = 0;
  // Exactly two non-empty fields are needed: "1-20;7,5" gives "1-20" and "7.5", and so "1-20,7.5".
  if (!SemicolonFields(text, fields, 2, &count) || count < 2) return "";
  const std::string groups = FieldNumber(fields[0], true);
  const std::string rate = FieldNumber(fields[1], false);
  if (groups.empty() || rate.empty()) return "";
  return groups + "," + rate;
}

}  // namespace rabaty
