# Writes OUTPUT, the guide as one self-contained web page: the HTML that
# CMARK (cmark-gfm, with its table extension) makes of INPUT, inside
# TEMPLATE, which declares UTF-8 and holds the whole style.
# Usage: cmake -DCMARK=... -DINPUT=... -DTEMPLATE=... -DOUTPUT=... -P build_guide.cmake
execute_process(
  COMMAND "${CMARK}" --extension table --to html "${INPUT}"
  OUTPUT_VARIABLE body
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmark-gfm failed on ${INPUT}")
endif()
file(READ "${TEMPLATE}" page)
string(REPLACE "@GUIDE_BODY@" "${body}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
