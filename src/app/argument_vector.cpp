#include "app/argument_vector.h"

#include <cstring>

namespace rabaty {

void SplitCommandLine(char* tail, ArgumentVector& arguments) {
  arguments = ArgumentVector{};
  if (tail == nullptr || *tail == '\0') return;
  int n = 1;
  char* current = tail;
  while (true) {
    arguments.vector[n] = current;
    if (*current == '"') {
      std::memmove(current, current + 1, std::strlen(current + 1) + 1);
      char* closing = std::strchr(current, '"');
      if (closing == nullptr) {
        ++n;
        break;
      }
      *closing = '\0';
      current = closing + 1;
    }
    ++n;
    char* blank = std::strchr(current, ' ');
    if (blank == nullptr) break;
    *blank = '\0';
    current = blank + 1;
    if (n > kMaxArguments) break;
  }
  arguments.vector[n] = nullptr;
  arguments.count = n;
}

ArgumentVector ArgumentsFromArgv(int argc, char** argv) {
  ArgumentVector arguments;
  int n = 1;
  for (; n < argc && n <= kMaxArguments; ++n) arguments.vector[n] = argv[n];
  arguments.vector[n] = nullptr;
  arguments.count = n;
  return arguments;
}

}  // namespace rabaty
