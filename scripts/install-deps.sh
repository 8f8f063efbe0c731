#!/usr/bin/env bash
# Installs the Debian 12 packages the project uses, by what they are for:
#
#   scripts/install-deps.sh [GROUP...]     default: all of them
#     demo      the compiler, CMake and the libraries zelldev and the plug-in link
#     lv2       the LV2 instrument's libraries
#     package   what makes and checks the Debian packages (and the manual page)
#     test      the test command's compilers, libraries and tools
#     cross     the device build and the emulator that runs it
#   scripts/install-deps.sh --libraries    prints the development packages the
#                                          build links with (demo, lv2, test),
#                                          which the aarch64 build fetches for arm64
#
# Another package manager holding the lock (unattended upgrades, another
# build) is waited for, up to ten minutes, rather than failed on.
set -euo pipefail

demo=(cmake ninja-build g++ pkg-config)
demo_libraries=(libsndfile1-dev libcairo2-dev libcli11-dev nlohmann-json3-dev libsmf-dev)
lv2_libraries=(lv2-dev liblilv-dev libxcb1-dev)  # libxcb: the instrument's window
package=(help2man dpkg-dev file lintian debootstrap)
test=(
  clang-14 libclang-rt-14-dev          # second compiler and its sanitizer runtimes
  valgrind                             # bench/instructions.sh
  lilv-utils sordi jalv jackd2         # the LV2 instrument's tests
  xvfb x11-utils imagemagick fonts-dejavu-core  # its window's: an X server, xwininfo, screenshots, its font
)
test_libraries=(libgtest-dev libbenchmark-dev libfftw3-dev libebur128-dev
  libx11-dev libxtst-dev libxres-dev libfontconfig-dev)  # the window's UI host: XTest, XRes
cross=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user)

if [ "${1:-}" = --libraries ]; then
  echo "${demo_libraries[@]}" "${lv2_libraries[@]}" "${test_libraries[@]}"
  exit 0
fi

groups=("$@")
[ $# -gt 0 ] || groups=(demo lv2 package test cross)
packages=()
for group in "${groups[@]}"; do
  case $group in
    demo) packages+=("${demo[@]}" "${demo_libraries[@]}") ;;
    lv2) packages+=("${lv2_libraries[@]}") ;;
    package) packages+=("${package[@]}") ;;
    test) packages+=("${test[@]}" "${test_libraries[@]}") ;;
    cross) packages+=("${cross[@]}") ;;
    *) echo "usage: $0 [demo|lv2|package|test|cross ...] | --libraries" >&2; exit 2 ;;
  esac
done

missing=()
for name in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$name")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
# apt waits for the dpkg lock itself; `update` takes the lists' lock, which
# it does not wait for, so it is retried while another apt holds it.
wait_seconds=600
apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=$wait_seconds)
for ((waited = 0; ; waited += 5)); do
  if errors=$("${apt[@]}" update -qq 2>&1 >/dev/null) && ! grep -q '^E:' <<<"$errors"; then break; fi
  if ! grep -q 'Could not get lock' <<<"$errors" || [ $waited -ge $wait_seconds ]; then
    echo "$errors" >&2
    exit 1
  fi
  [ $waited -gt 0 ] || echo "waiting for another package manager to finish"
  sleep 5
done
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
