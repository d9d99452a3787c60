// rabaty-sprawdz: shows, in Polish, what a definitions file and an order will
// give when rabaty runs on them, and warns about the lines that probably do
// not do what their writer meant. It never writes, deletes or renames a file.
//
// The files are read through the same calls as rabaty's own run
// (LoadGroupRates, RewriteOrder), which report each line and position to the
// checker, and what rabaty then does with the order (replace it, delete it,
// leave a finished result alone, show a message) comes from rabaty's own run
// over a look-only platform (check/preview_platform.h), so what it shows
// cannot differ from what rabaty does.
#ifndef RABATY_CHECK_CHECKER_H_
#define RABATY_CHECK_CHECKER_H_

#include <cstdint>

#include "common/byte_stream.h"
#include "platform/platform.h"

namespace rabaty {

inline constexpr int32_t kCheckerClean = 0;   // nothing to warn about
inline constexpr int32_t kCheckerWarned = 1;  // at least one UWAGA line
inline constexpr int32_t kCheckerFailed = 2;  // a file could not be read, or bad usage

// Runs the checker with argv[1] the definitions file and argv[2], when
// given, the order file. The report goes to `out` and the one-line failure
// messages and the usage after a wrong command line to `err`, both as UTF-8
// lines ending in LF. `slash_help` makes "/?" ask for the usage, as Windows
// programs do. Returns the exit status.
int32_t RunChecker(Platform& platform, int argc, const char* const* argv, bool slash_help,
                   ByteSink& out, ByteSink& err);

}  // namespace rabaty

#endif  // RABATY_CHECK_CHECKER_H_
