# What `cmake --install` puts where, in the GNU directories (DESTDIR and
# --prefix honoured). With the prefix /usr or /usr/local, LV2 hosts find the
# instrument on their default LV2_PATH.
#
#   component  what                                  where
#   zell       the zell plug-in                      lib/<multiarch>/zell/korravellin.so
#   lv2        the LV2 bundle, as the build makes it lib/<multiarch>/lv2/korravellin.lv2/
#   zelldev    zelldev and its manual page           bin/, share/man/man1/
#              the demo samples, the factory kits    share/korravellin/samples/, kits/
#   doc        README and licence                    share/doc/korravellin/
#
# `cmake --install BUILD --component zell` installs the plug-in alone, as a
# device takes it. Installed programs and libraries are stripped unless the
# build type is Debug or KORRAVELLIN_INSTALL_STRIP is OFF; with
# KORRAVELLIN_INSTALL_DEBUG_FILES their debug information goes to
# lib/debug/.build-id/, where gdb looks it up.
#
# Adding to an install: a file the LV2 bundle needs (presets, a UI library)
# belongs in the bundle folder the build makes, which is installed whole; a
# kit file in kits/ at the top of the source, installed with the demo samples.

# Each folder may be given on the command line (-DKORRAVELLIN_INSTALL_LV2DIR=...),
# relative to the prefix; otherwise it follows CMAKE_INSTALL_LIBDIR and
# CMAKE_INSTALL_DATADIR, which change with the prefix.
macro(korravellin_install_dir name default)
  if(NOT KORRAVELLIN_INSTALL_${name})
    set(KORRAVELLIN_INSTALL_${name} ${default})
  endif()
  # What programs and the manual name: the full path under the prefix.
  GNUInstallDirs_get_absolute_install_dir(KORRAVELLIN_INSTALL_FULL_${name} KORRAVELLIN_INSTALL_${name} ${name})
endmacro()
korravellin_install_dir(ZELLDIR ${CMAKE_INSTALL_LIBDIR}/zell)
korravellin_install_dir(LV2DIR ${CMAKE_INSTALL_LIBDIR}/lv2)
korravellin_install_dir(DATADIR ${CMAKE_INSTALL_DATADIR}/korravellin)

option(KORRAVELLIN_INSTALL_STRIP "strip installed programs and libraries (not in Debug builds)" ON)
option(KORRAVELLIN_INSTALL_DEBUG_FILES "install their debug information under lib/debug/.build-id" OFF)

# ---------------------------------------------------------------- zell ----
install(TARGETS korravellin LIBRARY DESTINATION ${KORRAVELLIN_INSTALL_ZELLDIR} COMPONENT zell)

# ----------------------------------------------------------------- doc ----
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)

if(TARGET zelldev)
  # ----------------------------------------------------------- zelldev ----
  install(TARGETS zelldev RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT zelldev)
  install(FILES ${DEMO_SAMPLES} DESTINATION ${KORRAVELLIN_INSTALL_DATADIR}/samples COMPONENT zelldev)
  if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/kits)
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/kits/ DESTINATION ${KORRAVELLIN_INSTALL_DATADIR}/kits
      COMPONENT zelldev)
  endif()

  # An installed zelldev finds the installed plug-in and samples from its
  # own folder, so a DESTDIR or moved prefix keeps them together.
  file(RELATIVE_PATH plugin_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
    ${KORRAVELLIN_INSTALL_FULL_ZELLDIR}/korravellin.so)
  file(RELATIVE_PATH samples_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
    ${KORRAVELLIN_INSTALL_FULL_DATADIR}/samples)
  target_compile_definitions(zellhost PRIVATE
    KORRAVELLIN_INSTALLED_PLUGIN="${plugin_from_bin}"
    KORRAVELLIN_INSTALLED_SAMPLES="${samples_from_bin}")

  # The manual page, from zelldev's own help (a cross-built zelldev cannot
  # run here to give it).
  find_program(HELP2MAN help2man)
  if(HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
    set(manual ${CMAKE_BINARY_DIR}/man/zelldev.1.gz)
    add_custom_command(OUTPUT ${manual}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -DZELLDEV=$<TARGET_FILE:zelldev> -DHELP2MAN=${HELP2MAN}
        -DVERSION=${PROJECT_VERSION} -DTEMPLATE=${CMAKE_CURRENT_LIST_DIR}/zelldev.h2m.in
        -DOUTPUT=${manual}
        -DBUILD_PLUGIN=$<TARGET_FILE:korravellin> -DBUILD_SAMPLES=${CMAKE_BINARY_DIR}/samples
        -DINSTALLED_PLUGIN=${KORRAVELLIN_INSTALL_FULL_ZELLDIR}/korravellin.so
        -DINSTALLED_SAMPLES=${KORRAVELLIN_INSTALL_FULL_DATADIR}/samples
        -DINSTALLED_KITS=${KORRAVELLIN_INSTALL_FULL_DATADIR}/kits
        -DINSTALLED_LV2=${KORRAVELLIN_INSTALL_FULL_LV2DIR}/korravellin.lv2
        -DINSTALLED_DOC=${CMAKE_INSTALL_FULL_DOCDIR}
        -P ${CMAKE_CURRENT_LIST_DIR}/zelldev_manual.cmake
      DEPENDS zelldev ${CMAKE_CURRENT_LIST_DIR}/zelldev_manual.cmake
        ${CMAKE_CURRENT_LIST_DIR}/zelldev.h2m.in
      COMMENT "Writing zelldev's manual page")
    add_custom_target(zelldev_manual ALL DEPENDS ${manual})
    install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT zelldev)
  else()
    message(STATUS "zelldev's manual page is not made: help2man is not installed or zelldev cannot run here")
  endif()
endif()

# ----------------------------------------------------------------- lv2 ----
# The whole bundle folder the build makes: whatever it comes to hold (Turtle
# files, samples, presets, a UI library) is installed with it.
if(KORRAVELLIN_LV2)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/korravellin.lv2/
    DESTINATION ${KORRAVELLIN_INSTALL_LV2DIR}/korravellin.lv2 COMPONENT lv2 USE_SOURCE_PERMISSIONS)
endif()

# -------------------------------------------------- strip, debug files ----
# Last, for every component: every ELF file installed so far, whichever rule
# installed it.
install(CODE "
  set(KORRAVELLIN_STRIP \"${CMAKE_STRIP}\")
  set(KORRAVELLIN_OBJCOPY \"${CMAKE_OBJCOPY}\")
  set(KORRAVELLIN_READELF \"${CMAKE_READELF}\")
  set(KORRAVELLIN_INSTALL_STRIP ${KORRAVELLIN_INSTALL_STRIP})
  set(KORRAVELLIN_INSTALL_DEBUG_FILES ${KORRAVELLIN_INSTALL_DEBUG_FILES})
  include(\"${CMAKE_CURRENT_LIST_DIR}/strip_installed.cmake\")
" ALL_COMPONENTS)

# ----------------------------------------------------------- uninstall ----
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
    "-DOWN_FOLDERS=${KORRAVELLIN_INSTALL_ZELLDIR}|${KORRAVELLIN_INSTALL_LV2DIR}/korravellin.lv2|${KORRAVELLIN_INSTALL_DATADIR}|${CMAKE_INSTALL_DOCDIR}"
    -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  COMMENT "Removing what cmake --install wrote" VERBATIM)

# The checks of what this file installs, in the builds whose programs run
# here as they would installed.
if(KORRAVELLIN_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT KORRAVELLIN_SANITIZE)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/install ${CMAKE_BINARY_DIR}/tests/install)
endif()
