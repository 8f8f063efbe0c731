#!/usr/bin/env bash
# The instrument's window embedded by a real host: jalv.gtk3 (GTK 3, suil)
# on a private jackd with the dummy backend, notes playing into it, on the
# X display the caller gives (with_xvfb.sh). Fails on any warning or error
# the host prints, on a window that does not appear or is blank, or on a
# host that does not close cleanly. Skips (exit 77) where a tool is missing
# or JACK cannot start.
# Usage: jalv_ui_smoke.sh SANITIZERS SCREENSHOT (LV2_PATH and DISPLAY set by the caller).
set -uo pipefail
if [ -n "${1:-}" ]; then
  echo "SKIP: jalv.gtk3 is not built with the sanitizers ($1) the UI is"
  exit 77
fi
shot=${2:-jalv-ui.png}
for tool in jackd jalv.gtk3 jack_midiseq jack_connect jack_wait xwininfo xprop import convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

export JACK_DEFAULT_SERVER="korravellin-ui-$$"
export JACK_NO_AUDIO_RESERVATION=1
dir=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$dir"
}
trap cleanup EXIT

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$dir/jackd.log" 2>&1 &
pids+=($!)
if ! jack_wait -w -t 5 >/dev/null 2>&1; then
  cat "$dir/jackd.log"
  echo "SKIP: jackd could not start here"
  exit 77
fi

jalv.gtk3 -n korr urn:korravellin:lv2:drum-kit >"$dir/jalv.log" 2>&1 &
jalv=$!
window=""
for _ in $(seq 100); do
  # The host's window carries the plug-in's name; ours is the one inside
  # it at the UI's own size.
  window=$(xwininfo -root -tree 2>/dev/null | grep -E '^ +0x[0-9a-f]+ \(has no name\): \(\)  1180x720\+' | head -n1)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  cat "$dir/jalv.log"
  xwininfo -root -tree
  echo "no 1180x720 window of the UI appeared in jalv.gtk3"
  kill "$jalv"
  exit 1
fi

# Notes while the window is open: the strips light as they play.
jack_midiseq seq 24000 0 36 2400 6000 38 2400 12000 42 2400 18000 46 2400 >"$dir/seq.log" 2>&1 &
pids+=($!)
sleep 0.3
jack_connect seq:out korr:midi_in
sleep 1.5
import -window root "$dir/shot.png"
cp "$dir/shot.png" "$shot"
# jalv.gtk3 gives its window no icon of its own: the UI's lamp is offered.
top=$(xwininfo -root -tree | grep -E '^ +0x[0-9a-f]+ "KORRAVELLIN"' | awk '{print $1}' | head -n1)
icon=$(xprop -id "$top" _NET_WM_ICON 2>&1 | grep -c 'Icon (32 x 32)')

kill -TERM "$jalv"
for _ in $(seq 50); do kill -0 "$jalv" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$jalv" 2>/dev/null; then
  kill -KILL "$jalv"
  echo "jalv.gtk3 did not close within 5 s"
  exit 1
fi
wait "$jalv"
status=$?

failed=0
grep -q '^UI: *urn:korravellin:lv2:drum-kit#ui' "$dir/jalv.log" || {
  echo "jalv.gtk3 did not choose the instrument's own UI"
  failed=1
}
if grep -iE 'warn|error|critical|fail' "$dir/jalv.log"; then
  echo "jalv.gtk3 reported problems"
  failed=1
fi
[ "$status" -eq 0 ] || { echo "jalv.gtk3 exited with $status"; failed=1; }
[ "$icon" -eq 1 ] || { echo "the host's window shows no 32 x 32 icon"; failed=1; }
# Not blank: many colours, the theme's ground and panels among them.
colours=$(convert "$dir/shot.png" -format '%k' info:)
unique=$(convert "$dir/shot.png" -unique-colors txt:-)
[ "$colours" -gt 500 ] || { echo "the window shows only $colours colours"; failed=1; }
for colour in 15111F 251D33; do
  grep -qi "#$colour" <<<"$unique" || { echo "no #$colour (the face's ground or panels) on screen"; failed=1; }
done
[ $failed -eq 0 ] || { cat "$dir/jalv.log"; exit 1; }
echo "jalv.gtk3 embedded the UI ($colours colours) and closed cleanly"
