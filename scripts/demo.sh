#!/usr/bin/env bash
# Installs what the demo needs (the compiler, CMake and the libraries zelldev
# and the plug-in link), builds zelldev and the plug-in alone, renders the
# demo groove to out/demo.wav and draws the display to out/display.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh demo
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target zelldev
mkdir -p out
build/zelldev render -o out/demo.wav
build/zelldev draw -o out/display.png --time 1.5
echo
echo "The demo groove: $(pwd)/out/demo.wav"
echo "The display:     $(pwd)/out/display.png"
echo "($SECONDS s)"
