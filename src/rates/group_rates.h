// The discount rates by group, and the definitions file that sets them.
//
// A definitions line has the form  lower[-upper],rate , for example
//   5,10       group 5 gets the rate 10
//   1-20,7.5   groups 1 to 20 get the rate 7.5
// Lines apply in file order; a later line overrides an earlier one.
#ifndef RABATY_RATES_GROUP_RATES_H_
#define RABATY_RATES_GROUP_RATES_H_

#include <cstdint>
#include <string_view>

#include "common/byte_stream.h"
#include "common/text_storage.h"

namespace rabaty {

// Groups 0 to 499 have a rate; no other group ever has one.
inline constexpr int kGroupCount = 500;
// Bounds of a definitions line are clamped to 0..kGroupBoundLimit before
// anything else. The limit names one group past the table, so a range that
// reaches it stops at the table's last group.
inline constexpr int kGroupBoundLimit = 500;
// Characters taken by one read of the definitions file; the rest of a longer
// line is read, and applied, as a line of its own.
inline constexpr size_t kDefinitionLineChars = 254;

// Zero means no discount for the group; a new table has none.
struct GroupRateTable {
  double rate[kGroupCount] = {};
};

// The rate of a group; 0 for a group number outside the table.
double GroupRate(const GroupRateTable& table, int group);

// Applies one line's text (see LineText) to the table. The steps:
//  1. No comma: the line is ignored.
//  2. The lower bound is the integer at the line's start; the upper bound is
//     the integer right after the first hyphen anywhere in the line, or the
//     lower bound when there is no hyphen.
//  3. Both bounds are clamped to 0..500; the rate is the decimal right after
//     the first comma.
//  4. A lower bound above the upper one: the line is ignored. Otherwise the
//     groups from lower to upper (at most 499) get the rate.
// Worked lines:
//   "7,12,5"  -> group 7 gets 12 (the rate stops at the second comma)
//   "text,5"  -> group 0 gets 5 (no digits convert to 0)
//   "-5,10"   -> groups 0..5 get 10 (the minus sign is the first hyphen)
//   "3,-5"    -> groups 3..5 get -5
//   "7,-5"    -> nothing (upper bound 5 is below 7)
//   "5-,10"   -> nothing (upper bound 0)
//   "490-999,1" -> groups 490..499 get 1
void ApplyDefinitionLine(std::string_view line, GroupRateTable& table);

// What one line's text does, worked out by the steps above without touching a
// table; ApplyDefinitionLine applies exactly this. Positions are offsets in
// the text, npos when the character is missing.
//   "5,12,5"    -> comma 1, groups 5..5, rate 12, rate_end 4 (the second comma)
//   "495-600,5" -> bounds 495 and 600, groups 495..499
//   "30-10,5"   -> applies false (lower above upper), no group
//   "600,5"     -> applies true, but first_group 500 > last_group 499: no group
struct DefinitionLine {
  size_t comma = std::string_view::npos;
  size_t hyphen = std::string_view::npos;
  int32_t lower_bound = 0;    // as converted, before the clamping
  int32_t upper_bound = 0;    // as converted, before the clamping
  size_t lower_consumed = 0;  // characters the lower bound's conversion took
  double rate = 0.0;
  size_t rate_end = 0;   // where the rate's conversion stopped
  bool applies = false;  // a comma, and the clamped bounds in order
  int first_group = 0;   // the groups that get the rate: first..last,
  int last_group = -1;   // none when first > last
  size_t upper_end = 0;  // where the upper bound's conversion stopped; 0 without a hyphen
  int lower_group = 0;   // the bounds after the clamping to 0..kGroupBoundLimit
  int upper_group = 0;
};
DefinitionLine InterpretDefinitionLine(std::string_view line);

// Sees each definitions line as LoadGroupRates reads it; for tools that show
// what a file does.
class DefinitionObserver {
 public:
  virtual ~DefinitionObserver() = default;
  // `piece` is the line or piece as read, its line end (one LF) included and
  // any NUL byte still in it; `line` is what its text does; `table` holds
  // what the lines before it set.
  virtual void OnDefinitionLine(std::string_view piece, const DefinitionLine& line,
                                const GroupRateTable& table) = 0;
};

// Reads the definitions stream to its end, applying each line (or piece of
// kDefinitionLineChars characters), and tells `observer`, when there is one,
// about each before it is applied. The reader is made in `storage`. False
// when the stream failed; the table then holds whatever the lines before the
// failure set.
bool LoadGroupRates(ByteSource& definitions, GroupRateTable& table, TextStorage& storage,
                    DefinitionObserver* observer = nullptr);

}  // namespace rabaty

#endif  // RABATY_RATES_GROUP_RATES_H_
