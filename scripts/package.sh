#!/usr/bin/env bash
# Builds the project's Debian packages (CPack; cmake/packaging.cmake says
# what each holds) from a Release build of the packaged targets, configured
# for the prefix /usr:
#
#   scripts/package.sh          korravellin-lv2, korravellin-zell and zelldev
#                               for this machine (amd64), in build-package/packages/
#   scripts/package.sh arm64    korravellin-lv2 and korravellin-zell for 64-bit
#                               ARM, cross-built against the arm64 libraries
#                               (scripts/aarch64-sysroot.sh), in
#                               build-package-arm64/packages/
#
# Further arguments go to CMake (the test command adds -DKORRAVELLIN_WERROR=ON).
# Install one with `sudo apt-get install ./build-package/packages/FILE.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
arch=native
if [ "${1:-}" = arm64 ]; then
  arch=arm64
  shift
fi
configure=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
  -DKORRAVELLIN_TESTS=OFF -DKORRAVELLIN_BENCH=OFF -DKORRAVELLIN_LV2=ON "$@")

case $arch in
  native)
    scripts/install-deps.sh demo lv2 package
    build=build-package
    cmake -S . -B "$build" "${configure[@]}" >/dev/null
    cmake --build "$build" -j "$jobs"
    ;;
  arm64)
    scripts/install-deps.sh demo lv2 package cross
    build=build-package-arm64
    scripts/aarch64-sysroot.sh "$build"
    cmake -S . -B "$build" "${configure[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
      -DKORRAVELLIN_AARCH64_SYSROOT="$PWD/$build/sysroot" >/dev/null
    cmake --build "$build" -j "$jobs" --target korravellin korravellin_lv2_bundle
    ;;
esac

rm -rf "$build/packages"
if ! (cd "$build" && cpack -G DEB >cpack.log 2>&1); then
  cat "$build/cpack.log" >&2
  exit 1
fi
ls "$build"/packages/*.deb
