// The arguments of the program, as the run reads them.
#ifndef RABATY_APP_ARGUMENT_VECTOR_H_
#define RABATY_APP_ARGUMENT_VECTOR_H_

#include <cstdint>
#include <string>

namespace rabaty {

// Arguments taken from the command line; any further ones are ignored.
inline constexpr int kMaxArguments = 8;

// Slot 0 is reserved and never read; slots 1..count-1 hold the arguments in
// command-line order; slot `count` is null.
struct ArgumentVector {
  int32_t count = 1;
  char* vector[kMaxArguments + 2] = {};
};

// Cuts a command-line tail into arguments in place. The rules:
//  1. Only the blank (code 32) separates; every blank ends an argument, so two
//     blanks enclose an empty argument and a blank at the end yields a last,
//     empty one.
//  2. A double quote opens a quoted argument only as an argument's first
//     character; the quoted text may hold blanks, and both quotes are
//     removed (the opening one by moving the rest of the tail left).
//  3. Text between a closing quote and the next blank is dropped.
//  4. An opening quote without a closing one: the argument is the rest of
//     the tail, and it is the last.
//  5. At most kMaxArguments are taken; the rest of the tail is ignored.
// Worked tails (| separates the arguments):
//   ""               -> count 1, no argument
//   "a.txt"          -> a.txt                count 2
//   "\"a b\" x"      -> a b | x              count 3
//   "a  b"           -> a |  | b             count 4
//   "\"a b\"c d"     -> a b | d              count 3
//   "\"\" x"         ->  | x                 count 3
//   "\"a b"          -> a b                  count 2
//   "a\tb"           -> a<TAB>b              count 2
void SplitCommandLine(char* tail, ArgumentVector& arguments);

// The same rules for a tail of any character type (the Windows entry also
// splits the wide command line): fills slots 1 to count-1 and a null slot
// after them, and returns the count.
template <typename Char>
int32_t SplitCommandLineInto(Char* tail, Char* (&slots)[kMaxArguments + 2]) {
  using Traits = std::char_traits<Char>;
  for (Char*& slot : slots) slot = nullptr;
  if (tail == nullptr || *tail == Char{0}) return 1;
  int n = 1;
  Char* current = tail;
  while (true) {
    slots[n] = current;
    if (*current == Char{'"'}) {
      Traits::move(current, current + 1, Traits::length(current + 1) + 1);
      Char* closing = const_cast<Char*>(Traits::find(current, Traits::length(current), Char{'"'}));
      if (closing == nullptr) {
        ++n;
        break;
      }
      *closing = Char{0};
      current = closing + 1;
    }
    ++n;
    Char* blank = const_cast<Char*>(Traits::find(current, Traits::length(current), Char{' '}));
    if (blank == nullptr) break;
    *blank = Char{0};
    current = blank + 1;
    if (n > kMaxArguments) break;
  }
  slots[n] = nullptr;
  return n;
}

// The arguments as a POSIX shell split them: argv[1] up to argv[8].
ArgumentVector ArgumentsFromArgv(int argc, char** argv);

}  // namespace rabaty

#endif  // RABATY_APP_ARGUMENT_VECTOR_H_
