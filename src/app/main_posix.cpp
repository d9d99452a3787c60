// The program's entry on POSIX systems: the shell has already split the
// arguments.
#include "app/argument_vector.h"
#include "app/run_discount_pass.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  return rabaty::RunDiscountPass(rabaty::SystemPlatform(), rabaty::ArgumentsFromArgv(argc, argv));
}
