// TextReader against the one-byte-at-a-time model of the reading rules, for
// every piece size of the source, buffers small enough for short inputs to
// meet their end, many line lengths and a failing source.
//
// Input: piece size, line length, buffer size, flags, [failure offset (2
// bytes)], text. Flags: 1 the source fails at the offset; 2 every call of
// ReadEachLine takes one line, with a line length that changes from call to
// call; 4 every call takes one line, all with the same length; 8 the lines
// are read raw (ReadEachRawLine), each with its CR LF, if any, made one LF
// before the comparison; the rest is read by one call.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "common/text_reader.h"
#include "fuzz_support.h"

namespace rabaty::fuzz {
namespace {

size_t BufferSize(uint8_t choice) {
  static constexpr size_t kSizes[] = {64, 128, 192, 256, 320, 384, 512, TextReader::kMaxBufferSize};
  return kSizes[choice % (sizeof kSizes / sizeof kSizes[0])];
}

// A line length below the buffer's size, which ReadEachLine needs.
size_t MaxChars(uint8_t choice, size_t buffer_size) {
  size_t max_chars = 0;
  if (choice < 128) {
    max_chars = 1 + choice % 16u;
  } else if (choice < 240) {
    // Around the 254 and 255 characters of the two files.
    max_chars = 200 + (choice - 128u);
  } else {
    // Up to the longest line the buffer holds.
    max_chars = buffer_size - 16 + (choice - 240u);
  }
  return max_chars < buffer_size ? max_chars : buffer_size - 1;
}

// The lengths asked for in turn when the flags vary them.
size_t VariedMaxChars(size_t base, size_t call, size_t buffer_size) {
  static constexpr size_t kFactors[] = {1, 0, 2, 3};
  const size_t factor = kFactors[call % (sizeof kFactors / sizeof kFactors[0])];
  const size_t max_chars = factor == 0 ? 1 : base * factor;
  return max_chars < buffer_size ? max_chars : buffer_size - 1;
}

}  // namespace
}  // namespace rabaty::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rabaty;
  using namespace rabaty::fuzz;
  FuzzInput input(data, size);
  const size_t piece = PieceSize(input.Byte());
  const uint8_t max_chars_choice = input.Byte();
  const size_t buffer_size = BufferSize(input.Byte());
  const size_t base_max_chars = MaxChars(max_chars_choice, buffer_size);
  const uint8_t flags = input.Byte();
  const size_t fail_offset = (flags & 1) != 0 ? input.TwoBytes() : kNoFailure;
  const std::string text(input.rest());
  const size_t fail_after =
      fail_offset == kNoFailure ? kNoFailure : fail_offset % (text.size() + 2);
  const bool failure_reachable = FailureReachable(text, fail_after);
  const bool varied = (flags & 2) != 0;
  const bool one_by_one = varied || (flags & 4) != 0;

  MemorySource source(text, piece, fail_after);
  // The reader's storage is reused: a fresh allocation of its size for every
  // input costs the sanitizer's allocator more than a short input's reading.
  alignas(TextReader) static unsigned char storage[sizeof(TextReader)];
  struct Destroy {
    void operator()(TextReader* reader) const { reader->~TextReader(); }
  };
  std::unique_ptr<TextReader, Destroy> reader(new (storage) TextReader(source, buffer_size));
  RABATY_FUZZ_CHECK(reader->buffer_size() == buffer_size);
  ModelReader model(text);
  std::string expected;
  for (size_t call = 0;; ++call) {
    const size_t max_chars =
        varied ? VariedMaxChars(base_max_chars, call, buffer_size) : base_max_chars;
    size_t lines = 0;
    const auto take_line = [&](std::string_view line) {
      RABATY_FUZZ_CHECK(model.ReadLine(max_chars, &expected));
      RABATY_FUZZ_CHECK(line == expected);
      // A line the source has not delivered in full cannot be known.
      RABATY_FUZZ_CHECK(fail_after == kNoFailure || model.looked_at() <= fail_after);
      ++lines;
      return !one_by_one;
    };
    const auto take_raw_line = [&](char* text, size_t length) {
      const std::string_view raw(text, length);
      // Only a CR LF pair may take a line past max_chars bytes.
      RABATY_FUZZ_CHECK(length <= max_chars || (length == max_chars + 1 && raw.ends_with("\r\n")));
      std::string line(raw);
      if (line.ends_with("\r\n")) line.erase(line.size() - 2, 1);
      return take_line(line);
    };
    const LineStatus status = (flags & 8) != 0 ? reader->ReadEachRawLine(max_chars, take_raw_line)
                                               : reader->ReadEachLine(max_chars, take_line);
    if (status == LineStatus::kLine) {
      RABATY_FUZZ_CHECK(one_by_one && lines == 1);
      continue;
    }
    if (status == LineStatus::kError) {
      RABATY_FUZZ_CHECK(failure_reachable);
      break;
    }
    RABATY_FUZZ_CHECK(!model.ReadLine(max_chars, &expected));
    RABATY_FUZZ_CHECK(!failure_reachable);
    // The end stays the end.
    RABATY_FUZZ_CHECK(reader->ReadEachLine(max_chars, [](std::string_view) { return true; }) ==
                      LineStatus::kEnd);
    break;
  }
  return 0;
}
