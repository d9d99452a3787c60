// The program's entry on Windows: a GUI-subsystem program, so no console
// window opens when the point-of-sale system starts it.
#include <windows.h>

#include "app/argument_vector.h"
#include "app/run_discount_pass.h"
#include "platform/platform.h"

// The C runtime hands over the command line after the program's name and the
// blanks that follow it; the arguments are cut out of that text in place, by
// our own rules rather than the runtime's argv quoting.
int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous_instance*/, LPSTR command_tail,
                   int /*show_mode*/) {
  rabaty::ArgumentVector arguments;
  rabaty::SplitCommandLine(command_tail, arguments);
  return rabaty::RunDiscountPass(rabaty::SystemPlatform(), arguments);
}
