#!/usr/bin/env bash
# Installs the built LV2 bundle (build/korravellin.lv2, its library
# stripped as `cmake --install` strips it) into ~/.lv2, or into the folder
# given, where LV2 hosts (jalv, Ardour, Qtractor, Carla) find it. Builds it
# first if it is missing. A system-wide install is `cmake --install`'s (see
# the README).
#
#   scripts/install-lv2.sh [FOLDER]
#
# Nothing in the bundle depends on the user's samples: the sample voices
# play whatever file the host names, so adding samples needs no reinstall.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-$HOME/.lv2}
bundle=build/korravellin.lv2

if [ ! -f "$bundle/manifest.ttl" ] || [ ! -x build/korravellin_turtle ]; then
  scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DKORRAVELLIN_LV2=ON >/dev/null
  cmake --build build --target korravellin_lv2_bundle
fi

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cmake --install build --component lv2 --prefix "$staging" >/dev/null
mkdir -p "$target"
rm -rf "$target/korravellin.lv2"
cp -r "$(find "$staging" -type d -name korravellin.lv2)" "$target/"
echo "installed $target/korravellin.lv2"
