# Cross-build for 64-bit Windows with MinGW-w64 (Debian packages
# g++-mingw-w64-x86-64 and binutils-mingw-w64-x86-64); Wine runs what is
# built. The win32 thread model: the program uses no threads. Linked with
# -static, the posix model would need no DLL either (winpthreads goes in
# statically; the imports stay KERNEL32, msvcrt and USER32) and would give
# GoogleTest its std::mutex without tests/windows/gtest_notification.h, for
# about 23 KB more in each stripped program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
