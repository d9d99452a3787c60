// The program's entry on POSIX systems: the shell has already split the
// arguments.
#include <new>

#include "app/argument_vector.h"
#include "app/run_discount_pass.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // The run allocates only before the work file exists, so memory that runs
  // out leaves every file as it was; the run ends there, with status 0.
  try {
    return rabaty::RunDiscountPass(rabaty::SystemPlatform(), rabaty::ArgumentsFromArgv(argc, argv));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
