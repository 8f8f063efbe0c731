# Cross build for 64-bit ARM Linux, the zell host's platform, with Debian's
# cross compiler (g++-aarch64-linux-gnu). The plug-in alone needs nothing else:
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DKORRAVELLIN_PLUGIN_ONLY=ON -DCMAKE_BUILD_TYPE=Release
#
# The full build (zelldev, tests) also needs the arm64 builds of their
# libraries, unpacked into KORRAVELLIN_AARCH64_SYSROOT (scripts/test-aarch64.sh
# prepares one), and runs its programs under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# g++ unless the compiler is named (-DCMAKE_CXX_COMPILER=clang++-14
# -DCMAKE_C_COMPILER=clang-14): clang is told the target and finds the same
# cross C library and C++ runtime.
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
endif()
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)

set(KORRAVELLIN_AARCH64_SYSROOT "" CACHE PATH
  "folder with the arm64 libraries unpacked (usr/lib/aarch64-linux-gnu, usr/include, ...)")
# try_compile projects read this file afresh and need the same answer.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORRAVELLIN_AARCH64_SYSROOT)
set(sysroot "${KORRAVELLIN_AARCH64_SYSROOT}")

# The C library and C++ runtime come with the cross compiler, everything else
# from the unpacked folder; never a library of the build machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu ${sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${sysroot}")
set(ENV{PKG_CONFIG_LIBDIR}
  "${sysroot}/usr/lib/aarch64-linux-gnu/pkgconfig:${sysroot}/usr/share/pkgconfig")

# Debian's packages still put some libraries in /lib: the linker needs both
# folders to follow one library's dependencies to the next, and so does the
# emulated program's loader.
set(library_path "${sysroot}/usr/lib/aarch64-linux-gnu:${sysroot}/lib/aarch64-linux-gnu")
if(sysroot)
  foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Wl,-rpath-link,${library_path}")
  endforeach()
endif()

# No build-tree RUNPATH into the sysroot: emulated programs find their
# libraries through the emulator's LD_LIBRARY_PATH below, and a library
# copied into an install (the LV2 bundle is installed as a folder) must not
# name the build machine's folders.
set(CMAKE_SKIP_BUILD_RPATH ON)

# Without binfmt_misc an aarch64 program runs only when handed to the
# emulator: CTest, gtest discovery and build-time tools go through this.
find_program(KORRAVELLIN_QEMU qemu-aarch64)
if(KORRAVELLIN_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORRAVELLIN_QEMU} -L /usr/aarch64-linux-gnu)
  if(sysroot)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E LD_LIBRARY_PATH=${library_path})
  endif()
endif()
