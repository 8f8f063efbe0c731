#!/usr/bin/env bash
# Installs the built LV2 bundle (build/korravellin.lv2, its library
# stripped as `cmake --install` strips it) into ~/.lv2, or into the folder
# given, where LV2 hosts (jalv, Ardour, Qtractor, Carla) find it. Builds it
# first if it is missing. A system-wide install is `cmake --install`'s (see
# the README).
#
#   scripts/install-lv2.sh [FOLDER]
#
# The installed description lists the samples the plug-in will find: the
# bundle's own, then the user's folder ($XDG_DATA_HOME/korravellin/samples,
# ~/.local/share/korravellin/samples when unset) as it is now. Run this
# again after adding samples there, so hosts offer them as FILE choices.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-$HOME/.lv2}
bundle=build/korravellin.lv2
samples=${XDG_DATA_HOME:-$HOME/.local/share}/korravellin/samples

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
if [ -d "$samples" ]; then
  build/korravellin_turtle "$target/korravellin.lv2" "$samples"
fi
echo "installed $target/korravellin.lv2"
