# CPack runs this after staging each package's files and before packing
# them: every package gets /usr/share/doc/PACKAGE/copyright (machine-readable,
# from LICENSE) and changelog.Debian.gz, as Debian policy asks.

# LICENSE: a title, the copyright line, then the licence text, which the
# copyright file holds indented by one space, blank lines as " .".
file(STRINGS "${CPACK_KORRAVELLIN_LICENSE}" license_lines)
set(COPYRIGHT "")
set(LICENSE_TEXT "")
set(in_text FALSE)
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(COPYRIGHT "${CMAKE_MATCH_1}")
    set(in_text TRUE)
  elseif(in_text AND (LICENSE_TEXT OR line))
    if(line)
      string(APPEND LICENSE_TEXT " ${line}\n")
    else()
      string(APPEND LICENSE_TEXT " .\n")
    endif()
  endif()
endforeach()
string(STRIP "${LICENSE_TEXT}" LICENSE_TEXT)
set(LICENSE_TEXT " ${LICENSE_TEXT}")
if(NOT COPYRIGHT OR NOT LICENSE_TEXT MATCHES "Permission")
  message(FATAL_ERROR "${CPACK_KORRAVELLIN_LICENSE}: no copyright line and licence text found")
endif()
set(CONTACT "${CPACK_PACKAGE_CONTACT}")

# One staging folder per package, named by its group.
file(GLOB packages LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(staging IN LISTS packages)
  if(NOT IS_DIRECTORY "${staging}")
    continue()
  endif()
  get_filename_component(package "${staging}" NAME)
  set(doc "${staging}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  configure_file("${CPACK_KORRAVELLIN_COPYRIGHT}" "${doc}/copyright" @ONLY)
  file(COPY_FILE "${CPACK_KORRAVELLIN_CHANGELOG}" "${doc}/changelog.Debian")
  execute_process(COMMAND gzip -9nf "${doc}/changelog.Debian" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot compress ${doc}/changelog.Debian")
  endif()
  file(CHMOD "${doc}/copyright" "${doc}/changelog.Debian.gz"
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
