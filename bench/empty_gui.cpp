// The yardstick of the Windows table: a GUI program that does nothing, linked
// statically like rabaty.exe, so that its wall time under Wine is what
// starting and ending any such program costs.
#include <windows.h>

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous_instance*/, LPSTR /*command_tail*/,
                   int /*show_mode*/) {
  return 0;
}
