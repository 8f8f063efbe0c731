#!/usr/bin/env bash
# Builds the plug-in of an earlier commit and of the working tree, renders
# the same scenarios with both (every drum, every LAMP effect, CARPET in both
# modes, WRATH, the sample voices, knobs moved between blocks, blocks of 1 to
# 64 frames) and compares the renders bit for bit.
#
#   scripts/bit-identity.sh [-f "CMAKE CXX FLAGS"] REV
#
# Prints "identical" or the first frame that differs for every scenario and
# exits non-zero if any differs. -f builds both plug-ins with extra compiler
# flags (for example -mfma). Build folders: build-identity/ in the worktree.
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

echo "building $rev"
mkdir -p "$root/src-$rev"
git archive "$rev" | tar -x -C "$root/src-$rev"
build "$root/src-$rev" "$root/rev-$rev$tag" korravellin
echo "building the working tree"
build . "$root/work$tag" korravellin korravellin_scenarios

renderer=$root/work$tag/bench/korravellin_scenarios
samples=$root/work$tag/samples
old=$root/renders-$rev$tag
new=$root/renders-work$tag
rm -rf "$old" "$new"
mkdir -p "$old" "$new"
"$renderer" "$root/rev-$rev$tag/korravellin.so" "$samples" "$old" >/dev/null
"$renderer" "$root/work$tag/korravellin.so" "$samples" "$new" >/dev/null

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
