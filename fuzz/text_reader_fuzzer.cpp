// TextReader against the one-byte-at-a-time model of the reading rules, for
// every piece size of the source, many line lengths and a failing source.
//
// Input: piece size, line length, flags, [failure offset (2 bytes)], text.
// Flags: 1 the source fails at the offset (counted from the start of the
// text); 2 the line length changes from read to read; 4 and 8 together: the
// text is pushed behind nearly a buffer's worth of lines, so that its bytes
// meet the end of the reader's buffer (rarely, since such runs are slow).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/text_reader.h"
#include "fuzz_support.h"

namespace rabaty::fuzz {
namespace {

size_t MaxChars(uint8_t choice) {
  if (choice < 128) return 1 + choice % 16u;
  // Around the 254 and 255 characters of the two files.
  if (choice < 240) return 200 + (choice - 128u);
  return TextReader::kBufferSize - 8 + (choice - 240u);
}

// The lengths asked for in turn when the flags vary them.
constexpr size_t kVariations = 4;
size_t VariedMaxChars(size_t base, size_t variation) {
  static constexpr size_t kFactors[kVariations] = {1, 0, 2, 3};
  const size_t factor = kFactors[variation];
  return factor == 0 ? 1 : base * factor;
}

}  // namespace
}  // namespace rabaty::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rabaty;
  using namespace rabaty::fuzz;
  FuzzInput input(data, size);
  const size_t piece = PieceSize(input.Byte());
  const size_t base_max_chars = MaxChars(input.Byte());
  const uint8_t flags = input.Byte();
  const size_t fail_offset = (flags & 1) != 0 ? input.TwoBytes() : kNoFailure;
  std::string text;
  if ((flags & 12) == 12) {
    // Lines of 63 characters and an LF, up to a few bytes before the end of
    // the first buffer load.
    const size_t padding = TextReader::kBufferSize - (flags >> 4);
    for (size_t i = 0; i < padding; ++i) text.push_back(i % 64 == 63 ? '\n' : 'a');
  }
  const size_t fail_after = fail_offset == kNoFailure
                                ? kNoFailure
                                : text.size() + fail_offset % (input.rest().size() + 2);
  text.append(input.rest());
  const bool failure_reachable = FailureReachable(text, fail_after);

  // Each line buffer holds exactly the room asked for, so that a byte stored
  // past it is caught.
  const size_t variations = (flags & 2) != 0 ? kVariations : 1;
  std::unique_ptr<char[]> lines[kVariations];
  for (size_t v = 0; v < variations; ++v) {
    lines[v] = std::make_unique<char[]>(VariedMaxChars(base_max_chars, v));
  }
  FuzzSource source(text, piece, fail_after);
  auto reader = std::make_unique<TextReader>(source);
  ModelReader model(text);
  std::string expected;
  for (size_t read = 0;; ++read) {
    const size_t variation = read % variations;
    const size_t max_chars = VariedMaxChars(base_max_chars, variation);
    char* line = lines[variation].get();
    size_t length = max_chars + 1;
    const LineStatus status = reader->ReadLine(line, max_chars, &length);
    const bool model_has_line = model.ReadLine(max_chars, &expected);
    RABATY_FUZZ_CHECK(length <= max_chars);
    if (status == LineStatus::kLine) {
      RABATY_FUZZ_CHECK(model_has_line);
      RABATY_FUZZ_CHECK(std::string_view(line, length) == expected);
      // A line the source has not delivered in full cannot be known.
      RABATY_FUZZ_CHECK(fail_after == kNoFailure || model.looked_at() <= fail_after);
      continue;
    }
    if (status == LineStatus::kError) {
      RABATY_FUZZ_CHECK(failure_reachable);
      break;
    }
    RABATY_FUZZ_CHECK(!model_has_line);
    RABATY_FUZZ_CHECK(!failure_reachable);
    RABATY_FUZZ_CHECK(length == 0);
    // The end stays the end.
    RABATY_FUZZ_CHECK(reader->ReadLine(line, max_chars, &length) == LineStatus::kEnd);
    RABATY_FUZZ_CHECK(length == 0);
    break;
  }
  return 0;
}
