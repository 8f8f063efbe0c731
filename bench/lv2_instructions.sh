#!/usr/bin/env bash
# What the LV2 instrument costs at each host rate: instructions per host
# frame counted by callgrind inside the instrument's run() (engine,
# resampler and everything they call), as (cost of 2N s − cost of N s) / N s
# of frames, so start-up cancels out; and its cost per second of audio as a
# multiple of its cost per second at 48 kHz.
#
#   bench/lv2_instructions.sh [-r RATES] [-w REGEX] [-b BUILD_DIR] BUNDLE.lv2 [BUNDLE.lv2 ...]
#
# One column per bundle (any build's korravellin.lv2). Host blocks of 128
# frames. Workloads (bench/lv2_workload.cpp): groove, 8 s against 16 s; idle,
# 20 s against 30 s, after a groove that stops at 2 s and whose HALL tail
# ends before 16 s. Needs valgrind and a build of the working tree (default
# build/) for the workload driver.
set -euo pipefail
cd "$(dirname "$0")/.."

rates='44100 48000 88200 96000'
filter='.'
build=build
while getopts 'r:w:b:' option; do
  case $option in
    r) rates=$OPTARG ;;
    w) filter=$OPTARG ;;
    b) build=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-r RATES] [-w REGEX] [-b BUILD_DIR] BUNDLE.lv2 ..." >&2; exit 2; }

driver=$(realpath "$build/bench/korravellin_lv2_workload")
[ -x "$driver" ] || { echo "$build/bench/korravellin_lv2_workload: build the project first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/korravellin-lv2-instructions.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/no-user-data"
# lilv scans every folder in LV2_PATH: one folder per bundle, holding it alone.
bundles=()
for i in $(seq $#); do
  b=${!i}
  [ -f "$b/manifest.ttl" ] || { echo "$b: not an LV2 bundle" >&2; exit 1; }
  mkdir "$work/path$((i - 1))"
  ln -s "$(realpath "$b")" "$work/path$((i - 1))/korravellin.lv2"
  bundles+=("$b")
done

mapfile -t workloads < <("$driver" --list | grep -E -- "$filter")
# workload → its two lengths in seconds
declare -A short=([groove]=8 [idle]=20) long=([groove]=16 [idle]=30)

count() {  # bundle index, rate, workload, seconds, output file
  LV2_PATH="$work/path$1" XDG_DATA_HOME="$work/no-user-data" \
    valgrind --tool=callgrind --callgrind-out-file="$5" \
    --toggle-collect='korravellin_lv2::Instrument::run(*' \
    "$driver" "$2" "$3" "$4" >"$5.out" 2>"$5.log"
  awk '/^totals:/ {print $2}' "$5" >"$5.count"
}
export -f count
export work driver

jobs=()
for i in "${!bundles[@]}"; do
  for w in "${workloads[@]}"; do
    for r in $rates 48000; do
      for s in "${short[$w]}" "${long[$w]}"; do
        jobs+=("$i|$r|$w|$s|$work/$i.$w.$r.$s")
      done
    done
  done
done
printf '%s\n' "${jobs[@]}" | sort -u |
  xargs -P 2 -I{} bash -c 'IFS="|" read -r i r w s o <<<"{}"; count "$i" "$r" "$w" "$s" "$o"'

perFrame() {  # bundle index, workload, rate: instructions per host frame
  local a b
  a=$(cat "$work/$1.$2.$3.${short[$2]}.count")
  b=$(cat "$work/$1.$2.$3.${long[$2]}.count")
  echo $(( (b - a) / ((${long[$2]} - ${short[$2]}) * $3) ))
}

printf '%-18s' "per host frame"
for b in "${bundles[@]}"; do printf ' | %-24s' "$(basename "$(dirname "$(realpath "$b")")")/$(basename "$b")"; done
printf '\n'
for w in "${workloads[@]}"; do
  for r in $rates; do
    printf '%-18s' "$w $r Hz"
    for i in "${!bundles[@]}"; do
      v=$(perFrame "$i" "$w" "$r")
      base=$(perFrame "$i" "$w" 48000)
      printf ' | %6d (%5.3fx per s) ' "$v" "$(echo "$v * $r / ($base * 48000)" | bc -l)"
    done
    printf '\n'
  done
done
# The idle lengths must begin after the last sound.
for f in "$work"/*.idle.*."${short[idle]}".out; do
  [ -f "$f" ] || continue
  awk -v limit="${short[idle]}" '{ if ($10 + 0 >= limit) { print "warning: " $0 " (tail reaches the measured stretch)" } }' "$f"
done
