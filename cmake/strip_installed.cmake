# Run at install time, after every other rule: strips the ELF files this
# install wrote (CMAKE_INSTALL_MANIFEST_FILES), first copying their debug
# information to lib/debug/.build-id/XX/REST.debug when asked. A file
# without a symbol table (stripped before) is left alone.

if(NOT KORRAVELLIN_INSTALL_STRIP OR CMAKE_INSTALL_CONFIG_NAME STREQUAL "Debug")
  return()
endif()

set(korravellin_debug_files "")
foreach(korravellin_installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  # The manifest names files as they will be found once installed, without
  # the DESTDIR they are written under.
  set(korravellin_file "$ENV{DESTDIR}${korravellin_installed}")
  if(IS_SYMLINK "${korravellin_file}" OR NOT EXISTS "${korravellin_file}")
    continue()
  endif()
  file(READ "${korravellin_file}" korravellin_magic LIMIT 4 HEX)
  if(NOT korravellin_magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND ${KORRAVELLIN_READELF} -S -n -W "${korravellin_file}"
    OUTPUT_VARIABLE korravellin_elf RESULT_VARIABLE korravellin_status)
  if(NOT korravellin_status EQUAL 0)
    message(FATAL_ERROR "cannot read ${korravellin_file}")
  endif()
  if(NOT korravellin_elf MATCHES "\\.symtab")
    continue()
  endif()
  if(KORRAVELLIN_INSTALL_DEBUG_FILES)
    if(NOT korravellin_elf MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
      message(FATAL_ERROR "${korravellin_file} has no build ID to file its debug information by")
    endif()
    set(korravellin_debug_installed
      "${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
    set(korravellin_debug "$ENV{DESTDIR}${korravellin_debug_installed}")
    get_filename_component(korravellin_debug_dir "${korravellin_debug}" DIRECTORY)
    file(MAKE_DIRECTORY "${korravellin_debug_dir}")
    message(STATUS "Debug information: ${korravellin_debug}")
    execute_process(COMMAND ${KORRAVELLIN_OBJCOPY} --only-keep-debug --compress-debug-sections
        "${korravellin_file}" "${korravellin_debug}"
      RESULT_VARIABLE korravellin_status)
    if(NOT korravellin_status EQUAL 0)
      message(FATAL_ERROR "cannot copy the debug information of ${korravellin_file}")
    endif()
    file(CHMOD "${korravellin_debug}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND korravellin_debug_files "${korravellin_debug_installed}")
  endif()
  # As Debian strips: symbols not needed to link or load, and the compiler's
  # comment. The dynamic symbols (lv2_descriptor, zell_plugin_entry) stay.
  message(STATUS "Stripping: ${korravellin_file}")
  execute_process(COMMAND ${KORRAVELLIN_STRIP} --strip-unneeded --remove-section=.comment
      "${korravellin_file}"
    RESULT_VARIABLE korravellin_status)
  if(NOT korravellin_status EQUAL 0)
    message(FATAL_ERROR "cannot strip ${korravellin_file}")
  endif()
endforeach()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${korravellin_debug_files})
