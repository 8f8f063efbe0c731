#!/usr/bin/env bash
# Builds from nothing and runs every test four ways: the normal build (g++),
# the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer, the
# threaded tests under ThreadSanitizer (both with clang), and the whole suite
# cross-built for aarch64 (Release) under qemu-user; and builds and checks
# the Debian packages. Any report fails.
# Warnings are errors in all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
# Everything, whatever an earlier configure (the demo's) chose.
all=(-DKORRAVELLIN_WERROR=ON -DKORRAVELLIN_TESTS=ON -DKORRAVELLIN_BENCH=ON -DKORRAVELLIN_LV2=ON)
# Each part says when it starts, so a slow machine shows where the time goes.
part() { echo "=== $1 (at ${SECONDS} s)"; }

part "g++ build and tests"
cmake -S . -B build -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc "${all[@]}" >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

part "clang AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
  -DKORRAVELLIN_SANITIZE=address,undefined "${all[@]}" >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

part "clang ThreadSanitizer (threaded tests)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
  -DKORRAVELLIN_SANITIZE=thread "${all[@]}" >/dev/null
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threaded

part "Debian packages (amd64): build, lintian, contents, install on a fresh Debian 12"
scripts/package.sh -DKORRAVELLIN_WERROR=ON
tests/install/package_check.sh build-package amd64

part "aarch64 build and tests"
scripts/test-aarch64.sh
part "done"
