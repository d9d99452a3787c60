// SplitCommandLine on arbitrary tails, in a buffer of exactly the tail's
// size, against a model that cuts the same arguments out of a copy without
// moving anything.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/argument_vector.h"
#include "fuzz_support.h"

namespace rabaty::fuzz {
namespace {

// Cuts the expected arguments as substrings of the tail, following the header's rules. For
// example, with "\"a b\"c d" the closing quote is at 4 and the next blank at 6, so "c" is dropped
// and the arguments are "a b" and "d".
std::vector<std::string> ModelArguments(std::string_view tail) {
  std::vector<std::string> arguments;
  // An empty tail has no arguments, matching count 1.
  if (tail.empty()) return arguments;
  size_t position = 0;
  while (true) {
    size_t blank = std::string_view::npos;
    if (position < tail.size() && tail[position] == '"') {
      const size_t closing = tail.find('"', position + 1);
      if (closing == std::string_view::npos) {
        // An unclosed quote takes the rest of the tail and ends the list.
        arguments.emplace_back(tail.substr(position + 1));
        break;
      }
      arguments.emplace_back(tail.substr(position + 1, closing - position - 1));
      blank = tail.find(' ', closing + 1);
    } else {
      blank = tail.find(' ', position);
      // When no blank follows, blank is npos and the substring runs to the end of the tail.
      arguments.emplace_back(tail.substr(position, blank - position));
    }
    // A trailing blank leaves position at the tail's size, so the next pass yields the last, empty
    // argument.
    if (blank == std::string_view::npos || arguments.size() == size_t{kMaxArguments}) break;
    position = blank + 1;
  }
  return arguments;
}

}  // namespace
}  // namespace rabaty::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rabaty;
  using namespace rabaty::fuzz;
  std::string_view tail(reinterpret_cast<const char*>(data), size);
  // SplitCommandLine sees a C string, so the model gets only the text before the first NUL.
  tail = tail.substr(0, tail.find('\0'));
  // The buffer is exactly the tail plus its terminator, so any read past it reaches the sanitizer.
  auto buffer = std::make_unique<char[]>(tail.size() + 1);
  std::memcpy(buffer.get(), tail.data(), tail.size());
  buffer[tail.size()] = '\0';
  const char* const first = buffer.get();
  const char* const last = first + tail.size();

  ArgumentVector arguments;
  SplitCommandLine(buffer.get(), arguments);
  RABATY_FUZZ_CHECK(arguments.count >= 1 && arguments.count <= kMaxArguments + 1);
  // The slot after the last argument must be null.
  RABATY_FUZZ_CHECK(arguments.vector[arguments.count] == nullptr);
  const std::vector<std::string> expected = ModelArguments(tail);
  RABATY_FUZZ_CHECK(static_cast<size_t>(arguments.count) == expected.size() + 1);
  for (int32_t n = 1; n < arguments.count; ++n) {
    const char* argument = arguments.vector[n];
    // Moving text left for an opening quote keeps every pointer inside the buffer. An empty last
    // argument may point at the terminator.
    RABATY_FUZZ_CHECK(argument >= first && argument <= last);
    // Terminated inside the buffer: a read past it is caught by the sanitizer.
    const size_t length = std::strlen(argument);
    RABATY_FUZZ_CHECK(argument + length <= last);
    RABATY_FUZZ_CHECK(std::string_view(argument, length) == expected[static_cast<size_t>(n - 1)]);
  }
  return 0;
}
