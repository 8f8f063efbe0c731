#!/usr/bin/env bash
# Runs a command on a private Xvfb server of its own (a free display number
# that Xvfb picks), then stops the server. Exits 77 (skip) where Xvfb is
# missing or cannot start. Usage: with_xvfb.sh COMMAND [ARGS...]
set -uo pipefail
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
dir=$(mktemp -d)
# 24-bit colour and room for the window at twice its size.
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
server=$!
cleanup() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  cat "$dir/xvfb.log"
  echo "SKIP: Xvfb could not start here"
  exit 77
fi
export DISPLAY=":$(head -n1 "$dir/display")"
"$@"
