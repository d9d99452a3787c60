# The warnings of every build of our own code: the program, the tests and the
# fuzz targets (fuzz/CMakeLists.txt, a project of its own, includes this too).
set(RABATY_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wdouble-promotion)
