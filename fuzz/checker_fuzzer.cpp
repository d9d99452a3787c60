// rabaty-sprawdz on arbitrary definitions files and orders, over an
// in-memory folder: every report is valid UTF-8 and opens with its verdict,
// the exit status is one of the three, and every corrected line the report
// offers for a definitions line is one the checker's own rules pass.
//
// Input: flags, split (2 bytes), then the definitions file's bytes up to the
// split and the order's after it.
// Flags: 1 an order is given; 2 --wszystkie.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check/checker.h"
#include "check/definitions_rules.h"
#include "common/windows1250.h"
#include "fuzz_support.h"
#include "support/fake_platform.h"

namespace rabaty::fuzz {
namespace {

const std::string kDefinitionsPath = "C:\\kasa\\rabaty.txt";
const std::string kOrderPath = "C:\\kasa\\Zamowienie.txt";

// The corrected lines offered for lines of the definitions file.
std::vector<std::string> DefinitionFixes(std::string_view report, bool with_order) {
  const std::string_view prefix = with_order ? "rabaty.txt: linia " : "linia ";
  constexpr std::string_view kFix = "; popraw na: ";
  std::vector<std::string> fixes;
  while (!report.empty()) {
    const size_t end = report.find('\n');
    const std::string_view line = report.substr(0, end);
    report.remove_prefix(end == std::string_view::npos ? report.size() : end + 1);
    if (!line.starts_with(prefix) || line.find(": UWAGA: ") == std::string_view::npos) continue;
    // The last marker is the diagnosis's own: one inside the quoted line is
    // followed by the quote's end.
    const size_t at = line.rfind(kFix);
    if (at == std::string_view::npos) continue;
    const std::string_view fix = line.substr(at + kFix.size());
    if (fix.find("”") == std::string_view::npos) fixes.emplace_back(fix);
  }
  return fixes;
}

}  // namespace
}  // namespace rabaty::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rabaty;
  using namespace rabaty::fuzz;
  FuzzInput input(data, size);
  const uint8_t flags = input.Byte();
  const bool with_order = (flags & 1) != 0;
  const size_t split_at = input.TwoBytes();
  const std::string_view text = input.rest();
  const size_t split = std::min(split_at, text.size());

  FakePlatform platform;
  platform.files[kDefinitionsPath] = std::string(text.substr(0, split));
  platform.files[kOrderPath] = std::string(text.substr(split));
  std::vector<const char*> arguments = {"rabaty-sprawdz", "rabaty.txt"};
  if (with_order) arguments.push_back("Zamowienie.txt");
  if ((flags & 2) != 0) arguments.push_back("--wszystkie");
  MemorySink out;
  MemorySink err;
  const int32_t status = RunChecker(platform, static_cast<int>(arguments.size()), arguments.data(),
                                    /*slash_help=*/false, out, err);
  RABATY_FUZZ_CHECK(status == kCheckerClean || status == kCheckerWarned ||
                    status == kCheckerFailed);
  RABATY_FUZZ_CHECK(IsUtf8(out.bytes()));
  RABATY_FUZZ_CHECK(IsUtf8(err.bytes()));
  if (status == kCheckerFailed) return 0;
  RABATY_FUZZ_CHECK(out.bytes().starts_with("WYNIK: "));
  for (const std::string& fix : DefinitionFixes(out.bytes(), with_order)) {
    Finding finding;
    const DefinitionRule* rule = MatchRule(FactsOfLine(fix + "\n"), &finding);
    if (rule != nullptr && finding.severity != Severity::kFine) {
      std::fprintf(stderr, "fix \"%s\" gets rule %s\n", fix.c_str(), rule->name);
    }
    RABATY_FUZZ_CHECK(rule == nullptr || finding.severity == Severity::kFine);
  }
  return 0;
}
