# The warnings of every build of our own code: the program, the tests and the
# fuzz targets (fuzz/CMakeLists.txt, a project of its own, includes this too).
set(RABATY_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wdouble-promotion)

# Warnings are errors where the developers want them: the presets and CI
# turn this on. A plain configure leaves it off, so that a packager's build
# with a compiler that warns about something new still builds. Included
# before the first target, which takes the setting when it is defined.
option(RABATY_WARNINGS_AS_ERRORS "Treat compiler warnings as errors (on in the presets and CI)" OFF)
set(CMAKE_COMPILE_WARNING_AS_ERROR ${RABATY_WARNINGS_AS_ERRORS})
