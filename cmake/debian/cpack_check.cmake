# Read by cpack before it packs: Debian packages are laid out for the prefix
# /usr (the multiarch library folder and the paths zelldev's manual page
# names are chosen when the build is configured).
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_KORRAVELLIN_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "Debian packages need a build configured with -DCMAKE_INSTALL_PREFIX=/usr "
    "(this one has ${CPACK_KORRAVELLIN_PREFIX}); scripts/package.sh makes one")
endif()
# dpkg-shlibdeps reads a cross build's libraries with that architecture's
# objdump.
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(ENV{DEB_HOST_ARCH} "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
endif()
