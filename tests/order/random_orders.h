// Random orders made of the lines that test the scan's reading rules: CR LF,
// LF, lone CR and missing line ends; 0x1A and NUL bytes; lines of 250 to 600
// characters with a key where a piece begins; blanks and signs before the
// numbers, huge numbers and text after them; headers that open a position and
// ones that do not. The unit tests draw the choices from a seeded generator,
// the fuzz target from its input.
#ifndef RABATY_TESTS_ORDER_RANDOM_ORDERS_H_
#define RABATY_TESTS_ORDER_RANDOM_ORDERS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rabaty::testing_orders {

using namespace std::string_view_literals;

// The texts after a key: the plain case, white space and signs in front,
// the ends of the 32-bit range and beyond, text or a NUL behind the digits,
// a CR (lone or before the LF) where the number would be.
inline constexpr std::string_view kNumberTexts[] = {
    "1"sv,
    "2"sv,
    "3"sv,
    "5"sv,
    "7"sv,
    "0"sv,
    "12"sv,
    "007"sv,
    " 3"sv,
    "\t\t5"sv,
    "\v\f4"sv,
    "+6"sv,
    "-2"sv,
    "- 2"sv,
    "+-2"sv,
    "2147483647"sv,
    "2147483648"sv,
    "-2147483648"sv,
    "-2147483649"sv,
    "99999999999999999999"sv,
    "5x"sv,
    "5 6"sv,
    "5\0007"sv,
    "\0"
    "5"sv,
    "\r5"sv,
    ""sv,
    "\r"sv,
    "x5"sv,
    "0x1F"sv,
    // No number at all, more often: a conversion that read on past its line
    // would find the next line's digits.
    ""sv,
    ""sv,
    "\r"sv,
    " "sv,
};

inline constexpr std::string_view kKeys[] = {
    "Danie="sv,  "PozWDaniu="sv, "Grupa="sv,  "Rabat="sv,
    " Danie="sv, "grupa="sv,     "Grupa ="sv, "Grup"sv,
};

inline constexpr std::string_view kHeaders[] = {
    "[Poz]"sv, "[Poz1]"sv, "[Pozycja]"sv, "[POZ]"sv, "[Po"sv, "[Naglowek]"sv, "[]"sv, "[Poz\0]"sv,
};

inline constexpr std::string_view kOtherLines[] = {
    ""sv,  "Nazwa=Zurek"sv, "Ilosc=2"sv, "Cena=12.50"sv,        "7"sv,
    "7"sv, " 8 szt."sv,     "a\rb"sv,    "\xEF\xBB\xBF[Poz]"sv, "\0[Poz]"sv,
};

inline constexpr std::string_view kLineEnds[] = {"\r\n"sv, "\r\n"sv, "\r\n"sv,
                                                 "\n"sv,   "\r"sv,   ""sv};

// Appends one line chosen by the next bytes of `next` (a function returning
// uint8_t); with `end_of_file`, now and then a 0x1A, which ends the input.
template <typename Next>
void AppendRandomLine(std::string& order, Next& next, bool end_of_file) {
  const auto pick = [&](const auto& texts) {
    return texts[next() % (sizeof texts / sizeof texts[0])];
  };
  const uint8_t kind = next();
  if (kind < 50) {
    order += pick(kHeaders);
  } else if (kind < 180) {
    order += pick(kKeys);
    order += pick(kNumberTexts);
  } else if (kind < 220) {
    order += pick(kOtherLines);
  } else if (kind < 250) {
    // A long line: its filler ends where a piece does (255 or 510
    // characters, a CR LF counting as one) or near there, and a key follows
    // in the piece that is cut off.
    static constexpr size_t kFillers[] = {245, 249, 250, 254, 255, 256, 509, 510, 511, 600};
    const size_t filler = kFillers[next() % (sizeof kFillers / sizeof kFillers[0])];
    order.append(filler, static_cast<char>('a' + next() % 26));
    if (next() % 4 == 0) order += "\r";  // a CR before the key, at the cut
    order += pick(kKeys);
    order += pick(kNumberTexts);
  } else {
    // A NUL, or an end-of-file byte: the rest is never read.
    order += end_of_file && next() % 2 == 0 ? "\x1A"sv : "\0"sv;
  }
  order += pick(kLineEnds);
}

template <typename Next>
std::string RandomOrder(Next& next, size_t lines, bool end_of_file = true) {
  std::string order;
  for (size_t i = 0; i < lines; ++i) AppendRandomLine(order, next, end_of_file);
  return order;
}

}  // namespace rabaty::testing_orders

#endif  // RABATY_TESTS_ORDER_RANDOM_ORDERS_H_
