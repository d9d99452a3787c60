#include "common/text_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/memory_streams.h"

namespace rabaty {
namespace {

using namespace std::string_view_literals;

// The piece sizes every input is delivered in: single bytes and small pieces
// split a CR LF pair across reads at every position; the largest hands the
// reader as much as it asks for.
constexpr size_t kPieceSizes[] = {1, 2, 3, 7, TextReader::kMaxBufferSize};
// Reader buffers: the smallest for the lines of the rows, and the default.
constexpr size_t kBufferSizes[] = {64, 256, 320, TextReader::kMaxBufferSize};

struct Reading {
  std::vector<std::string> lines;
  LineStatus last = LineStatus::kLine;  // the status that ended the reading
};

// Reads every line with one ReadEachLine, or, `one_by_one`, with a call for
// each line that stops after it: the reading has to go on where it stopped.
Reading ReadAll(ByteSource& source, size_t max_chars,
                size_t buffer_size = TextReader::kMaxBufferSize, bool one_by_one = false) {
  auto reader = std::make_unique<TextReader>(source, buffer_size);
  EXPECT_LT(max_chars, reader->buffer_size());
  Reading reading;
  // More calls than any input here has bytes would mean the reader is stuck.
  for (int calls = 0; calls < 1000000; ++calls) {
    reading.last = reader->ReadEachLine(max_chars, [&](std::string_view line) {
      EXPECT_GE(line.size(), 1u);
      EXPECT_LE(line.size(), max_chars);
      reading.lines.emplace_back(line);
      return !one_by_one;
    });
    if (reading.last != LineStatus::kLine) {
      // The end stays the end.
      if (reading.last == LineStatus::kEnd) {
        EXPECT_EQ(reader->ReadEachLine(max_chars, [](std::string_view) { return true; }),
                  LineStatus::kEnd);
      }
      return reading;
    }
  }
  ADD_FAILURE() << "the reader never ended";
  return reading;
}

std::string Show(const std::vector<std::string>& lines) { return testing::PrintToString(lines); }

struct Row {
  std::string_view input;
  size_t max_chars;
  std::vector<std::string_view> lines;
};

// Every row in every piece size, with every buffer that can hold its lines,
// read at once and line by line.
void ExpectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(row.input))
                                    << " max_chars " << row.max_chars);
    std::vector<std::string> expected(row.lines.begin(), row.lines.end());
    for (size_t buffer_size : kBufferSizes) {
      if (row.max_chars >= buffer_size) continue;
      for (size_t piece : kPieceSizes) {
        for (bool one_by_one : {false, true}) {
          SCOPED_TRACE(testing::Message() << "buffer " << buffer_size << ", piece " << piece
                                          << (one_by_one ? ", line by line" : ""));
          MemorySource source(row.input, piece);
          Reading reading = ReadAll(source, row.max_chars, buffer_size, one_by_one);
          EXPECT_EQ(reading.lines, expected) << Show(reading.lines);
          EXPECT_EQ(reading.last, LineStatus::kEnd);
        }
      }
    }
  }
}

TEST(TextReader, LineEnds) {
  ExpectRows({
      {"", 255, {}},
      {"a", 255, {"a"}},
      {"a\n", 255, {"a\n"}},
      {"a\nb", 255, {"a\n", "b"}},
      {"\n", 255, {"\n"}},
      {"\n\n", 255, {"\n", "\n"}},
      {"a\r\nb\r\n", 255, {"a\n", "b\n"}},
      {"\r\n\r\n", 255, {"\n", "\n"}},
      {"a\r\nb", 255, {"a\n", "b"}},
      {"Danie=1\r\nGrupa=2\r\n", 255, {"Danie=1\n", "Grupa=2\n"}},
      {"a\n\r\nb\r\n\n", 255, {"a\n", "\n", "b\n", "\n"}},
  });
}

