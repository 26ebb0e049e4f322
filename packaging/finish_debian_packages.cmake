# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS), to finish
# them as Debian's own tools would:
# - the maintainer scripts CPack wrote only to call ldconfig go: the
#   program's libraries live in a private folder the loader never searches;
#   a script that does anything else is kept;
# - ELF files lose the .comment and .note sections, as dh_strip takes them
#   out (CPack's strip keeps them); the build ID notes stay.
# A package changed is rebuilt with its md5sums made again.
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(STRIP_PROGRAM strip REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${DPKG_DEB} -R ${deb} ${tree} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot unpack ${deb}")
  endif()
  set(changed FALSE)
  foreach(script postinst postrm)
    set(file ${tree}/DEBIAN/${script})
    if(NOT EXISTS ${file})
      continue()
    endif()
    file(READ ${file} text)
    # CPack's own script: a shell line, set -e, one if on the action, ldconfig.
    if(text MATCHES "^#!/bin/sh\n\nset -e\n\nif \\[ \"\\$1\" = \"[a-z]+\" \\]; then\n\tldconfig\nfi\n$")
      file(REMOVE ${file})
      set(changed TRUE)
    endif()
  endforeach()

  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
  foreach(name IN LISTS files)
    if(name MATCHES "^DEBIAN/" OR IS_SYMLINK ${tree}/${name})
      continue()
    endif()
    file(READ ${tree}/${name} magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      continue()
    endif()
    execute_process(COMMAND ${STRIP_PROGRAM} --remove-section=.comment --remove-section=.note
                            ${tree}/${name} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot strip ${name} of ${deb}")
    endif()
    set(changed TRUE)
  endforeach()

  if(changed)
    set(md5sums "")
    file(STRINGS ${tree}/DEBIAN/md5sums lines)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[0-9a-f]+  " "" name "${line}")
      file(MD5 ${tree}/${name} sum)
      string(APPEND md5sums "${sum}  ${name}\n")
    endforeach()
    file(WRITE ${tree}/DEBIAN/md5sums "${md5sums}")
    execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz -b ${tree} ${deb}
                    RESULT_VARIABLE failed OUTPUT_QUIET)
    if(failed)
      message(FATAL_ERROR "cannot build ${deb} again")
    endif()
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
