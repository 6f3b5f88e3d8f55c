# Run by cpack on each package it made. CPack gives the members of a .deb
# (an ar archive) the modes of the files it wrote them from, which follow
# the umask of whoever packages; here every member becomes 0644, as dpkg-deb
# writes them, so that the package does not depend on that umask.
set(mode_text ${CPACK_TOPLEVEL_DIRECTORY}/member-mode)
file(WRITE ${mode_text} "100644  ")
foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE ${package} size)
  # After the 8 bytes of the archive's magic, each member is a header of 60
  # bytes (name 16, time 12, owner 6, group 6, mode 8, size 10, magic 2)
  # and its data, padded to an even length.
  set(offset 8)
  while(offset LESS size)
    file(READ ${package} header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 58 2 magic)
    if(NOT magic STREQUAL "`\n")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    string(SUBSTRING "${header}" 48 10 length)
    string(STRIP "${length}" length)
    math(EXPR mode_offset "${offset} + 40")
    execute_process(COMMAND dd of=${package} bs=1 seek=${mode_offset} conv=notrunc status=none
                    INPUT_FILE ${mode_text} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${package}: cannot set the mode of the member at byte ${offset}")
    endif()
    math(EXPR offset "${offset} + 60 + ${length} + ${length} % 2")
  endwhile()
endforeach()
