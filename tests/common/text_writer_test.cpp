#include "common/text_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/memory_streams.h"

namespace rabaty {
namespace {

using namespace std::string_view_literals;

constexpr size_t kSize = TextWriter::kBufferSize;

// Everything written, through a fresh writer, in the given pieces.
std::string Written(const std::vector<std::string_view>& pieces) {
  MemorySink sink;
  auto writer = std::make_unique<TextWriter>(sink);
  for (std::string_view piece : pieces) writer->Write(piece);
  EXPECT_TRUE(writer->Flush());
  EXPECT_FALSE(writer->failed());
  return sink.bytes();
}

// The same text cut into pieces of `piece` bytes.
std::vector<std::string_view> Cut(std::string_view text, size_t piece) {
  std::vector<std::string_view> pieces;
  for (size_t i = 0; i < text.size(); i += piece) pieces.push_back(text.substr(i, piece));
  return pieces;
}

TEST(TextWriter, LineFeedBecomesCarriageReturnLineFeed) {
  const struct {
    std::string_view text;
    std::string_view bytes;
  } rows[] = {
      {"", ""},
      {"a", "a"},
      {"\n", "\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"a\nb", "a\r\nb"},
      {"[Poz]\nDanie=1\n", "[Poz]\r\nDanie=1\r\n"},
      // Nothing else is touched: a CR already in the text stays, and gets a
      // CR of its LF's own.
      {"\r", "\r"},
      {"a\r\nb", "a\r\r\nb"},
      {"\x1A", "\x1A"},
      {"a\0b\n"sv, "a\0b\r\n"sv},
      {"\xEF\xBB\xBF\n", "\xEF\xBB\xBF\r\n"},
      {"B\xB3\xB9"
       "d\n",
       "B\xB3\xB9"
       "d\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.text)));
    EXPECT_EQ(Written({row.text}), row.bytes);
    EXPECT_EQ(Written(Cut(row.text, 1)), row.bytes);
  }
}

TEST(TextWriter, NothingIsAdded) {
  EXPECT_EQ(Written({}), "");
  EXPECT_EQ(Written({"", "", ""}), "");
  EXPECT_EQ(Written({"a", "", "b"}), "ab");
}

TEST(TextWriter, LargeWritesSpanTheBuffer) {
  // Put an LF at every place around the end of the buffer, where its CR LF
  // would straddle a flush, both as one large write and in pieces.
  std::vector<std::string> texts;
  for (size_t before : {kSize - 3, kSize - 2, kSize - 1, kSize, kSize + 1, 2 * kSize - 1}) {
    texts.push_back(std::string(before, 'x') + "\nyz\n");
  }
  // Only LFs: every byte doubles, and the buffer fills after half its size.
  texts.push_back(std::string(kSize + 3, '\n'));
  std::string mixed;
  for (size_t i = 0; i < 3 * kSize; ++i) mixed += (i % 5 == 0 || i % 7 == 0) ? '\n' : 'a';
  texts.push_back(mixed);

  for (const std::string& text : texts) {
    std::string expected;
    for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    SCOPED_TRACE(testing::Message() << "text of " << text.size() << " bytes");
    for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, kSize - 1, kSize, text.size()}) {
      SCOPED_TRACE(testing::Message() << "piece " << piece);
      std::string bytes = Written(Cut(text, piece));
      EXPECT_EQ(bytes.size(), expected.size());
      EXPECT_TRUE(bytes == expected) << "bytes differ";
    }
  }
}

TEST(TextWriter, FailureIsStickyAndFlushReportsIt) {
  {
    SCOPED_TRACE("the last flush fails");
    MemorySink sink(3);
    TextWriter writer(sink);
    writer.Write("abc\n");
    EXPECT_FALSE(writer.Flush());
    EXPECT_TRUE(writer.failed());
    // A later write that would fit is not written either.
    writer.Write("a");
    EXPECT_FALSE(writer.Flush());
    EXPECT_TRUE(writer.failed());
    EXPECT_EQ(sink.bytes(), "");
  }
  {
    SCOPED_TRACE("a flush inside a large write fails");
    MemorySink sink(kSize + 10);
    TextWriter writer(sink);
    writer.Write(std::string(3 * kSize, 'x'));
    EXPECT_TRUE(writer.failed());
    writer.Write("tail\n");
    EXPECT_FALSE(writer.Flush());
    EXPECT_TRUE(writer.failed());
    // What reached the sink is a true beginning of the text, not a mix.
    EXPECT_LE(sink.bytes().size(), kSize + 10);
    EXPECT_TRUE(sink.bytes() == std::string(sink.bytes().size(), 'x'));
  }
  {
    SCOPED_TRACE("a sink that takes nothing");
    MemorySink sink(0);
    TextWriter writer(sink);
    writer.Write("\n");
    EXPECT_FALSE(writer.Flush());
    EXPECT_FALSE(writer.Flush());
  }
  {
    SCOPED_TRACE("exactly the capacity");
    MemorySink sink(4);
    TextWriter writer(sink);
    writer.Write("ab\n");
    EXPECT_TRUE(writer.Flush());
    EXPECT_FALSE(writer.failed());
    EXPECT_EQ(sink.bytes(), "ab\r\n");
    writer.Write("c");
    EXPECT_FALSE(writer.Flush());
    EXPECT_EQ(sink.bytes(), "ab\r\n");
  }
}

TEST(TextWriter, WriteAsIsCopiesBytesUnchangedAmongConvertedText) {
  // Texts written as they are, mixed with converted ones, around and across
  // the end of the buffer, where a copy has to be split by a flush.
  for (size_t before : {size_t{0}, kSize - 5, kSize - 1, kSize, kSize + 3}) {
    SCOPED_TRACE(testing::Message() << before << " bytes before");
    const std::string block = "[Poz]\r\nRabat=5.00\r\n\n";
    MemorySink sink;
    TextWriter writer(sink);
    writer.Write(std::string(before, 'x'));
    writer.WriteAsIs(block);
    writer.Write("a\n");
    writer.WriteAsIs(std::string(2 * kSize + 1, '\n'));
    EXPECT_TRUE(writer.Flush());
    const std::string expected =
        std::string(before, 'x') + block + "a\r\n" + std::string(2 * kSize + 1, '\n');
    EXPECT_TRUE(sink.bytes() == expected) << "bytes differ";
  }
  {
    SCOPED_TRACE("a flush inside fails");
    MemorySink sink(kSize + 10);
    TextWriter writer(sink);
    writer.WriteAsIs(std::string(3 * kSize, 'x'));
    EXPECT_TRUE(writer.failed());
    writer.WriteAsIs("tail");
    EXPECT_FALSE(writer.Flush());
    EXPECT_TRUE(sink.bytes() == std::string(kSize, 'x'));
  }
}

TEST(TextWriter, FlushesCanRepeat) {
  MemorySink sink;
  TextWriter writer(sink);
  EXPECT_TRUE(writer.Flush());
  writer.Write("a\n");
  EXPECT_TRUE(writer.Flush());
  EXPECT_TRUE(writer.Flush());
  writer.Write("b\n");
  EXPECT_TRUE(writer.Flush());
  EXPECT_EQ(sink.bytes(), "a\r\nb\r\n");
}

}  // namespace
}  // namespace rabaty
