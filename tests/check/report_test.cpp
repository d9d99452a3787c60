#include "check/report.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/text_reader.h"
#include "common/windows1250.h"
#include "support/memory_streams.h"

namespace rabaty {
namespace {

TEST(DisplayText, ShowsEachFileAsItsWriterSawIt) {
  const struct {
    std::string_view bytes;
    std::string_view shown;
  } cases[] = {
      {"5,10 z\xC5\x82", "5,10 zł"},  // UTF-8 stays
      {"5,10 z\xB3", "5,10 zł"},      // any other text is Windows-1250
      {"1\x96"
       "20,5",
       "1–20,5"},
      {"5\t10", "5[tabulator]10"},
      {"5\xA0,10", "5[twarda spacja],10"},
      {"5\xC2\xA0,10", "5[twarda spacja],10"},
      {"\xE2\x80\x8B"
       "5,10",
       "[spacja zerowej szerokości]5,10"},
      {"\xEF\xBB\xBF"
       "5,10",
       "[BOM]5,10"},
      {"5\x01,10\r\n", "5[znak sterujący],10"},
      // A mark of UTF-8 in front of text that is not: all of it Windows-1250.
      {"\xEF\xBB\xBF"
       "5\xB9,10",
       "ď»ż5ą,10"},
      // An overlong form and a surrogate are not UTF-8.
      {"\xC0\xAF", "ŔŻ"},
      {"\xED\xA0\x80", "í[twarda spacja]€"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bytes));
    EXPECT_EQ(DisplayText(c.bytes), c.shown);
  }
}

// Whatever the bytes, the report's text is valid UTF-8: every pair of bytes,
// alone and behind a UTF-8 mark.
TEST(DisplayText, AlwaysValidUtf8) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const char pair[] = {static_cast<char>(first), static_cast<char>(second)};
      const std::string bytes(pair, 2);
      ASSERT_TRUE(IsUtf8(DisplayText(bytes))) << first << " " << second;
      ASSERT_TRUE(IsUtf8(QuotedText("\xEF\xBB\xBF" + bytes)));
      ASSERT_TRUE(IsUtf8(QuotedText(bytes + std::string(100, 'x'), 2)));
    }
  }
}

TEST(LineCounter, PiecesOfALongLineKeepItsNumber) {
  LineCounter counter;
  const std::string long_piece(254, 'x');
  struct Step {
    std::string piece;
    int32_t line;
    int32_t piece_number;
  };
  const Step steps[] = {
      {"a\n", 1, 1}, {long_piece, 2, 1}, {long_piece, 2, 2}, {"c\n", 2, 3}, {"\n", 3, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    const LinePlace place = counter.Next(step.piece);
    EXPECT_EQ(place.line, step.line);
    EXPECT_EQ(place.piece, step.piece_number);
  }
  EXPECT_EQ(counter.NextLine(), 4);
  // A last line without a line end: reading would go on on that line.
  counter.Next("tail");
  EXPECT_EQ(counter.NextLine(), 4);
  EXPECT_EQ(PlaceText({4, 1}), "linia 4");
  EXPECT_EQ(PlaceText({4, 2}), "linia 4: część 2");
}

// Counts the writes, to see that a line never straddles two.
class CountingSink : public ByteSink {
 public:
  bool Write(const char* data, size_t size) override {
    bytes.append(data, size);
    ++writes;
    return true;
  }
  std::string bytes;
  int writes = 0;
};

TEST(ReportOutput, WritesWholeLinesOnly) {
  CountingSink sink;
  {
    ReportOutput output(sink);
    output.Line("pierwsza");
    output.Line("druga");
    EXPECT_EQ(sink.writes, 0);
    output.Flush();
    EXPECT_EQ(sink.bytes, "pierwsza\ndruga\n");
    // A line longer than the buffer goes out by itself, after what was
    // collected before it.
    output.Line("x");
    output.Line(std::string(70000, 'y'));
  }
  EXPECT_EQ(sink.bytes, "pierwsza\ndruga\nx\n" + std::string(70000, 'y') + "\n");
}

TEST(Report, CountsWarningsAndMarksThemAlone) {
  CountingSink sink;
  Report report(sink);
  report.Line("linia 1: grupa 5: rabat 10.00");
  report.Warning("linia 2", "tekst");
  report.Warning("pozycja 1", "inny");
  report.Flush();
  EXPECT_EQ(report.warnings(), 2);
  EXPECT_EQ(sink.bytes,
            "linia 1: grupa 5: rabat 10.00\nlinia 2: UWAGA: tekst\npozycja 1: UWAGA: inny\n");
}

TEST(EndOfFileByteWatch, TellsAnEarlyEndFromALastByte) {
  struct WatchCase {
    std::string bytes;
    size_t piece;
    bool ended_early;
  };
  const WatchCase cases[] = {
      {"5,10\r\n", 4096, false},
      {"5,10\r\n\x1A", 4096, false},  // an editor's end byte, the file's last
      {"5,10\r\n\x1A", 1, false},     // ... also when it comes in a read of its own
      {"5,10\x1A\r\n6,1\r\n", 4096, true},
      {"5,10\x1A\r\n6,1\r\n", 5, true},  // the rest comes only with a later read
      {"5,10\x1A\x1A", 5, true},
  };
  for (const WatchCase& row : cases) {
    SCOPED_TRACE(testing::PrintToString(row.bytes) + " in pieces of " + std::to_string(row.piece));
    MemorySource source(row.bytes, row.piece);
    EndOfFileByteWatch watch(source);
    TextReader reader(watch);
    reader.ReadEachLine(254, [](std::string_view) { return true; });
    EXPECT_EQ(watch.EndedEarly(), row.ended_early);
  }
}

}  // namespace
}  // namespace rabaty
