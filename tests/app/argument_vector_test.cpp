#include "app/argument_vector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rabaty {
namespace {

struct SplitRow {
  std::string tail;
  std::vector<std::string> arguments;  // count is their number plus one
};

void ExpectSplit(const SplitRow& row) {
  SCOPED_TRACE("tail [" + row.tail + "]");
  std::vector<char> text(row.tail.begin(), row.tail.end());
  text.push_back('\0');
  const char* const begin = text.data();
  const char* const end = text.data() + text.size();

  ArgumentVector arguments;
  arguments.vector[1] = const_cast<char*>("left over");  // refilled, not kept
  SplitCommandLine(text.data(), arguments);

  ASSERT_EQ(arguments.count, static_cast<int32_t>(row.arguments.size() + 1));
  for (size_t i = 0; i < row.arguments.size(); ++i) {
    const char* slot = arguments.vector[i + 1];
    SCOPED_TRACE("argument " + std::to_string(i + 1));
    ASSERT_NE(slot, nullptr);
    // Cut out in place: every argument lives in the tail's own text.
    EXPECT_TRUE(slot >= begin && slot < end);
    EXPECT_EQ(std::string(slot), row.arguments[i]);
  }
  EXPECT_EQ(arguments.vector[arguments.count], nullptr);
}

TEST(SplitCommandLine, WordsAndBlanks) {
  const SplitRow rows[] = {
      {"", {}},
      {"defs.txt", {"defs.txt"}},
      {"C:\\rabaty\\defs.txt x", {"C:\\rabaty\\defs.txt", "x"}},
      // Every blank ends an argument.
      {"a  b", {"a", "", "b"}},
      {"a ", {"a", ""}},
      {" a", {"", "a"}},
      {" ", {"", ""}},
      {"a   b", {"a", "", "", "b"}},
      // Only the blank separates.
      {"a\tb", {"a\tb"}},
      {"a\t b", {"a\t", "b"}},
      {"a\r\nb\vc\fd", {"a\r\nb\vc\fd"}},
      // Bytes are bytes: Windows-1250 letters pass unchanged.
      {"rabat\xF3w.txt \xB3\xB9", {"rabat\xF3w.txt", "\xB3\xB9"}},
  };
  for (const SplitRow& row : rows) ExpectSplit(row);
}

TEST(SplitCommandLine, Quotes) {
  const SplitRow rows[] = {
      {"\"C:\\Program Files\\defs.txt\"", {"C:\\Program Files\\defs.txt"}},
      {"\"a b\" x", {"a b", "x"}},
      {"x \"a b\" y", {"x", "a b", "y"}},
      {"\"a\"", {"a"}},
      // Two quotes at an argument's start: an empty argument.
      {"\"\"", {""}},
      {"\"\" x", {"", "x"}},
      // Text after the closing quote, up to the next blank, is dropped.
      {"\"a b\"c d", {"a b", "d"}},
      {"\"a\"x", {"a"}},
      {"\"a\"\"b\" c", {"a", "c"}},
      {"\"a\" ", {"a", ""}},
      // A quote elsewhere than at an argument's start is an ordinary
      // character, and no quote opens inside a word.
      {"a\"b c", {"a\"b", "c"}},
      {"a\"b c\" d", {"a\"b", "c\"", "d"}},
      {"a\"", {"a\""}},
      // No opening quote: the rest of the tail, quotes and blanks included,
      // is the last argument.
      {"\"a b", {"a b"}},
      {"\"a b c d", {"a b c d"}},
      {"x \"a  b", {"x", "a  b"}},
      {"\"", {""}},
      // A backslash escapes nothing.
      {"\"C:\\dir\\\" x", {"C:\\dir\\", "x"}},
      {"a\\\"b", {"a\\\"b"}},
  };
  for (const SplitRow& row : rows) ExpectSplit(row);
}

TEST(SplitCommandLine, AtMostEightArguments) {
  const SplitRow rows[] = {
      {"1 2 3 4 5 6 7", {"1", "2", "3", "4", "5", "6", "7"}},
      {"1 2 3 4 5 6 7 8", {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"1 2 3 4 5 6 7 8 9 10", {"1", "2", "3", "4", "5", "6", "7", "8"}},
      // After the 8th argument's blank the rest is ignored, even nothing.
      {"1 2 3 4 5 6 7 8 ", {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"1 2 3 4 5 6 7 ", {"1", "2", "3", "4", "5", "6", "7", ""}},
      {"        ", {"", "", "", "", "", "", "", ""}},
      {"1 2 3 4 5 6 7 8 \"9 10", {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"1 2 3 4 5 6 7 \"8 9 10", {"1", "2", "3", "4", "5", "6", "7", "8 9 10"}},
      {"1 2 3 4 5 6 7 \"8 9\"x 10", {"1", "2", "3", "4", "5", "6", "7", "8 9"}},
  };
  for (const SplitRow& row : rows) ExpectSplit(row);
}

// The opening quote goes by moving the rest of the tail one place left; the
// closing quote and the separating blanks become terminators.
TEST(SplitCommandLine, CutsTheTailInPlace) {
  char tail[] = "\"a b\"c d";
  ArgumentVector arguments;
  SplitCommandLine(tail, arguments);
  EXPECT_EQ(std::string(tail, sizeof tail), std::string("a b\0c\0d\0\0", 9));
  EXPECT_EQ(arguments.vector[1], tail);
  EXPECT_EQ(arguments.vector[2], tail + 6);
}

TEST(SplitCommandLine, NullTailIsEmpty) {
  ArgumentVector arguments;
  SplitCommandLine(nullptr, arguments);
  EXPECT_EQ(arguments.count, 1);
  EXPECT_EQ(arguments.vector[1], nullptr);
}

TEST(ArgumentsFromArgv, TakesAtMostEightArguments) {
  char program[] = "rabaty";
  char words[10][4] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  char* argv[12] = {program};
  for (int i = 0; i < 10; ++i) argv[i + 1] = words[i];

  struct Row {
    int argc;
    int32_t count;
  };
  for (Row row : {Row{0, 1}, Row{1, 1}, Row{2, 2}, Row{9, 9}, Row{10, 9}, Row{11, 9}}) {
    SCOPED_TRACE(row.argc);
    ArgumentVector arguments = ArgumentsFromArgv(row.argc, argv);
    EXPECT_EQ(arguments.count, row.count);
    for (int slot = 1; slot < row.count; ++slot) EXPECT_EQ(arguments.vector[slot], argv[slot]);
    EXPECT_EQ(arguments.vector[row.count], nullptr);
  }
}

}  // namespace
}  // namespace rabaty
