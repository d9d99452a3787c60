// The order part of a checker report: a line for each position and what it
// gets, and the warnings about headers and keys that rabaty does not see.
#ifndef RABATY_CHECK_ORDER_REPORT_H_
#define RABATY_CHECK_ORDER_REPORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "check/report.h"
#include "order/order_rewrite.h"
#include "rates/group_rates.h"

namespace rabaty {

// What an order shows about itself beyond its lines.
struct OrderFindings {
  int32_t places_to_fix = 0;  // lines and positions with a warning
  // With no position at all, the first line that reads like a definition
  // ("1-20,7.5"): the two files are probably swapped.
  int32_t definition_line = 0;
  std::string definition_text;  // quoted
};

class OrderReport : public OrderObserver {
 public:
  OrderReport(Report& report, const GroupRateTable& table) : report_(report), table_(table) {}

  void OnOrderLine(std::string_view line) override;
  void OnPositionFinished(const OrderPosition& position, bool gets_block) override;

  int64_t positions() const { return positions_; }
  // The warning for a 0x1A that cut the order short.
  void EndedEarly();
  // Once the scan is done.
  OrderFindings findings() const;

 private:
  struct PositionState {
    int32_t header_line = 0;
    bool has_group = false;
    bool has_dish_key = false;  // Danie= or PozWDaniu=
  };

  void CheckKey(const LinePlace& place, std::string_view line);
  void Warning(std::string_view where, std::string_view text);
  std::string_view RateOf(int group);

  Report& report_;
  const GroupRateTable& table_;
  LineCounter counter_;
  bool in_position_ = false;
  bool any_header_ = false;
  PositionState current_;
  // The state of the position that a header finishes: the scan reports the
  // header line before it finishes the position before it.
  PositionState finished_;
  bool finished_pending_ = false;
  int64_t positions_ = 0;
  OrderFindings findings_;
  std::string line_;
  // The rate texts, each formatted at the group's first position, as the
  // scan's own blocks have them.
  std::unique_ptr<RateTextCache> rate_texts_ = std::make_unique<RateTextCache>();
  char rate_text_[kRateTextCapacity];
};

}  // namespace rabaty

#endif  // RABATY_CHECK_ORDER_REPORT_H_
