#!/usr/bin/env bash
# Instructions per frame of each workload, counted by callgrind inside the
# plug-in's own audio calls (process and trigger, with the libm code they
# reach), as (cost of 2N blocks − cost of N blocks) / 24N frames: start-up
# and the first blocks cancel out.
#
#   bench/instructions.sh [-n BLOCKS] [-w REGEX] [-b BUILD_DIR] PLUGIN.so [PLUGIN.so ...]
#
# One column per plug-in build. Voice rows give the voice's own cost: the
# workload less the silent one. Needs valgrind (scripts/install-deps.sh) and
# a build of the working tree (default build/) for the workload driver.
set -euo pipefail
cd "$(dirname "$0")/.."

blocks=4000  # a whole number of groove bars, 50 ms hits and 100 ms voices
filter='.'
build=build
while getopts 'n:w:b:' option; do
  case $option in
    n) blocks=$OPTARG ;;
    w) filter=$OPTARG ;;
    b) build=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-n BLOCKS] [-w REGEX] [-b BUILD_DIR] PLUGIN.so ..." >&2; exit 2; }

driver=$build/bench/korravellin_workload
samples=$build/samples
[ -x "$driver" ] || { echo "$driver: build the project first" >&2; exit 1; }
plugins=()
for p in "$@"; do plugins+=("$(realpath "$p")"); done

work=$(mktemp -d "${TMPDIR:-/tmp}/korravellin-instructions.XXXXXX")
trap 'rm -rf "$work"' EXIT

mapfile -t workloads < <("$driver" --list | grep -E -- "$filter|^silent$")

# One callgrind run: prints the instructions counted.
count() {
  local plugin=$1 workload=$2 n=$3 out=$4
  valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect='zell::Korravellin::process(*' \
    --toggle-collect='zell::Korravellin::trigger(*' \
    "$driver" "$plugin" "$samples" "$workload" "$n" >/dev/null 2>"$out.log"
  awk '/^totals:/ {print $2}' "$out"
}
export -f count
export driver samples

jobs=()
for i in "${!plugins[@]}"; do
  for w in "${workloads[@]}"; do
    for n in "$blocks" $((2 * blocks)); do
      jobs+=("${plugins[$i]}|$w|$n|$work/$i.$w.$n")
    done
  done
done
printf '%s\n' "${jobs[@]}" |
  xargs -P 2 -I{} bash -c 'IFS="|" read -r p w n o <<<"{}"; count "$p" "$w" "$n" "$o" >"$o.count"'

perFrame() {  # instructions per frame of workload $2 for plug-in $1
  local a b
  a=$(cat "$work/$1.$2.$blocks.count")
  b=$(cat "$work/$1.$2.$((2 * blocks)).count")
  echo $(( (b - a) / (24 * blocks) ))
}

printf '%-28s' "instructions per frame"
for i in "${!plugins[@]}"; do printf ' | %s' "$(basename "$(dirname "${plugins[$i]}")")/$(basename "${plugins[$i]}")"; done
printf '\n'
for w in "${workloads[@]}"; do
  if [[ $w == voice-* ]]; then label="$w (less silent)"; else label=$w; fi
  printf '%-28s' "$label"
  for i in "${!plugins[@]}"; do
    v=$(perFrame "$i" "$w")
    [[ $w == voice-* ]] && v=$((v - $(perFrame "$i" silent)))
    printf ' | %s' "$v"
  done
  printf '\n'
done
