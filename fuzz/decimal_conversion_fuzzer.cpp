// ConvertDecimal against glibc's strtod, which rounds correctly and knows the
// same four forms: the same value bits and the same length consumed. The
// only differences allowed are in the not-a-number values: strtod keeps the
// characters of NAN(...) as a payload, and its "-nan" has the bits that the
// system keeps for NAN(IND).
//
// strtod is fine here: the fuzz targets are tools, not part of the program.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "common/number_conversion.h"
#include "fuzz_support.h"
#include "reference_numbers.h"

namespace rabaty::fuzz {
namespace {

constexpr uint64_t kSignBit = 0x8000000000000000u;
constexpr uint64_t kQuietNanBits = 0x7FF8000000000000u;

}  // namespace
}  // namespace rabaty::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rabaty;
  using namespace rabaty::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // strtod stops at a NUL; a NUL can continue no number, so the conversion
  // of the whole input must agree with that of the text before it.
  const std::string text(input.substr(0, input.find('\0')));
  const DecimalConversion converted = ConvertDecimal(text);
  const DecimalConversion whole = ConvertDecimal(input);
  const auto bits = std::bit_cast<uint64_t>(converted.value);
  RABATY_FUZZ_CHECK(std::bit_cast<uint64_t>(whole.value) == bits);
  RABATY_FUZZ_CHECK(whole.consumed == converted.consumed);

  char* end = nullptr;
  const double reference = std::strtod(text.c_str(), &end);
  const auto reference_consumed = static_cast<size_t>(end - text.c_str());
  RABATY_FUZZ_CHECK(converted.consumed == reference_consumed);

  size_t start = 0;
  while (start < text.size() && ReferenceIsSpace(text[start])) ++start;
  const bool negative = start < text.size() && text[start] == '-';
  if (start < text.size() && (text[start] == '+' || text[start] == '-')) ++start;
  const std::string_view number = std::string_view(text).substr(start);
  if (reference != reference) {
    // Not a number for every spelling, whatever the parentheses hold: the
    // quiet one, the indefinite one for exactly NAN(IND), and a negative one
    // for a minus sign that must not read as the indefinite one. Which sign a
    // minus gives the indefinite one is left open.
    RABATY_FUZZ_CHECK(converted.value != converted.value);
    const bool indefinite = StartsWithNoCase(number, "nan(ind)") && reference_consumed - start == 8;
    if (indefinite) {
      if (!negative) RABATY_FUZZ_CHECK(bits == kIndefiniteNanBits);
    } else if (!negative) {
      RABATY_FUZZ_CHECK(bits == kQuietNanBits);
    } else {
      RABATY_FUZZ_CHECK((bits & kSignBit) != 0 && bits != kIndefiniteNanBits);
    }
    return 0;
  }
  RABATY_FUZZ_CHECK(bits == std::bit_cast<uint64_t>(reference));
  return 0;
}
