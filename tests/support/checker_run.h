// The checker run over the in-memory folder of the unit tests, as its
// command line starts it: the status and both outputs.
#ifndef RABATY_TESTS_SUPPORT_CHECKER_RUN_H_
#define RABATY_TESTS_SUPPORT_CHECKER_RUN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "check/checker.h"
#include "support/fake_platform.h"
#include "support/memory_streams.h"

namespace rabaty {

struct CheckerRun {
  int32_t status;
  std::string out;
  std::string err;
};

// Runs the checker with `arguments` after the program's name.
inline CheckerRun Check(FakePlatform& platform, std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "rabaty-sprawdz");
  MemorySink out;
  MemorySink err;
  const int32_t status = RunChecker(platform, static_cast<int>(arguments.size()), arguments.data(),
                                    /*slash_help=*/false, out, err);
  return {status, out.bytes(), err.bytes()};
}

}  // namespace rabaty

#endif  // RABATY_TESTS_SUPPORT_CHECKER_RUN_H_
