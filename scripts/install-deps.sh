#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds, tests and demos with.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  clang-14 libclang-rt-14-dev          # second compiler and its sanitizer runtimes
  libgtest-dev libbenchmark-dev
  valgrind                             # bench/instructions.sh
  libsndfile1-dev libcairo2-dev libcli11-dev nlohmann-json3-dev libsmf-dev
  g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user   # the device build, run emulated
  lv2-dev liblilv-dev                  # the LV2 instrument
  lilv-utils sordi jalv jackd2 libfftw3-dev libebur128-dev  # its tests
  help2man                             # zelldev's manual page
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
