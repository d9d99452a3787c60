#include "common/text_writer.h"

#include <gtest/gtest.h>

#include <cstring>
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

TEST(TextWriter, BytesGoOutAsTheyAre) {
  // The texts spell their line ends as kLineEnd; no byte is converted or
  // added, a lone LF or CR included.
  const std::string_view texts[] = {
      "",
      "[Poz]\r\nDanie=1\r\n",
      "a\nb\r",
      "\x1A",
      "a\0b\r\n"sv,
      "\xEF\xBB\xBF\r\n",
      "B\xB3\xB9"
      "d\r\n",
  };
  for (std::string_view text : texts) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    EXPECT_TRUE(Written({text}) == text);
    EXPECT_TRUE(Written(Cut(text, 1)) == text);
  }
  EXPECT_EQ(Written({}), "");
  EXPECT_EQ(Written({"", "", ""}), "");
  EXPECT_EQ(Written({"a", "", "b"}), "ab");
}

// Room and Commit put a text where it goes: the buffer goes to the sink
// first when the room asked for is not left, only the committed bytes count,
// and after a failure there is no room at all.
TEST(TextWriter, RoomAndCommitWriteInPlace) {
  const std::string filler(kSize - 10, 'f');
  MemorySink sink;
  auto writer = std::make_unique<TextWriter>(sink);
  writer->Write(filler);
  // Ten bytes are left, seven after three are committed: asking for seven
  // needs no flush, for eight one.
  char* room = writer->Room(10);
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "abcdefghij", 10);
  writer->Commit(3);
  ASSERT_NE(writer->Room(7), nullptr);
  EXPECT_EQ(sink.bytes(), "");
  room = writer->Room(8);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(sink.bytes(), filler + "abc");
  std::memcpy(room, "xyz", 3);
  writer->Commit(3);
  writer->Write("!");
  EXPECT_TRUE(writer->Flush());
  EXPECT_EQ(sink.bytes(), filler + "abcxyz!");

  MemorySink full(kSize - 20);  // less than the filler
  auto failing = std::make_unique<TextWriter>(full);
  failing->Write(filler);
  EXPECT_NE(failing->Room(10), nullptr);
  EXPECT_EQ(failing->Room(kSize), nullptr);  // the flush it needs fails
  EXPECT_TRUE(failing->failed());
  EXPECT_EQ(failing->Room(1), nullptr);
}

TEST(TextWriter, LargeWritesSpanTheBuffer) {
  // Texts around and across the end of the buffer, where a copy has to be
  // split by a flush, both as one large write and in pieces.
  std::vector<std::string> texts;
  for (size_t before : {kSize - 3, kSize - 1, kSize, kSize + 1, 2 * kSize - 1}) {
    texts.push_back(std::string(before, 'x') + "\r\nyz\r\n");
  }
  std::string mixed;
  for (size_t i = 0; i < 3 * kSize; ++i) mixed += static_cast<char>('a' + i % 26);
  texts.push_back(mixed);
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::Message() << "text of " << text.size() << " bytes");
    for (size_t piece : {size_t{1}, size_t{7}, kSize - 1, kSize, text.size()}) {
      SCOPED_TRACE(testing::Message() << "piece " << piece);
      EXPECT_TRUE(Written(Cut(text, piece)) == text) << "bytes differ";
    }
  }
}

TEST(TextWriter, FailureIsStickyAndFlushReportsIt) {
  {
    SCOPED_TRACE("the last flush fails");
    MemorySink sink(4);
    TextWriter writer(sink);
    writer.Write("abc\r\n");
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
    writer.Write("tail\r\n");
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
    writer.Write("\r\n");
    EXPECT_FALSE(writer.Flush());
    EXPECT_FALSE(writer.Flush());
  }
  {
    SCOPED_TRACE("exactly the capacity");
    MemorySink sink(4);
    TextWriter writer(sink);
    writer.Write("ab\r\n");
    EXPECT_TRUE(writer.Flush());
    EXPECT_FALSE(writer.failed());
    EXPECT_EQ(sink.bytes(), "ab\r\n");
    writer.Write("c");
    EXPECT_FALSE(writer.Flush());
    EXPECT_EQ(sink.bytes(), "ab\r\n");
  }
}

TEST(TextWriter, FlushesCanRepeat) {
  MemorySink sink;
  TextWriter writer(sink);
  EXPECT_TRUE(writer.Flush());
  writer.Write("a\r\n");
  EXPECT_TRUE(writer.Flush());
  EXPECT_TRUE(writer.Flush());
  writer.Write("b\r\n");
  EXPECT_TRUE(writer.Flush());
  EXPECT_EQ(sink.bytes(), "a\r\nb\r\n");
}

}  // namespace
}  // namespace rabaty