TEST(TextReader, LoneCarriageReturnIsOrdinary) {
  ExpectRows({
      {"a\rb\n", 255, {"a\rb\n"}},
      {"a\rb", 255, {"a\rb"}},
      {"a\r", 255, {"a\r"}},
      {"\r", 255, {"\r"}},
      {"\r\r\r", 255, {"\r\r\r"}},
      {"a\r\r\n", 255, {"a\r\n"}},
      {"\r\r\n\r", 255, {"\r\n", "\r"}},
      {"\n\r", 255, {"\n", "\r"}},
      {"a\n\rb\n", 255, {"a\n", "\rb\n"}},
      {"\n\r\n", 255, {"\n", "\n"}},
      {"a\r\r", 255, {"a\r\r"}},
  });
}

TEST(TextReader, ControlZEndsTheInput) {
  ExpectRows({
      {"ab\x1A"
       "cd\n",
       255,
       {"ab"}},
      {"ab\n\x1A"
       "cd\n",
       255,
       {"ab\n"}},
      {"ab\n\x1A", 255, {"ab\n"}},
      {"\x1A", 255, {}},
      {"\x1A"
       "abc\n",
       255,
       {}},
      {"\x1A\x1A", 255, {}},
      {"ab\r\x1A\n", 255, {"ab\r"}},
      {"ab\r\n\x1A\r\n", 255, {"ab\n"}},
      {"a\x1A\n", 1, {"a"}},
      {"abc\x1A", 2, {"ab", "c"}},
      {"ab\x1A", 2, {"ab"}},
  });
}

TEST(TextReader, OtherBytesAreOrdinary) {
  ExpectRows({
      // A byte-order mark is three bytes of the first line.
      {"\xEF\xBB\xBF"
       "Danie=1\r\n",
       255,
       {"\xEF\xBB\xBF"
        "Danie=1\n"}},
      {"\xEF\xBB\xBF", 255, {"\xEF\xBB\xBF"}},
      // A NUL is read as part of its line; LineText cuts it off later.
      {"a\0b\r\nc\n"sv, 255, {"a\0b\n"sv, "c\n"}},
      {"\0\n"sv, 255, {"\0\n"sv}},
      {"\0"sv, 255, {"\0"sv}},
      {"\t\v\f \x7F\x80\xFF\n", 255, {"\t\v\f \x7F\x80\xFF\n"}},
      {"B\xB3\xB9"
       "d\r\n",
       255,
       {"B\xB3\xB9"
        "d\n"}},
  });
}

TEST(TextReader, AtMostMaxCharsPerRead) {
  ExpectRows({
      // A CR LF pair is one character, and it comes with the next read when
      // the line's text fills the limit.
      {"abc\r\n", 3, {"abc", "\n"}},
      {"abc\n", 3, {"abc", "\n"}},
      {"ab\r\n", 3, {"ab\n"}},
      {"abcdefg\n", 3, {"abc", "def", "g\n"}},
      {"abcdef", 3, {"abc", "def"}},
      {"abcdef\r\n", 3, {"abc", "def", "\n"}},
      {"ab\rc", 3, {"ab\r", "c"}},
      {"ab\r\r\n", 3, {"ab\r", "\n"}},
      {"abc\r", 3, {"abc", "\r"}},
      {"a\r\nb", 1, {"a", "\n", "b"}},
      {"\r\r\n", 1, {"\r", "\n"}},
      {"\r\n\r\n", 1, {"\n", "\n"}},
      {"a\r\r\n", 2, {"a\r", "\n"}},
      {"\r\r\r\n", 2, {"\r\r", "\n"}},
      {"ab\n", 2, {"ab", "\n"}},
      {"ab\ncd\n", 2, {"ab", "\n", "cd", "\n"}},
      // The LF of a pair taken with a full piece is used up: the lines after
      // it do not end there again.
      {"ab\r\nc\nxyz\n", 3, {"ab\n", "c\n", "xyz", "\n"}},
      {"a\r\nb\r\nc", 1, {"a", "\n", "b", "\n", "c"}},
  });
}

