/*
 * Fills an ArgumentVector, either by splitting a tail in place or by copying argv pointers, and
 * nulls the slot after the last argument.
 */
#include "app/argument_vector.h"

namespace rabaty {

void SplitCommandLine(char* tail, ArgumentVector& arguments) {
  arguments.count = SplitCommandLineInto(tail, arguments.vector);
}

ArgumentVector ArgumentsFromArgv(int argc, char** argv) {
  ArgumentVector arguments;
  int n = 1;
  // With argc 12 this fills slots 1 to 8 and sets count to 9.
  for (; n < argc && n <= kMaxArguments; ++n) arguments.vector[n] = argv[n];
  arguments.vector[n] = nullptr;
  arguments.count = n;
  return arguments;
}

}  // namespace rabaty
