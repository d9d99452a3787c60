#include "rates/group_rates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "support/memory_streams.h"

namespace rabaty {
namespace {

struct RatedGroup {
  int group;
  double rate;
};

// The groups with a rate other than zero, in group order.
std::vector<RatedGroup> RatedGroups(const GroupRateTable& table) {
  std::vector<RatedGroup> rated;
  for (int group = 0; group < kGroupCount; ++group) {
    if (table.rate[group] != 0.0) rated.push_back({group, table.rate[group]});
  }
  return rated;
}

// Groups lower..upper with one rate.
std::vector<RatedGroup> Range(int lower, int upper, double rate) {
  std::vector<RatedGroup> rated;
  for (int group = lower; group <= upper; ++group) rated.push_back({group, rate});
  return rated;
}

void ExpectRatedGroups(const GroupRateTable& table, const std::vector<RatedGroup>& expected) {
  std::vector<RatedGroup> actual = RatedGroups(table);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].group, expected[i].group);
    EXPECT_EQ(actual[i].rate, expected[i].rate) << "group " << actual[i].group;
  }
}

struct LineCase {
  const char* line;
  std::vector<RatedGroup> rated;
};

TEST(ApplyDefinitionLine, LineSamples) {
  const LineCase cases[] = {
      {"5,10", {{5, 10}}},
      {"1-20,7.5", Range(1, 20, 7.5)},
      {" 3 - 4 , 2.5\n", Range(3, 4, 2.5)},
      {"7,12,5", {{7, 12}}},
      {"text,5", {{0, 5}}},
      {"-5,10", Range(0, 5, 10)},
      {"3,-5", Range(3, 5, -5)},
      {"7,-5", {}},
      {"30-10,5", {}},
      {"5,10 - uwaga", {}},
      {"5-,10", {}},
      {"5", {}},
      {"", {}},
      {"\n", {}},
      {"8,", {}},  // no rate converts to 0, which is no discount
      {"8,abc", {}},
      {"9,0x1p2", {{9, 4}}},
      {"10,1e2", {{10, 100}}},
      {"11,  2.5e+1", {{11, 25}}},
      // A minus sign in the rate is the first hyphen, and so the upper bound.
      {"9,0x1p-2", {}},
      {"1,-2.5e-1", Range(1, 2, -0.25)},
      // Clamping: a bound above 500 is 500, and the table ends at 499.
      {"490-999,1", Range(490, 499, 1)},
      {"499,3", {{499, 3}}},
      {"500,3", {}},
      {"600,3", {}},
      {"500-400,3", {}},
      {"-600--1,2", Range(0, 499, 2)},  // upper bound: 600 after the first hyphen
      {"0-99999999999,4", Range(0, 499, 4)},
      {"2147483648-2,4", {}},
  };
  for (const LineCase& row : cases) {
    SCOPED_TRACE(row.line);
    GroupRateTable table;
    ApplyDefinitionLine(row.line, table);
    ExpectRatedGroups(table, row.rated);
  }
}

TEST(ApplyDefinitionLine, InfinityAndNotANumberAreRates) {
  GroupRateTable table;
  ApplyDefinitionLine("1,inf", table);
  ApplyDefinitionLine("2,nan", table);
  EXPECT_TRUE(table.rate[1] > 1e308);
  EXPECT_TRUE(table.rate[2] != table.rate[2]);
}

TEST(GroupRate, OutsideTheTableIsNoRate) {
  GroupRateTable table;
  for (double& rate : table.rate) rate = 1.0;
  EXPECT_EQ(GroupRate(table, 0), 1.0);
  EXPECT_EQ(GroupRate(table, 499), 1.0);
  EXPECT_EQ(GroupRate(table, 500), 0.0);
  EXPECT_EQ(GroupRate(table, -1), 0.0);
  EXPECT_EQ(GroupRate(table, 2147483647), 0.0);
  EXPECT_EQ(GroupRate(table, -2147483647 - 1), 0.0);
}

