# SPDX-License-Identifier: Apache-2.0
# Run by CPack once it has made the package (CPACK_POST_BUILD_SCRIPTS): the members of the
# package's ar archive get the mode 0644 that dpkg-deb gives them. CPack writes the modes
# of its own temporary files there, which the umask of the build sets.
set(mode_file ${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode)
file(WRITE ${mode_file} "100644  ")
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE ${deb} size)
  set(at 8) # the first member's header, after "!<arch>\n"
  while(at LESS size)
    # Each header: name (16 bytes), time (12), owner (6), group (6), mode (8), size (10).
    file(READ ${deb} header OFFSET ${at} LIMIT 60)
    string(SUBSTRING "${header}" 40 8 mode)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT mode STREQUAL "100644  ")
      math(EXPR mode_at "${at} + 40")
      execute_process(COMMAND dd of=${deb} bs=1 seek=${mode_at} conv=notrunc status=none
                      INPUT_FILE ${mode_file} RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot set the mode of a member of ${deb}")
      endif()
    endif()
    math(EXPR at "${at} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
file(REMOVE ${mode_file})
