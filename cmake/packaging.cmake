# Debian packages from a build, with CPack's DEB generator: the same
# install rules (install.cmake) as `cmake --install`, one package per
# component, each package's files exactly what its component installs.
#
#   package            component(s)       architectures
#   korravellin-lv2    lv2                amd64, arm64 (cross build)
#   korravellin-zell   zell               amd64, arm64 (cross build)
#   zelldev            zelldev, doc       amd64
#
# Depends are what dpkg-shlibdeps derives from the binaries (a cross build
# reads the arm64 libraries' symbols files from the sysroot it links with),
# plus zelldev's on the plug-in it loads. Each package gets its Debian
# copyright file (from LICENSE) and changelog in /usr/share/doc/PACKAGE.
# scripts/package.sh configures, builds and packs; the build must be
# configured with -DCMAKE_INSTALL_PREFIX=/usr.
#
# A new component becomes part of a package by setting its GROUP below; new
# files of an existing component need nothing here.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korravellin)
set(CPACK_PACKAGE_VENDOR "The KORRAVELLIN developers")
set(CPACK_PACKAGE_CONTACT "KORRAVELLIN developers <korravellin@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE korravellin)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Installed files are stripped already (install.cmake), the way Debian strips.
set(CPACK_STRIP_FILES OFF)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENT_ZELL_GROUP korravellin-zell)
set(CPACK_COMPONENT_LV2_GROUP korravellin-lv2)
set(CPACK_COMPONENT_ZELLDEV_GROUP zelldev)
set(CPACK_COMPONENT_DOC_GROUP zelldev)
if(KORRAVELLIN_PLUGIN_ONLY)
  set(CPACK_COMPONENTS_ALL zell)
elseif(CMAKE_CROSSCOMPILING)
  # zelldev is the development host of a desktop machine.
  set(CPACK_COMPONENTS_ALL zell)
  if(KORRAVELLIN_LV2)
    list(APPEND CPACK_COMPONENTS_ALL lv2)
  endif()
else()
  set(CPACK_COMPONENTS_ALL zell zelldev doc)
  if(KORRAVELLIN_LV2)
    list(APPEND CPACK_COMPONENTS_ALL lv2)
  endif()
endif()

foreach(group korravellin-zell korravellin-lv2 zelldev)
  string(TOUPPER ${group} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${group})
endforeach()

set(CPACK_DEBIAN_KORRAVELLIN-ZELL_DESCRIPTION "KORRAVELLIN drum kit plug-in for the zell groove host
KORRAVELLIN is a twelve-voice synthesised drum kit: two kicks, two snares,
clap, tambourine, closed and open hat, metal, cymbal and two sample voices,
through a master filter, an effect slot with eight effects and saturation.

This package holds the plug-in the zell groove host loads,
${KORRAVELLIN_INSTALL_FULL_ZELLDIR}/korravellin.so. It needs only the C and C++
runtime libraries.")
set(CPACK_DEBIAN_KORRAVELLIN-LV2_DESCRIPTION "KORRAVELLIN drum kit as an LV2 instrument
KORRAVELLIN is a twelve-voice synthesised drum kit: two kicks, two snares,
clap, tambourine, closed and open hat, metal, cymbal and two sample voices,
through a master filter, an effect slot with eight effects and saturation.

This package holds the LV2 instrument (urn:korravellin:lv2:drum-kit) for
LV2 hosts such as Ardour, Carla, Qtractor and jalv: MIDI in, stereo out,
one control port per knob, and two demo samples.")
set(CPACK_DEBIAN_ZELLDEV_DESCRIPTION "development host for zell plug-ins
zelldev plays the zell groove host's part on any Linux machine: it renders
the KORRAVELLIN drum kit's demo groove, step patterns and Standard MIDI Files
to WAV, FLAC, AIFF or Ogg files, draws the plug-in's display and icon,
prints its drums, knobs and note map, and checks any zell plug-in as a
hostile host would.

This package also holds the demo samples and the project's README.")
set(CPACK_DEBIAN_KORRAVELLIN-LV2_PACKAGE_PROVIDES lv2-plugin)
# The window letters its labels in DejaVu Sans; without it fontconfig picks
# another sans font, so the font is recommended, not required.
set(CPACK_DEBIAN_KORRAVELLIN-LV2_PACKAGE_RECOMMENDS fonts-dejavu-core)
# zelldev loads the plug-in by default.
set(CPACK_DEBIAN_ZELLDEV_PACKAGE_DEPENDS
  "korravellin-zell (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
set(CPACK_DEBIAN_ZELLDEV_PACKAGE_SECTION utils)

if(CMAKE_CROSSCOMPILING)
  if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    message(FATAL_ERROR "packages are made for aarch64 cross builds only")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  # The arm64 libraries as dpkg-shlibdeps finds them, with their packages'
  # shlibs and symbols files beside them: the sysroot, and the C and C++
  # runtime packages scripts/aarch64-sysroot.sh unpacks next to it.
  get_filename_component(runtime "${KORRAVELLIN_AARCH64_SYSROOT}/../runtime" ABSOLUTE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "")
  foreach(root ${runtime} ${KORRAVELLIN_AARCH64_SYSROOT})
    list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
      ${root}/lib/aarch64-linux-gnu ${root}/usr/lib/aarch64-linux-gnu)
  endforeach()
endif()

# The Debian changelog entry of this version, dated when the build was
# configured (or SOURCE_DATE_EPOCH).
string(TIMESTAMP KORRAVELLIN_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(KORRAVELLIN_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${KORRAVELLIN_CHANGELOG} @ONLY)
set(CPACK_KORRAVELLIN_CHANGELOG ${KORRAVELLIN_CHANGELOG})
set(CPACK_KORRAVELLIN_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_KORRAVELLIN_COPYRIGHT ${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in)
set(CPACK_KORRAVELLIN_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/package_docs.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/debian/cpack_check.cmake)

include(CPack)
