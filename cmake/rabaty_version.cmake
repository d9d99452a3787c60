# The version has one source, project(VERSION) in the top CMakeLists.txt.
# From it come the generated header rabaty_version.h (version and commit),
# the Windows manifest and version resource, and the release archive's name;
# CHANGELOG.md's top entry must name the same version.

set(RABATY_COPYRIGHT "Copyright (c) 2026 rabaty developers")
set(RABATY_COMMIT "" CACHE STRING
    "Commit text for the version header instead of git describe (empty: ask git)")

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md rabaty_changelog_entry REGEX "^## " LIMIT_COUNT 1)
if(NOT rabaty_changelog_entry MATCHES "^## \\[?([0-9]+\\.[0-9]+\\.[0-9]+)\\]?")
  message(FATAL_ERROR "CHANGELOG.md: the first '## ' heading names no version: '${rabaty_changelog_entry}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG.md's top entry is ${CMAKE_MATCH_1}, project(VERSION) is ${PROJECT_VERSION}: "
                      "give the changelog an entry for ${PROJECT_VERSION}")
endif()

# Regenerated at every build (a git call, a few milliseconds); the header
# changes, and what includes it is rebuilt, only when the commit does.
add_custom_target(rabaty_version_header
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DOUTPUT=${PROJECT_BINARY_DIR}/rabaty_version.h -DVERSION=${PROJECT_VERSION}
          -DCOMMIT=${RABATY_COMMIT} -P ${PROJECT_SOURCE_DIR}/cmake/write_version_header.cmake
  BYPRODUCTS ${PROJECT_BINARY_DIR}/rabaty_version.h
  COMMENT "Version header"
  VERBATIM)
# Link this to include "rabaty_version.h"; the header is then written first.
add_library(rabaty_version INTERFACE)
target_include_directories(rabaty_version INTERFACE ${PROJECT_BINARY_DIR})
add_dependencies(rabaty_version rabaty_version_header)

# Gives the Windows program TARGET its manifest and version resource, both
# generated from src/app/windows.manifest.in and src/app/windows_version.rc.in,
# and its subsystem: GUI (no console) or CONSOLE.
#   rabaty_add_windows_resources(rabaty "Rabaty grupowe dla pliku Zamowienie.txt" GUI)
function(rabaty_add_windows_resources target description subsystem)
  if(subsystem STREQUAL "GUI")
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE TRUE)
  elseif(subsystem STREQUAL "CONSOLE")
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE FALSE)
  else()
    message(FATAL_ERROR "rabaty_add_windows_resources: subsystem is GUI or CONSOLE, not '${subsystem}'")
  endif()
  set(RABATY_RES_NAME ${target})
  # The manifest names the processor the program is built for.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(RABATY_RES_ARCHITECTURE x86)
  else()
    set(RABATY_RES_ARCHITECTURE amd64)
  endif()
  set(RABATY_RES_DESCRIPTION "${description}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  configure_file(${PROJECT_SOURCE_DIR}/src/app/windows.manifest.in ${dir}/${target}.manifest @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/src/app/windows_version.rc.in ${dir}/${target}.rc @ONLY)
  # Apart from rabaty_settings: windres knows none of the compiler's flags.
  add_library(${target}_resources OBJECT ${dir}/${target}.rc)
  target_include_directories(${target}_resources PRIVATE ${dir})
  target_link_libraries(${target}_resources PRIVATE rabaty_version)
  # windres reports no included files, so the build is told of them here.
  set_property(SOURCE ${dir}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${dir}/${target}.manifest ${PROJECT_BINARY_DIR}/rabaty_version.h)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_resources>)
endfunction()
