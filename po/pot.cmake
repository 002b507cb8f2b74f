# SPDX-License-Identifier: Apache-2.0
# Regenerates a message template from the sources (MODE=update), or fails when the
# committed one is stale (MODE=check). The creation date alone is no change: an unchanged
# template keeps its date, so regeneration is reproducible. SOURCES is a glob below
# SOURCE_DIR, KEYWORDS the xgettext options naming the marking functions, blank-separated.
#   cmake -DMODE=update|check -DSOURCE_DIR=... -DPOT=... -DOUT=... -DSOURCES=...
#         -DKEYWORDS=... -DXGETTEXT=... -P pot.cmake
foreach(var MODE SOURCE_DIR POT OUT SOURCES KEYWORDS XGETTEXT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pot.cmake: ${var} is not set")
  endif()
endforeach()

file(GLOB sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${SOURCES})
list(SORT sources)
separate_arguments(keywords UNIX_COMMAND "${KEYWORDS}")
execute_process(
  COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --keyword ${keywords}
          --add-comments=TRANSLATORS: --sort-output --add-location=file
          --package-name=tolvane --copyright-holder=The\ tolvane\ authors
          --output=${OUT} ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "xgettext failed")
endif()

# The template without its creation-date line.
function(read_without_date path var)
  set(text "")
  if(EXISTS ${path})
    file(READ ${path} text)
    string(REGEX REPLACE "\"POT-Creation-Date:[^\n]*\n" "" text "${text}")
  endif()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
read_without_date(${OUT} fresh)
read_without_date(${POT} committed)

if(fresh STREQUAL committed)
  file(REMOVE ${OUT})
  return()
endif()
if(MODE STREQUAL "update")
  file(RENAME ${OUT} ${POT})
  message(STATUS "Updated ${POT}")
elseif(MODE STREQUAL "check")
  find_program(DIFF diff)
  if(DIFF)
    execute_process(COMMAND ${DIFF} -u ${POT} ${OUT})
  endif()
  message(FATAL_ERROR "${POT} is stale: regenerate it with the pot target "
                      "(cmake --build <build dir> --target pot) and commit it")
else()
  message(FATAL_ERROR "pot.cmake: MODE must be update or check, not ${MODE}")
endif()
