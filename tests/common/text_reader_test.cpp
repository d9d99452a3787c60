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
// split a CR LF pair across reads at every position; the buffer size hands the
// reader as much as it asks for.
constexpr size_t kPieceSizes[] = {1, 2, 3, 7, TextReader::kBufferSize};

constexpr char kGuard = '#';
constexpr size_t kGuardSize = 16;

struct Reading {
  std::vector<std::string> lines;
  LineStatus last = LineStatus::kLine;  // the status that ended the reading
};

// Reads lines until the reader reports anything but kLine, checking that no
// read writes past `max_chars`.
Reading ReadAll(ByteSource& source, size_t max_chars) {
  auto reader = std::make_unique<TextReader>(source);
  Reading reading;
  std::vector<char> line(max_chars + kGuardSize, kGuard);
  // More reads than any input here has bytes would mean the reader is stuck.
  for (int reads = 0; reads < 1000000; ++reads) {
    size_t length = 12345;
    LineStatus status = reader->ReadLine(line.data(), max_chars, &length);
    EXPECT_EQ(std::string(line.data() + max_chars, kGuardSize), std::string(kGuardSize, kGuard))
        << "written past max_chars";
    if (status != LineStatus::kLine) {
      if (status == LineStatus::kEnd) {
        EXPECT_EQ(length, 0u);
      }
      reading.last = status;
      return reading;
    }
    EXPECT_GE(length, 1u);
    EXPECT_LE(length, max_chars);
    reading.lines.emplace_back(line.data(), length);
  }
  ADD_FAILURE() << "the reader never ended";
  return reading;
}

// The same reading with ReadEachLine, every line handed over in turn.
Reading ReadAllAtOnce(ByteSource& source, size_t max_chars) {
  auto reader = std::make_unique<TextReader>(source);
  Reading reading;
  reading.last = reader->ReadEachLine(max_chars, [&](std::string_view line) {
    EXPECT_GE(line.size(), 1u);
    EXPECT_LE(line.size(), max_chars);
    reading.lines.emplace_back(line);
    return true;
  });
  return reading;
}

std::string Show(const std::vector<std::string>& lines) { return testing::PrintToString(lines); }

struct Row {
  std::string_view input;
  size_t max_chars;
  std::vector<std::string_view> lines;
};

void ExpectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(row.input))
                                    << " max_chars " << row.max_chars);
    std::vector<std::string> expected(row.lines.begin(), row.lines.end());
    for (size_t piece : kPieceSizes) {
      SCOPED_TRACE(testing::Message() << "piece " << piece);
      MemorySource source(row.input, piece);
      Reading reading = ReadAll(source, row.max_chars);
      EXPECT_EQ(reading.lines, expected) << Show(reading.lines);
      EXPECT_EQ(reading.last, LineStatus::kEnd);
      MemorySource again(row.input, piece);
      Reading at_once = ReadAllAtOnce(again, row.max_chars);
      EXPECT_EQ(at_once.lines, expected) << Show(at_once.lines);
      EXPECT_EQ(at_once.last, LineStatus::kEnd);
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

// Lines longer than the reader's buffer, with the line end or a lone CR
// falling on the last byte of a full buffer.
TEST(TextReader, LinesBeyondTheBuffer) {
  constexpr size_t kSize = TextReader::kBufferSize;
  std::string pattern;
  for (size_t i = 0; i < 3 * kSize; ++i) pattern += static_cast<char>('a' + i % 26);
  const std::string before_crlf = pattern.substr(0, kSize - 1);
  const std::string long_line = pattern.substr(0, 2 * kSize + 100);

  const struct {
    std::string input;
    size_t max_chars;
    std::vector<std::string> lines;
  } rows[] = {
      {before_crlf + "\r\nz\r\n", 3 * kSize, {before_crlf + "\n", "z\n"}},
      {before_crlf + "\rz\r\n", 3 * kSize, {before_crlf + "\rz\n"}},
      {before_crlf + "\r", 3 * kSize, {before_crlf + "\r"}},
      {pattern.substr(0, kSize) + "\r\n", 3 * kSize, {pattern.substr(0, kSize) + "\n"}},
      {pattern.substr(0, kSize - 2) + "\r\n\r\n",
       3 * kSize,
       {pattern.substr(0, kSize - 2) + "\n", "\n"}},
      {long_line + "\r\n", 3 * kSize, {long_line + "\n"}},
      {long_line, 3 * kSize, {long_line}},
      {long_line + "\x1A" + "tail", 3 * kSize, {long_line}},
      {before_crlf + "\r\x1A", 3 * kSize, {before_crlf + "\r"}},
      {"a\n" + before_crlf + "\r\n", 3 * kSize, {"a\n", before_crlf + "\n"}},
      {before_crlf + "\r\n", kSize - 1, {before_crlf, "\n"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << "input of " << row.input.size() << " bytes ending "
                 << testing::PrintToString(row.input.substr(row.input.size() - 8)));
    for (size_t piece : {size_t{7}, kSize - 1, kSize, kSize + 1}) {
      SCOPED_TRACE(testing::Message() << "piece " << piece);
      for (auto read_all : {ReadAll, ReadAllAtOnce}) {
        // Lines read in place are shorter than the buffer.
        if (read_all == ReadAllAtOnce && row.max_chars >= TextReader::kMaxInPlaceChars) continue;
        MemorySource source(row.input, piece);
        Reading reading = read_all(source, row.max_chars);
        ASSERT_EQ(reading.lines.size(), row.lines.size());
        for (size_t i = 0; i < row.lines.size(); ++i) {
          EXPECT_TRUE(reading.lines[i] == row.lines[i]) << "line " << i << " differs";
        }
        EXPECT_EQ(reading.last, LineStatus::kEnd);
      }
    }
  }

  // The same long line read 255 characters at a time: the pieces join up
  // again to the line.
  for (size_t piece : kPieceSizes) {
    SCOPED_TRACE(testing::Message() << "piece " << piece);
    MemorySource source(long_line + "\r\n", piece);
    Reading reading = ReadAll(source, 255);
    std::string joined;
    for (const std::string& part : reading.lines) joined += part;
    EXPECT_TRUE(joined == long_line + "\n");
    ASSERT_EQ(reading.lines.size(), (long_line.size() + 1 + 254) / 255);
    for (size_t i = 0; i + 1 < reading.lines.size(); ++i) EXPECT_EQ(reading.lines[i].size(), 255u);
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
      for (auto read_all : {ReadAll, ReadAllAtOnce}) {
        MemorySource source(row.input, piece, row.fail_after);
        Reading reading = read_all(source, row.max_chars);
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
  // Stopped at every line in turn, the reading goes on from the next line
  // with any other read.
  const std::string input = "[Poz]\r\nDanie=1\r\n\r\nlast";
  const std::vector<std::string> lines = {"[Poz]\n", "Danie=1\n", "\n", "last"};
  for (size_t piece : kPieceSizes) {
    for (size_t stop = 0; stop < lines.size(); ++stop) {
      SCOPED_TRACE(testing::Message() << "piece " << piece << ", stopped after line " << stop);
      MemorySource source(input, piece);
      auto reader = std::make_unique<TextReader>(source);
      std::vector<std::string> read;
      EXPECT_EQ(reader->ReadEachLine(255,
                                     [&](std::string_view line) {
                                       read.emplace_back(line);
                                       return read.size() <= stop;
                                     }),
                LineStatus::kLine);
      std::string_view line;
      while (reader->ReadLineInPlace(255, &line) == LineStatus::kLine) read.emplace_back(line);
      EXPECT_EQ(read, lines) << Show(read);
    }
  }
}

TEST(TextReader, StaysAtTheEnd) {
  MemorySource source("a\n", 1);
  TextReader reader(source);
  char line[8];
  size_t length = 0;
  ASSERT_EQ(reader.ReadLine(line, sizeof line, &length), LineStatus::kLine);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reader.ReadLine(line, sizeof line, &length), LineStatus::kEnd);
    EXPECT_EQ(length, 0u);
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
    std::string_view text = LineText(row.line.data(), row.line.size());
    EXPECT_EQ(text, row.text);
    EXPECT_EQ(text.data(), row.line.data());
  }
}

}  // namespace
}  // namespace rabaty
