/*
 * Checks that ArgumentsFromArgv copies argv into an ArgumentVector with a count, a length cap and
 * a null after the last copied word.
 */
#include <gtest/gtest.h>

#include "app/argument_vector.h"

namespace rabaty {
namespace {

TEST(ArgumentsFromArgv, TakesAtMostEightArguments) {
  char program[] = "rabaty";
  char words[10][4] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  char* argv[12] = {program};
  for (int i = 0; i < 10; ++i) argv[i + 1] = words[i];

  struct Row {
    int argc;
    int32_t count;
  };
  // Each row pairs argc with the expected count: argc 0 still gives 1, and argc 10 or 11 gives 9,
  // so eight words at most.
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