TEST(TextReader, LongLinesComeInPieces) {
  const std::string x255(255, 'x');
  const std::string line = x255 + x255 + "yz\r\n";
  const std::string exact = x255 + "\r\n";
  ExpectRows({
      {line, 255, {x255, x255, "yz\n"}},
      {exact, 255, {x255, "\n"}},
      {exact + "a", 255, {x255, "\n", "a"}},
      {x255 + "\r", 255, {x255, "\r"}},
  });
}

// ReadEachRawLine gives the lines of ReadEachLine with a CR LF pair left as
// two bytes, a line of at most max_chars characters (the pair counting as
// one) that way, in every piece size and buffer.
TEST(TextReader, RawLinesKeepTheirCrLf) {
  const std::string x254(254, 'x');
  const std::string x255(255, 'x');
  const struct {
    std::string input;
    size_t max_chars;
    std::vector<std::string> lines;
  } rows[] = {
      {"a\r\nb\n", 255, {"a\r\n", "b\n"}},
      {"a\r\r\n\r", 255, {"a\r\r\n", "\r"}},
      {"\r\n\r\n", 255, {"\r\n", "\r\n"}},
      // 256 bytes, 255 characters: one line, whose CR the piece rule looks at.
      {x254 + "\r\n", 255, {x254 + "\r\n"}},
      {x255 + "\r\nGrupa=5\r\n", 255, {x255, "\r\n", "Grupa=5\r\n"}},
      {x255 + "Grupa=5\r\n", 255, {x255, "Grupa=5\r\n"}},
      {"ab\r\n", 2, {"ab", "\r\n"}},
      {"a\r\nb", 1, {"a", "\r\n", "b"}},
      {"ab\r\x1A\n", 255, {"ab\r"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.input));
    for (size_t buffer_size : kBufferSizes) {
      if (row.max_chars >= buffer_size) continue;
      for (size_t piece : kPieceSizes) {
        SCOPED_TRACE(testing::Message() << "buffer " << buffer_size << ", piece " << piece);
        MemorySource source(row.input, piece);
        auto reader = std::make_unique<TextReader>(source, buffer_size);
        std::vector<std::string> lines;
        const LineStatus status =
            reader->ReadEachRawLine(row.max_chars, [&](char* text, size_t length) {
              lines.emplace_back(text, length);
              return true;
            });
        EXPECT_EQ(status, LineStatus::kEnd);
        EXPECT_EQ(lines, row.lines);
      }
    }
  }
}

// A line of an input built for the end of the buffer: its text and its line
// end ("\r\n", "\n" or none).
struct Line {
  std::string text;
  std::string_view end;
};

