// TextReader against the one-byte-at-a-time model of the reading rules, for
// every piece size of the source, many line lengths and a failing source.
//
// Input: piece size, line length, flags, [failure offset (2 bytes)], text.
// Flags: 1 the source fails at the offset (counted from the start of the
// text); 2 the line length changes from read to read; 4 and 8 together,
// with a line length of 200 or more: the text is pushed behind nearly a
// buffer's worth of lines (less the top three bits), so that its bytes meet
// the end of the reader's buffer; 16 lines are read in place (every other
// read when the length changes); 32, with a fixed line length: the lines
// are read with ReadEachLine, which the top two bits, when not 0, stop after
// that many lines; the rest is read as above.
#include <algorithm>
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

// One read by either call, as the flags choose; the line comes in `line`.
LineStatus ReadOne(TextReader& reader, bool in_place, char* buffer, size_t max_chars,
                   std::string_view* line) {
  if (in_place) return reader.ReadLineInPlace(max_chars, line);
  size_t length = max_chars + 1;
  const LineStatus status = reader.ReadLine(buffer, max_chars, &length);
  RABATY_FUZZ_CHECK(length <= max_chars);
  *line = std::string_view(buffer, length);
  return status;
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
  if ((flags & 12) == 12 && base_max_chars >= 200) {
    // Lines of 254 characters and an LF, up to a few bytes before the end of
    // the first buffer load; only with long reads, which take them in few.
    const size_t padding = TextReader::kBufferSize - (flags >> 5);
    for (size_t i = 0; i < padding; ++i) text.push_back(i % 255 == 254 ? '\n' : 'a');
  }
  const size_t fail_after = fail_offset == kNoFailure
                                ? kNoFailure
                                : text.size() + fail_offset % (input.rest().size() + 2);
  text.append(input.rest());
  const bool failure_reachable = FailureReachable(text, fail_after);

  // Each line buffer holds exactly the room asked for, so that a byte stored
  // past it is caught.
  const size_t variations = (flags & 2) != 0 ? kVariations : 1;
  std::unique_ptr<char[]> buffers[kVariations];
  for (size_t v = 0; v < variations; ++v) {
    buffers[v] = std::make_unique<char[]>(VariedMaxChars(base_max_chars, v));
  }
  MemorySource source(text, piece, fail_after);
  auto reader = std::make_unique<TextReader>(source);
  ModelReader model(text);
  std::string expected;
  if ((flags & 32) != 0 && variations == 1) {
    const size_t max_chars = std::min(base_max_chars, TextReader::kMaxInPlaceChars - 1);
    const size_t stop_after = flags >> 6;
    size_t lines = 0;
    const LineStatus status = reader->ReadEachLine(max_chars, [&](std::string_view line) {
      RABATY_FUZZ_CHECK(model.ReadLine(max_chars, &expected));
      RABATY_FUZZ_CHECK(line == expected);
      RABATY_FUZZ_CHECK(fail_after == kNoFailure || model.looked_at() <= fail_after);
      return ++lines != stop_after;
    });
    if (status == LineStatus::kError) {
      RABATY_FUZZ_CHECK(failure_reachable);
      return 0;
    }
    if (status == LineStatus::kEnd) {
      RABATY_FUZZ_CHECK(!model.ReadLine(max_chars, &expected));
      RABATY_FUZZ_CHECK(!failure_reachable);
      return 0;
    }
    RABATY_FUZZ_CHECK(lines == stop_after);
  }
  for (size_t read = 0;; ++read) {
    const size_t variation = read % variations;
    // Varied reads mix the two calls on one reader.
    const bool in_place = (flags & 16) != 0 && variation % 2 == 0;
    size_t max_chars = VariedMaxChars(base_max_chars, variation);
    if (in_place && max_chars >= TextReader::kMaxInPlaceChars) {
      max_chars = TextReader::kMaxInPlaceChars - 1;
    }
    char* buffer = buffers[variation].get();
    std::string_view line;
    const LineStatus status = ReadOne(*reader, in_place, buffer, max_chars, &line);
    const bool model_has_line = model.ReadLine(max_chars, &expected);
    if (status == LineStatus::kLine) {
      RABATY_FUZZ_CHECK(model_has_line);
      RABATY_FUZZ_CHECK(line == expected);
      // A line the source has not delivered in full cannot be known.
      RABATY_FUZZ_CHECK(fail_after == kNoFailure || model.looked_at() <= fail_after);
      continue;
    }
    RABATY_FUZZ_CHECK(line.empty());
    if (status == LineStatus::kError) {
      RABATY_FUZZ_CHECK(failure_reachable);
      break;
    }
    RABATY_FUZZ_CHECK(!model_has_line);
    RABATY_FUZZ_CHECK(!failure_reachable);
    // The end stays the end.
    RABATY_FUZZ_CHECK(ReadOne(*reader, in_place, buffer, max_chars, &line) == LineStatus::kEnd);
    RABATY_FUZZ_CHECK(line.empty());
    break;
  }
  return 0;
}