TEST(LoadGroupRates, LinesApplyInFileOrder) {
  // One storage for every load, as a run hands it to each step.
  auto storage = std::make_unique<TextStorage>();
  const std::string file =
      "1-20,7.5\r\n"
      "5,0\r\n"      // clears group 5 again
      "10-12,3\r\n"  // overrides part of the first range
      "ignored line\r\n"
      "499,1.25";  // a last line without a line end
  for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{4096}}) {
    SCOPED_TRACE(piece);
    MemorySource source(file, piece);
    GroupRateTable table;
    ASSERT_TRUE(LoadGroupRates(source, table, *storage));
    std::vector<RatedGroup> expected = Range(1, 4, 7.5);
    for (RatedGroup g : Range(6, 9, 7.5)) expected.push_back(g);
    for (RatedGroup g : Range(10, 12, 3)) expected.push_back(g);
    for (RatedGroup g : Range(13, 20, 7.5)) expected.push_back(g);
    expected.push_back({499, 1.25});
    ExpectRatedGroups(table, expected);
  }
}

TEST(LoadGroupRates, LongLineIsReadInPiecesOf254) {
  // 252 blanks, then "5,": the first piece holds the blanks, "5" and ","
  // but not the rate; the rest, "7\n", is a line of its own without a comma.
  std::string file = std::string(252, ' ') + "5,7\n";
  MemorySource source(file);
  GroupRateTable table;
  auto storage = std::make_unique<TextStorage>();
  ASSERT_TRUE(LoadGroupRates(source, table, *storage));
  ExpectRatedGroups(table, {});

  // One character less and the rate is inside the first piece.
  std::string shorter = std::string(251, ' ') + "5,7\n";
  MemorySource shorter_source(shorter);
  ASSERT_TRUE(LoadGroupRates(shorter_source, table, *storage));
  ExpectRatedGroups(table, {{5, 7}});

  // The second piece of a long line is applied as a line of its own.
  std::string split = std::string(254, 'x') + "8,2\n";
  MemorySource split_source(split);
  table = GroupRateTable{};
  ASSERT_TRUE(LoadGroupRates(split_source, table, *storage));
  ExpectRatedGroups(table, {{8, 2}});
}

TEST(LoadGroupRates, TextRulesOfTheFile) {
  struct FileCase {
    std::string file;
    std::vector<RatedGroup> rated;
  };
  const FileCase cases[] = {
      {"", {}},
      {std::string("4,2\x1A"
                   "5,3\n"),
       {{4, 2}}},  // 0x1A ends the input
      {std::string("4,2\0"
                   "5\n5,3\n",
                   10),
       {{4, 2}, {5, 3}}},  // NUL ends the line's text
      {std::string("4\0,2\n", 5), {}},
      {"\xEF\xBB\xBF"
       "4,2\n",
       {{0, 2}}},                  // a byte-order mark is text: no digits
      {"4,2\r5,3\r\n", {{4, 2}}},  // a lone CR is no line end
  };
  auto storage = std::make_unique<TextStorage>();
  for (const FileCase& row : cases) {
    SCOPED_TRACE(testing::PrintToString(row.file));
    MemorySource source(row.file, 3);
    GroupRateTable table;
    ASSERT_TRUE(LoadGroupRates(source, table, *storage));
    ExpectRatedGroups(table, row.rated);
  }
}

TEST(LoadGroupRates, ReadErrorIsReported) {
  MemorySource source("1,2\n3,4\n", 4096, 4);
  GroupRateTable table;
  auto storage = std::make_unique<TextStorage>();
  EXPECT_FALSE(LoadGroupRates(source, table, *storage));
}

TEST(GroupRateTable, StartsWithoutRates) {
  // Made over bytes that are not zero, so that left-over zeros cannot pass
  // for a table that starts zeroed.
  alignas(GroupRateTable) unsigned char bytes[sizeof(GroupRateTable)];
  std::memset(bytes, 0xFF, sizeof bytes);
  const GroupRateTable* table = new (bytes) GroupRateTable;
  ExpectRatedGroups(*table, {});
}

}  // namespace
}  // namespace rabaty

