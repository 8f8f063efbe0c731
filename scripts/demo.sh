#!/usr/bin/env bash
# Builds everything and shows what the plug-in offers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
build/zelldev info
