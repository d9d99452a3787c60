# Writes OUTPUT, the guide as one self-contained web page: the HTML that
# CMARK (cmark-gfm, with its table extension) makes of INPUT, inside
# TEMPLATE, which declares UTF-8 and holds the whole style. Two additions to
# cmark-gfm's HTML, line by line:
#  - every heading gets the id that GitHub gives it, so that the table of
#    contents' links (#jak-napisać-linię-z-rabatem) land on the same heading
#    on GitHub and in the page;
#  - every table cell gets its column's header as data-label, which the
#    style shows above the cell where a narrow screen lays a table out row by
#    row.
# Usage: cmake -DCMARK=... -DINPUT=... -DTEMPLATE=... -DOUTPUT=... -P build_guide.cmake
cmake_policy(VERSION 3.25)
execute_process(
  COMMAND "${CMARK}" --extension table --to html "${INPUT}"
  OUTPUT_VARIABLE body
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmark-gfm failed on ${INPUT}")
endif()

# CMake lists split at ";" except inside brackets and after a backslash: the
# three stand for themselves only after they are swapped for bytes that the
# page never holds, and are swapped back at the end.
string(ASCII 1 kSemicolon)
string(ASCII 2 kOpenBracket)
string(ASCII 3 kCloseBracket)
string(ASCII 4 kBackslash)
string(REPLACE ";" "${kSemicolon}" body "${body}")
string(REPLACE "[" "${kOpenBracket}" body "${body}")
string(REPLACE "]" "${kCloseBracket}" body "${body}")
string(REPLACE "\\" "${kBackslash}" body "${body}")

# The text of a piece of HTML: tags dropped, cmark-gfm's entities read (their
# semicolons swapped like every other).
function(html_text html out)
  string(REGEX REPLACE "<[^>]*>" "" text "${html}")
  string(REPLACE "&quot${kSemicolon}" "\"" text "${text}")
  string(REPLACE "&lt${kSemicolon}" "<" text "${text}")
  string(REPLACE "&gt${kSemicolon}" ">" text "${text}")
  string(REPLACE "&amp${kSemicolon}" "&" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# GitHub's id of a heading: its text in lower case, punctuation dropped
# (hyphens and underscores stay), each blank a hyphen. Polish capitals are
# lowered by hand: string(TOLOWER) knows only ASCII.
function(heading_id html out)
  html_text("${html}" text)
  string(TOLOWER "${text}" text)
  foreach(pair "Ą;ą" "Ć;ć" "Ę;ę" "Ł;ł" "Ń;ń" "Ó;ó" "Ś;ś" "Ź;ź" "Ż;ż")
    list(GET pair 0 upper)
    list(GET pair 1 lower)
    string(REPLACE "${upper}" "${lower}" text "${text}")
  endforeach()
  string(REPLACE "${kSemicolon}" "" text "${text}")
  string(REPLACE "${kOpenBracket}" "" text "${text}")
  string(REPLACE "${kCloseBracket}" "" text "${text}")
  string(REPLACE "${kBackslash}" "" text "${text}")
  string(REGEX REPLACE "[]!\"#$%&'()*+,./:<=>?@^`{|}~[]" "" text "${text}")
  foreach(mark "—" "–" "„" "”" "“" "…" "«" "»" "’" "‘" "→" "·")
    string(REPLACE "${mark}" "" text "${text}")
  endforeach()
  string(REPLACE " " "-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A text fit for an attribute value in double quotes.
function(attribute_text html out)
  html_text("${html}" text)
  string(REPLACE "&" "&amp${kSemicolon}" text "${text}")
  string(REPLACE "\"" "&quot${kSemicolon}" text "${text}")
  string(REPLACE "<" "&lt${kSemicolon}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REPLACE "\n" ";" lines "${body}")
set(page_body "")
set(ids "")
set(headers "")
set(column 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^<h([1-6])>(.*)</h[1-6]>$")
    set(level "${CMAKE_MATCH_1}")
    set(inner "${CMAKE_MATCH_2}")
    heading_id("${inner}" id)
    # A second heading of the same text gets -1, a third -2, as on GitHub.
    set(unique "${id}")
    set(n 0)
    while(unique IN_LIST ids)
      math(EXPR n "${n} + 1")
      set(unique "${id}-${n}")
    endwhile()
    list(APPEND ids "${unique}")
    set(line "<h${level} id=\"${unique}\">${inner}</h${level}>")
  elseif(line STREQUAL "<thead>")
    set(headers "")
  elseif(line MATCHES "^<th[ >]" AND line MATCHES "^<th[^>]*>(.*)</th>$")
    attribute_text("${CMAKE_MATCH_1}" label)
    list(APPEND headers "${label}")
  elseif(line STREQUAL "<tr>")
    set(column 0)
  elseif(line MATCHES "^<td([ >].*)$")
    set(rest "${CMAKE_MATCH_1}")
    list(LENGTH headers count)
    if(column LESS count)
      list(GET headers ${column} label)
      set(line "<td data-label=\"${label}\"${rest}")
    endif()
    math(EXPR column "${column} + 1")
  endif()
  string(APPEND page_body "${line}\n")
endforeach()

string(REPLACE "${kSemicolon}" ";" page_body "${page_body}")
string(REPLACE "${kOpenBracket}" "[" page_body "${page_body}")
string(REPLACE "${kCloseBracket}" "]" page_body "${page_body}")
string(REPLACE "${kBackslash}" "\\" page_body "${page_body}")

file(READ "${TEMPLATE}" page)
string(REPLACE "@GUIDE_BODY@" "${page_body}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
