#!/usr/bin/env bash
# Renders every factory kit (kits/*.json) on the standard groove
# (kits/groove.txt, four bars and a two-second tail) with zelldev, into
# build/kits/NAME.wav, and prints each file's peak as zelldev reports it.
# These are the examples the kits are voiced by; the LV2 presets made from
# the same files sound the same at 48 kHz.
#
#   scripts/render-kits.sh [OUTPUT_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/kits}
[ -x build/zelldev ] || { echo "build zelldev first (cmake --build build)"; exit 1; }
mkdir -p "$out"
for kit in kits/*.json; do
  name=$(basename "$kit" .json)
  build/zelldev render kits/groove.txt --bars 4 --kit "$kit" -o "$out/$name.wav"
done