std::string Pattern(size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// Lines, long ones among them, whose ends and pieces fall around the end of a
// full buffer and across the refills behind it. Each line is expected back in
// pieces of max_chars, its line end counting as one character.
TEST(TextReader, TheEndOfTheBuffer) {
  for (size_t buffer_size : {size_t{256}, size_t{320}, size_t{512}}) {
    const size_t b = buffer_size;
    // Short lines up to `before` bytes before the end of the first read.
    const auto short_lines_until = [b](size_t before) {
      std::vector<Line> lines;
      size_t filled = 0;
      for (size_t i = 0; filled + 9 + before <= b; ++i, filled += 9) {
        lines.push_back({"Danie=" + std::to_string(i % 10), "\r\n"});
      }
      if (filled + before < b) lines.push_back({Pattern(b - before - filled - 1), "\n"});
      return lines;
    };
    const auto with = [](std::vector<Line> lines, const std::vector<Line>& more) {
      lines.insert(lines.end(), more.begin(), more.end());
      return lines;
    };
    const struct {
      std::vector<Line> lines;
      size_t max_chars;
      std::string_view after = "";  // bytes from a 0x1A on, which give no line
    } rows[] = {
        // The LF of a CR LF pair is the buffer's last byte, or the first of
        // the next read.
        {{{Pattern(b - 2), "\r\n"}, {"z", "\r\n"}}, b - 1},
        {{{Pattern(b - 1), "\r\n"}, {"z", "\r\n"}}, b - 1},
        {{{Pattern(b - 2), "\r\n"}, {"", "\r\n"}}, b - 1},
        {{{"a", "\n"}, {Pattern(b - 2), "\r\n"}, {"b", "\n"}}, b - 1},
        // A lone CR in the last place of a full buffer or of the input.
        {{{Pattern(b - 2) + "\rz", "\r\n"}}, b - 1},
        {{{Pattern(b - 2) + "\r", ""}}, b - 1},
        {{{Pattern(b - 1) + "\r", ""}}, b - 1},
        // Lines longer than the buffer, in pieces.
        {{{Pattern(2 * b + 100), "\r\n"}, {"z", ""}}, b - 1},
        {{{Pattern(2 * b + 100), ""}}, b - 1},
        {{{Pattern(2 * b + 100), "\r\n"}, {"z", "\n"}}, 255},
        // The end of the input, a 0x1A, behind a long line and behind a CR.
        {{{Pattern(2 * b + 100), ""}}, b - 1, "\x1Atail\r\n"},
        {{{Pattern(b - 2) + "\r", ""}}, b - 1, "\x1A\n"},
        // Short lines up to near the end, then a long line that the refill
        // moves to the front: none of the line ends found before the refill
        // may show up in it.
        {with(short_lines_until(100), {{Pattern(199), "\r\n"}, {"Grupa=5", "\r\n"}}), 255},
        {with(short_lines_until(70), {{Pattern(199), "\n"}, {"Grupa=5", "\n"}}), 255},
        {with(short_lines_until(100),
              {{Pattern(254), "\r\n"}, {Pattern(255), "\r\n"}, {"Grupa=5", ""}}),
         255},
        {with(short_lines_until(1), {{Pattern(3 * b), "\r\n"}, {"Grupa=5", "\r\n"}}), 255},
    };
    for (const auto& row : rows) {
      std::string input;
      std::vector<std::string> expected;
      for (const Line& line : row.lines) {
        input += line.text;
        input += line.end;
        const std::string read = line.text + (line.end.empty() ? "" : "\n");
        for (size_t i = 0; i < read.size(); i += row.max_chars) {
          expected.push_back(read.substr(i, row.max_chars));
        }
      }
      input += row.after;
      SCOPED_TRACE(testing::Message()
                   << "buffer " << b << ", input of " << input.size() << " bytes, "
                   << row.lines.size() << " lines, max_chars " << row.max_chars);
      for (size_t piece : {size_t{1}, size_t{7}, b - 1, b, b + 1, TextReader::kMaxBufferSize}) {
        for (bool one_by_one : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << "piece " << piece << (one_by_one ? ", line by line" : ""));
          MemorySource source(input, piece);
          Reading reading = ReadAll(source, row.max_chars, b, one_by_one);
          EXPECT_EQ(reading.lines, expected) << Show(reading.lines);
          EXPECT_EQ(reading.last, LineStatus::kEnd);
        }
      }
    }
  }
}

TEST(TextReader, ReadErrors) {
  const struct {
    std::string_view input;
    size_t fail_after;  // bytes delivered before the source fails
    size_t max_chars;
    std::vector<std::string_view> lines;  // read before the error
  } rows[] = {
      {"abc\n", 0, 255, {}},
      {"abc\n", 2, 255, {}},
      {"abc\ndef\n", 5, 255, {"abc\n"}},
      // A complete line before the failure is still a line, but the failure
      // is not the end of the input.
      {"abc\n", 4, 255, {"abc\n"}},
      {"abc\r\n", 5, 255, {"abc\n"}},
      // The failure comes while looking for the LF behind a CR.
      {"abc\r\n", 4, 255, {}},
      {"abc\r\n", 4, 3, {"abc"}},
      {"abcdef", 4, 3, {"abc"}},
      {"abc\rdef", 4, 255, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << testing::PrintToString(std::string(row.input)) << " failing after "
                 << row.fail_after << ", max_chars " << row.max_chars);
    std::vector<std::string> expected(row.lines.begin(), row.lines.end());
    for (size_t piece : kPieceSizes) {
      SCOPED_TRACE(testing::Message() << "piece " << piece);
      for (bool one_by_one : {false, true}) {
        MemorySource source(row.input, piece, row.fail_after);
        Reading reading = ReadAll(source, row.max_chars, 256, one_by_one);
        EXPECT_EQ(reading.lines, expected) << Show(reading.lines);
        EXPECT_EQ(reading.last, LineStatus::kError);
      }
    }
  }
}

