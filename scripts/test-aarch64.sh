#!/usr/bin/env bash
# Builds everything for 64-bit ARM Linux, the zell host's platform, with
# Debian's cross compiler, the LV2 instrument included, and runs the whole
# suite under qemu-user: the libraries' binary facts, and renders compared
# with the x86-64 build's. Then packs the arm64 Debian packages from this
# build and checks them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
build=$PWD/build-aarch64
sysroot=$build/sysroot
reference=$PWD/build  # the x86-64 g++ build, whose zelldev makes the reference renders

# The arm64 libraries the build links with, unpacked beside the cross
# compiler's own C library and C++ runtime.
scripts/aarch64-sysroot.sh "$build"

if [ ! -f "$reference/CMakeCache.txt" ]; then
  cmake -S . -B "$reference" -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc \
    -DKORRAVELLIN_WERROR=ON >/dev/null
fi
cmake --build "$reference" -j "$jobs" --target zelldev >/dev/null

# Release, for the prefix /usr: what goes onto the device, and into the
# packages, is what is tested.
echo "=== aarch64 build (Release) and tests under qemu-aarch64"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DKORRAVELLIN_AARCH64_SYSROOT="$sysroot" \
  -DKORRAVELLIN_WERROR=ON -DKORRAVELLIN_TESTS=ON -DKORRAVELLIN_BENCH=ON -DKORRAVELLIN_LV2=ON \
  -DKORRAVELLIN_REFERENCE_ZELLDEV="$reference/zelldev" >/dev/null
cmake --build "$build" -j "$jobs"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
echo "=== aarch64 renders against x86-64 (allowed: 2e-6)"
grep -h "^largest difference" "$build/Testing/Temporary/LastTest.log" | sort || true

echo "=== arm64 Debian packages from this build"
rm -rf "$build/packages"
if ! (cd "$build" && cpack -G DEB >cpack.log 2>&1); then
  cat "$build/cpack.log"
  status=1
fi
tests/install/package_check.sh "$build" arm64 "$build/arm64-apt" || status=1
exit "$status"
