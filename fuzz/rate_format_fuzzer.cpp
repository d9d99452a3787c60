// FormatRate on every double bit pattern against the text taken from the
// value's full decimal expansion.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/rate_format.h"
#include "fuzz_support.h"
#include "reference_numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rabaty;
  using namespace rabaty::fuzz;
  if (size < sizeof(uint64_t)) return 0;
  uint64_t bits = 0;
  std::memcpy(&bits, data, sizeof bits);
  // Exactly the promised room, so that a byte written past it is caught.
  auto text = std::make_unique<char[]>(kRateTextCapacity);
  const size_t length = FormatRate(std::bit_cast<double>(bits), text.get());
  RABATY_FUZZ_CHECK(length <= kRateTextCapacity);
  RABATY_FUZZ_CHECK(std::string_view(text.get(), length) == ReferenceRateText(bits));
  return 0;
}