TEST(TextReader, NothingIsReadBehindControlZ) {
  // The source would fail on the first byte behind the 0x1A: the reader must
  // end cleanly without asking for it.
  const struct {
    std::string_view input;
    size_t fail_after;
    std::vector<std::string_view> lines;
  } rows[] = {
      {"ab\x1A"
       "cd",
       3,
       {"ab"}},
      {"ab\n\x1A", 4, {"ab\n"}},
      {"\x1A"
       "\n",
       1,
       {}},
      {"ab\r\x1A"
       "\n",
       4,
       {"ab\r"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.input)));
    std::vector<std::string> expected(row.lines.begin(), row.lines.end());
    for (size_t piece : kPieceSizes) {
      SCOPED_TRACE(testing::Message() << "piece " << piece);
      MemorySource source(row.input, piece, row.fail_after);
      Reading reading = ReadAll(source, 255);
      EXPECT_EQ(reading.lines, expected) << Show(reading.lines);
      EXPECT_EQ(reading.last, LineStatus::kEnd);
    }
  }
}

TEST(TextReader, ReadEachLineStopsWhenAsked) {
  // Stopped after a line, the next call goes on from the next line, here two
  // characters at a time.
  const std::string input = "[Poz]\r\nDanie=1\r\n\r\nlast";
  const struct {
    size_t stop;
    std::vector<std::string> lines;
  } rows[] = {
      {1, {"[Poz]\n", "Da", "ni", "e=", "1\n", "\n", "la", "st"}},
      {2, {"[Poz]\n", "Danie=1\n", "\n", "la", "st"}},
      {3, {"[Poz]\n", "Danie=1\n", "\n", "la", "st"}},
  };
  for (size_t piece : kPieceSizes) {
    for (const auto& row : rows) {
      SCOPED_TRACE(testing::Message() << "piece " << piece << ", stopped after line " << row.stop);
      MemorySource source(input, piece);
      auto reader = std::make_unique<TextReader>(source, 64);
      std::vector<std::string> read;
      const auto take = [&](std::string_view line) {
        read.emplace_back(line);
        return read.size() != row.stop;
      };
      EXPECT_EQ(reader->ReadEachLine(63, take), LineStatus::kLine);
      EXPECT_EQ(reader->ReadEachLine(2, take), LineStatus::kEnd);
      EXPECT_EQ(read, row.lines) << Show(read);
    }
  }
}

TEST(TextReader, BufferSizeIsKeptInBounds) {
  MemorySource source("");
  const struct {
    size_t asked;
    size_t used;
  } rows[] = {
      {0, 64},
      {1, 64},
      {64, 64},
      {100, 64},
      {320, 320},
      {TextReader::kMaxBufferSize, TextReader::kMaxBufferSize},
      {TextReader::kMaxBufferSize + 64, TextReader::kMaxBufferSize},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.asked);
    EXPECT_EQ(std::make_unique<TextReader>(source, row.asked)->buffer_size(), row.used);
  }
}

TEST(LineText, EndsAtTheFirstNul) {
  const struct {
    std::string_view line;
    std::string_view text;
  } rows[] = {
      {"Grupa=5\n", "Grupa=5\n"}, {"Grupa=5\0 7\n"sv, "Grupa=5"},
      {"\0Grupa=5\n"sv, ""},      {"Grupa=5\0"sv, "Grupa=5"},
      {"a\0b\0c"sv, "a"},         {"", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.line)));
    std::string_view text = LineText(row.line);
    EXPECT_EQ(text, row.text);
    EXPECT_EQ(text.data(), row.line.data());
  }
}

}  // namespace
}  // namespace rabaty
