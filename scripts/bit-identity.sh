#!/usr/bin/env bash
# Builds the plug-in and the LV2 instrument of an earlier commit and of the
# working tree, renders the same scenarios with both and compares the renders
# bit for bit: through the zell plug-in every drum, every LAMP effect, CARPET
# in both modes, WRATH, the sample voices, knobs moved between blocks, blocks
# of 1 to 64 frames; through the LV2 instrument at 48 kHz in a lilv host
# every drum, every LAMP effect, CARPET, WRATH and knobs, notes inside host
# blocks of 1 to 512 frames.
#
#   scripts/bit-identity.sh [-f "CMAKE CXX FLAGS"] REV
#
# Prints "identical" or the first frame that differs for every scenario and
# exits non-zero if any differs. -f builds both with extra compiler flags
# (for example -mfma). A commit without the LV2 instrument, or a machine
# without its libraries, compares the zell plug-in alone. Build folders:
# build-identity/ in the worktree.
set -euo pipefail
cd "$(dirname "$0")/.."

flags=""
while getopts 'f:' option; do
  case $option in
    f) flags=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { echo "usage: $0 [-f FLAGS] REV" >&2; exit 2; }
rev=$(git rev-parse --short "$1")
tag=${flags//[^a-zA-Z0-9]/}
root=build-identity
jobs=4

# plugin SOURCE_DIR BUILD_DIR [TARGETS...]: configures and builds.
build() {
  local source=$1 dir=$2
  shift 2
  mkdir -p "$dir"
  if ! { cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           -DCMAKE_CXX_FLAGS="$flags" && cmake --build "$dir" -j "$jobs" --target "$@"; } \
       >"$dir/build.log" 2>&1; then
    tail -n 30 "$dir/build.log" >&2
    echo "build of $source failed" >&2
    exit 1
  fi
}

# builds_lv2 BUILD_DIR: whether that build has the LV2 instrument.
builds_lv2() { grep -q '^KORRAVELLIN_LV2:BOOL=ON' "$1/CMakeCache.txt"; }

echo "building $rev"
mkdir -p "$root/src-$rev"
git archive "$rev" | tar -x -C "$root/src-$rev"
build "$root/src-$rev" "$root/rev-$rev$tag" korravellin
lv2=no
if [ -d "$root/src-$rev/lv2" ] && builds_lv2 "$root/rev-$rev$tag"; then
  build "$root/src-$rev" "$root/rev-$rev$tag" korravellin_lv2_bundle
  lv2=yes
fi
echo "building the working tree"
build . "$root/work$tag" korravellin korravellin_scenarios
if [ $lv2 = yes ] && builds_lv2 "$root/work$tag"; then
  build . "$root/work$tag" korravellin_lv2_scenarios korravellin_lv2_bundle
else
  lv2=no
  echo "no LV2 instrument to compare: the zell plug-in alone"
fi

renderer=$root/work$tag/bench/korravellin_scenarios
samples=$root/work$tag/samples
old=$root/renders-$rev$tag
new=$root/renders-work$tag
rm -rf "$old" "$new"
mkdir -p "$old" "$new"
"$renderer" "$root/rev-$rev$tag/korravellin.so" "$samples" "$old" >/dev/null
"$renderer" "$root/work$tag/korravellin.so" "$samples" "$new" >/dev/null

# lv2_render BUILD_DIR OUT_DIR: the LV2 scenarios through that build's
# bundle, found alone in LV2_PATH, with no user sample folder.
lv2_render() {
  local path
  path=$(realpath "$2").lv2
  rm -rf "$path"
  mkdir -p "$path/bundle" "$path/no-user-data"
  ln -s "$(realpath "$1/korravellin.lv2")" "$path/bundle/korravellin.lv2"
  LV2_PATH=$path/bundle XDG_DATA_HOME=$path/no-user-data \
    "$root/work$tag/bench/korravellin_lv2_scenarios" "$2" >/dev/null
}
if [ $lv2 = yes ]; then
  lv2_render "$root/rev-$rev$tag" "$old"
  lv2_render "$root/work$tag" "$new"
fi

status=0
for file in "$old"/*.f32; do
  name=$(basename "$file" .f32)
  if cmp -s "$file" "$new/$name.f32"; then
    printf '%-40s identical\n' "$name"
  else
    status=1
    # cmp counts bytes from 1; a frame is two floats.
    byte=$(cmp "$file" "$new/$name.f32" 2>&1 | awk '/differ/ {print $5+0; exit}' || true)
    if [ -n "$byte" ]; then
      printf '%-40s first difference at frame %d\n' "$name" $(((byte - 1) / 8))
    else
      printf '%-40s lengths differ\n' "$name"
    fi
  fi
done
[ $status -eq 0 ] && echo "all scenarios identical to $rev" || echo "renders differ from $rev"
exit $status
