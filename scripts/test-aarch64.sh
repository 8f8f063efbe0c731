#!/usr/bin/env bash
# Builds everything for 64-bit ARM Linux, the zell host's platform, with
# Debian's cross compiler, and runs the whole suite under qemu-user: the
# plug-in's binary facts, and renders compared with the x86-64 build's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
build=$PWD/build-aarch64
sysroot=$build/sysroot
reference=$PWD/build  # the x86-64 g++ build, whose zelldev makes the reference renders

# The arm64 libraries zelldev, the tests and the benchmarks link with. apt
# resolves and fetches them with a private state that knows only arm64, and
# they are unpacked, never installed: installing them beside the native
# packages would replace those that are not Multi-Arch "same" (libsmf-dev)
# and tie the system's C library to the arm64 one's exact version.
packages=(libsndfile1-dev libcairo2-dev libsmf-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libbenchmark-dev)
# The cross compiler brings its own C library and C++ runtime; a second copy
# would not match its loader.
from_cross_compiler=" libc6 libc6-dev libc-dev-bin linux-libc-dev libcrypt-dev libgcc-s1 libstdc++6 gcc-12-base "

prepare_sysroot() {
  if [ "$(cat "$sysroot/.packages" 2>/dev/null)" = "${packages[*]}" ]; then return; fi
  echo "=== arm64 libraries into $sysroot"
  local state=$build/arm64-apt
  rm -rf "$sysroot" "$state"  # no package of an older list or version left to unpack
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$sysroot"
  : >"$state/status"
  local apt=(apt-get -q -o "Dir::State=$state" -o "Dir::State::Lists=$state/lists"
    -o "Dir::State::status=$state/status" -o "Dir::Cache=$state/cache"
    -o APT::Architecture=arm64 -o APT::Architectures::=arm64)
  "${apt[@]}" update >/dev/null
  "${apt[@]}" install --download-only --no-install-recommends -y "${packages[@]}" >/dev/null
  local deb name
  for deb in "$state"/cache/archives/*.deb; do
    name=$(dpkg-deb -f "$deb" Package)
    [[ $from_cross_compiler == *" $name "* ]] || dpkg-deb -x "$deb" "$sysroot"
  done
  # A few development links are absolute (libz.so -> /lib/...): point them
  # into the folder, or the linker would find the build machine's library.
  local link
  find "$sysroot/usr/lib" "$sysroot/lib" -type l -lname '/*' -print0 |
    while IFS= read -r -d '' link; do ln -sfn "$sysroot$(readlink "$link")" "$link"; done
  echo "${packages[*]}" >"$sysroot/.packages"
}

prepare_sysroot

if [ ! -f "$reference/CMakeCache.txt" ]; then
  cmake -S . -B "$reference" -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc \
    -DKORRAVELLIN_WERROR=ON >/dev/null
fi
cmake --build "$reference" -j "$jobs" --target zelldev >/dev/null

# Release: what goes onto the device is what is tested. The LV2 build is for
# desktop hosts and stays out.
echo "=== aarch64 build (Release) and tests under qemu-aarch64"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DKORRAVELLIN_WERROR=ON -DKORRAVELLIN_TESTS=ON -DKORRAVELLIN_AARCH64_SYSROOT="$sysroot" \
  -DKORRAVELLIN_REFERENCE_ZELLDEV="$reference/zelldev" -DKORRAVELLIN_LV2=OFF >/dev/null
cmake --build "$build" -j "$jobs"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
echo "=== aarch64 renders against x86-64 (allowed: 2e-6)"
grep -h "^largest difference" "$build/Testing/Temporary/LastTest.log" | sort || true
exit "$status"
