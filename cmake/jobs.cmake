# How many compile and link jobs a build runs at once: RABATY_JOBS from the
# environment of the configure step when set, otherwise the processors' count
# (the rule of scripts/job-count), as a Ninja job pool, instead of ninja's
# default of the processors plus two. The presets include this file
# (CMAKE_PROJECT_INCLUDE); `cmake --build -jN` lowers it further.
include_guard(GLOBAL)
if(DEFINED ENV{RABATY_JOBS} AND NOT "$ENV{RABATY_JOBS}" STREQUAL "")
  if(NOT "$ENV{RABATY_JOBS}" MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "RABATY_JOBS must be a positive whole number, not '$ENV{RABATY_JOBS}'")
  endif()
  set(RABATY_JOBS $ENV{RABATY_JOBS})
else()
  cmake_host_system_information(RESULT RABATY_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
set_property(GLOBAL PROPERTY JOB_POOLS rabaty_jobs=${RABATY_JOBS})
set(CMAKE_JOB_POOL_COMPILE rabaty_jobs)
set(CMAKE_JOB_POOL_LINK rabaty_jobs)
message(STATUS "Build jobs at once: ${RABATY_JOBS}")
