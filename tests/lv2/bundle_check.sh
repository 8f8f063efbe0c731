#!/usr/bin/env bash
# The bundle's Turtle files against the LV2 standard's own
# (lv2_validate), then lv2ls and lv2info through LV2_PATH: no error, no
# warning. Usage: bundle_check.sh BUNDLE_DIR (LV2_PATH set by the caller).
set -euo pipefail
bundle=$1
uri=urn:korravellin:lv2:drum-kit
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if ! lv2_validate "$bundle"/*.ttl >"$out/validate" 2>&1 || grep -qiE '^(error|warning)' "$out/validate"; then
  cat "$out/validate"
  echo "lv2_validate found problems in $bundle"
  exit 1
fi
grep -q 'Found 0 errors' "$out/validate" || { cat "$out/validate"; exit 1; }

lv2ls >"$out/ls" 2>"$out/ls.err"
grep -qx "$uri" "$out/ls" || { cat "$out/ls" "$out/ls.err"; echo "lv2ls does not list $uri"; exit 1; }
[ ! -s "$out/ls.err" ] || { cat "$out/ls.err"; echo "lv2ls warned"; exit 1; }

lv2info "$uri" >"$out/info" 2>"$out/info.err"
[ ! -s "$out/info.err" ] || { cat "$out/info.err"; echo "lv2info warned"; exit 1; }
grep -q 'Has latency: *yes, reported by port 3' "$out/info" || { cat "$out/info"; exit 1; }
echo "bundle valid: $(grep -c 'Port [0-9]*:' "$out/info") ports"
