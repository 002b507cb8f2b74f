# SPDX-License-Identifier: Apache-2.0
# The release that the changelog's first entry names: its version, which must be the
# project's, and its date, which every dated thing of the build takes instead of the time
# it is built at (the manual page's date; the package's file times, through
# SOURCE_DATE_EPOCH), so that two builds of one commit give the same bytes.
#   TOLVANE_RELEASE_EPOCH  the date in seconds since 1970-01-01 00:00 UTC
#   TOLVANE_RELEASE_DATE   the date as the manual page writes it ("December 22, 2026")
function(tolvane_read_release)
  set(changelog ${CMAKE_SOURCE_DIR}/packaging/changelog)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
  file(STRINGS ${changelog} release_heading LIMIT_COUNT 1 REGEX "^[a-z]")
  file(STRINGS ${changelog} release_trailer LIMIT_COUNT 1 REGEX "^ -- ")
  if(NOT release_heading MATCHES "^tolvane \\(([^)]+)\\)")
    message(FATAL_ERROR "${changelog}: the first entry names no version")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${changelog}: the first entry is of ${CMAKE_MATCH_1}, the project of "
                        "${PROJECT_VERSION}")
  endif()
  # " -- NAME <ADDRESS>  Tue, 22 Dec 2026 11:10:49 +0000"
  set(two "([0-9][0-9])")
  if(NOT release_trailer MATCHES
     ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ${two}:${two}:${two} ([-+])${two}${two}$")
    message(FATAL_ERROR "${changelog}: the first entry's trailer line holds no date in the "
                        "form \"Tue, 22 Dec 2026 11:10:49 +0000\"")
  endif()
  foreach(i 1 2 3 4 5 6 7 8 9)
    set(part${i} ${CMAKE_MATCH_${i}})
  endforeach()
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(month_names January February March April May June July August September October
      November December)
  list(FIND months ${part2} month_index)
  if(month_index LESS 0)
    message(FATAL_ERROR "${changelog}: no month ${part2}")
  endif()
  # Without leading zeros, which math() would not take.
  foreach(i 1 3 4 5 6 8 9)
    string(REGEX REPLACE "^0+([0-9])" "\\1" part${i} "${part${i}}")
  endforeach()
  set(sign ${part7})
  list(GET month_names ${month_index} month_name)
  set(TOLVANE_RELEASE_DATE "${month_name} ${part1}, ${part3}" PARENT_SCOPE)

  # Days since 1970-01-01 of the proleptic Gregorian calendar, counted from a year that
  # starts in March, so that the leap day is the last of its year.
  math(EXPR month "${month_index} + 1")
  set(year ${part3})
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${part1} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR epoch "${days} * 86400 + ${part4} * 3600 + ${part5} * 60 + ${part6}
                   - (${sign}1) * (${part8} * 3600 + ${part9} * 60)")
  set(TOLVANE_RELEASE_EPOCH ${epoch} PARENT_SCOPE)
endfunction()
tolvane_read_release()