namespace rabaty {
namespace {

TEST(InterpretDefinitionLine, WhatALineDoes) {
  constexpr size_t npos = std::string_view::npos;
  struct InterpretCase {
    const char* line;
    DefinitionLine expected;
  };
  // comma, hyphen, lower_bound, upper_bound, lower_consumed, rate, rate_end,
  // applies, first_group, last_group, upper_end, lower_group, upper_group
  const InterpretCase cases[] = {
      {"5,12,5", {1, npos, 5, 5, 1, 12, 4, true, 5, 5, 0, 5, 5}},
      {"1-20;7,5", {6, 1, 1, 20, 1, 5, 8, true, 1, 20, 4, 1, 20}},
      {"495-600,5", {7, 3, 495, 600, 3, 5, 9, true, 495, 499, 7, 495, 500}},
      {"600,5", {3, npos, 600, 600, 3, 5, 5, true, 500, 499, 0, 500, 500}},
      {"30-10,5", {5, 2, 30, 10, 2, 5, 7, false, 0, -1, 5, 30, 10}},
      {"-5,10", {2, 0, -5, 5, 2, 10, 5, true, 0, 5, 2, 0, 5}},
      {"# 40,10 x", {4, npos, 0, 0, 0, 10, 7, true, 0, 0, 0, 0, 0}},
      {"Napoje - 20%, od pon.", {12, 7, 0, 20, 0, 0, 13, true, 0, 20, 11, 0, 20}},
      {"5 10", {npos, npos, 0, 0, 0, 0, 0, false, 0, -1, 0, 0, 0}},
  };
  for (const InterpretCase& row : cases) {
    SCOPED_TRACE(row.line);
    const DefinitionLine line = InterpretDefinitionLine(row.line);
    EXPECT_EQ(line.comma, row.expected.comma);
    EXPECT_EQ(line.hyphen, row.expected.hyphen);
    EXPECT_EQ(line.lower_bound, row.expected.lower_bound);
    EXPECT_EQ(line.upper_bound, row.expected.upper_bound);
    EXPECT_EQ(line.lower_consumed, row.expected.lower_consumed);
    EXPECT_EQ(line.rate, row.expected.rate);
    EXPECT_EQ(line.rate_end, row.expected.rate_end);
    EXPECT_EQ(line.applies, row.expected.applies);
    EXPECT_EQ(line.first_group, row.expected.first_group);
    EXPECT_EQ(line.last_group, row.expected.last_group);
    EXPECT_EQ(line.upper_end, row.expected.upper_end);
    EXPECT_EQ(line.lower_group, row.expected.lower_group);
    EXPECT_EQ(line.upper_group, row.expected.upper_group);
  }
}

// Records what the loader reports, with the rate of group 5 before each line.
class RecordingObserver : public DefinitionObserver {
 public:
  struct Seen {
    std::string piece;
    int first_group;
    int last_group;
    double rate5_before;
  };
  std::vector<Seen> seen;

  void OnDefinitionLine(std::string_view piece, const DefinitionLine& line,
                        const GroupRateTable& table) override {
    seen.push_back({std::string(piece), line.first_group, line.last_group, table.rate[5]});
  }
};

TEST(LoadGroupRates, ObserverSeesEachPieceBeforeItApplies) {
  const std::string file = std::string("5,10\r\n") + std::string(254, 'x') + "3-6,2\n" +
                           std::string("4,1\0 9,9\n", 9) + "5,0\x1A" + "7,7\n";
  auto storage = std::make_unique<TextStorage>();
  for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{4096}}) {
    SCOPED_TRACE(piece);
    MemorySource source(file, piece);
    GroupRateTable table;
    RecordingObserver observer;
    ASSERT_TRUE(LoadGroupRates(source, table, *storage, &observer));
    ASSERT_EQ(observer.seen.size(), 5u);
    EXPECT_EQ(observer.seen[0].piece, "5,10\n");  // the CR LF as one LF
    EXPECT_EQ(observer.seen[0].rate5_before, 0);
    EXPECT_EQ(observer.seen[1].piece, std::string(254, 'x'));  // no line end: continued
    EXPECT_EQ(observer.seen[2].piece, "3-6,2\n");
    EXPECT_EQ(observer.seen[2].first_group, 3);
    EXPECT_EQ(observer.seen[2].last_group, 6);
    EXPECT_EQ(observer.seen[2].rate5_before, 10);
    EXPECT_EQ(observer.seen[3].piece, std::string("4,1\0 9,9\n", 9));  // the NUL still in it
    EXPECT_EQ(observer.seen[3].first_group, 4);
    EXPECT_EQ(observer.seen[4].piece, "5,0");  // the 0x1A ends the file
    EXPECT_EQ(observer.seen[4].rate5_before, 2);
    ExpectRatedGroups(table, {{3, 2}, {4, 1}, {6, 2}});
  }
}

}  // namespace
}  // namespace rabaty
