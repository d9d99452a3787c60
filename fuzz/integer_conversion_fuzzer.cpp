// ConvertInteger against saturating 64-bit accumulation, and FormatInteger
// on every value it gives: plain decimal that converts back to the same
// value over its whole length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/number_conversion.h"
#include "common/rate_format.h"
#include "fuzz_support.h"
#include "reference_numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rabaty;
  using namespace rabaty::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const IntegerConversion converted = ConvertInteger(text);
  const ReferenceInteger expected = ReferenceConvertInteger(text);
  RABATY_FUZZ_CHECK(converted.value == expected.value);
  RABATY_FUZZ_CHECK(converted.consumed == expected.consumed);

  char formatted[kIntegerTextCapacity];
  const size_t length = FormatInteger(converted.value, formatted);
  RABATY_FUZZ_CHECK(length <= kIntegerTextCapacity);
  RABATY_FUZZ_CHECK(std::string_view(formatted, length) == std::to_string(converted.value));
  const IntegerConversion back = ConvertInteger(std::string_view(formatted, length));
  RABATY_FUZZ_CHECK(back.value == converted.value && back.consumed == length);
  return 0;
}
