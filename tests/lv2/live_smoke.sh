#!/usr/bin/env bash
# Live smoke test: a private jackd with the dummy backend at 48 kHz and
# 128-frame periods, jalv hosting the instrument, jack_midiseq playing notes
# into it and jack_rec recording its output for a few seconds. Fails on any
# error or on a silent recording, and on xruns of the plug-in's client in
# three sessions in a row: once on a loaded machine is the scheduler's, a
# plug-in that cannot keep time is late every time. A recording jack_rec
# reports ring-buffer overruns in measures nothing (its disk thread fell
# behind, and what it wrote from there on is shifted, often full-scale
# noise): the session is run once more, and a second such recording fails
# the test as not measured. Skips (exit 77) where JACK cannot start, or
# where the machine is too busy to keep time for any client.
# Usage: live_smoke.sh SANITIZERS (LV2_PATH set by the caller).
set -uo pipefail
if [ -n "${1:-}" ]; then
  echo "SKIP: jackd and jalv are not built with the sanitizers ($1) the plug-in is"
  exit 77
fi
for tool in jackd jalv jack_midiseq jack_connect jack_rec jack_wait; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

export JACK_DEFAULT_SERVER="korravellin-smoke-$$"
export JACK_NO_AUDIO_RESERVATION=1
pids=()
jalv=""
# The clients first, the server last, so that nobody reports a lost server.
# jalv is not signalled: it quits, closing its client, at the end of its
# input, when the sleeper that holds it open has gone (a signal while it
# closes would cut its goodbye to the server short).
stop() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    [ "${pids[i]}" = "$jalv" ] || kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  pids=()
}
dir=""
cleanup() {
  stop
  [ -n "$dir" ] && rm -rf "$dir"
}
trap cleanup EXIT

# What jack_rec says, after recording, when its ring buffer overflowed.
overruns='jackrec failed with [0-9]+ overruns'

# One session; exit status 0 clean, 1 failed, 2 only the plug-in's client
# was late, 3 jack_rec lost part of the recording, 77 skip.
session() {
  dir=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)

  jackd --realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 >"$dir/jackd.log" 2>&1 &
  pids+=($!)
  if ! jack_wait -w -t 5 >/dev/null 2>&1; then
    cat "$dir/jackd.log"
    echo "SKIP: jackd could not start here"
    exit 77
  fi

  # jalv takes commands on its standard input and quits at its end.
  mkfifo "$dir/commands"
  jalv -n korr urn:korravellin:lv2:drum-kit <"$dir/commands" >"$dir/jalv.log" 2>&1 &
  jalv=$!
  pids+=($!)
  sleep 60 >"$dir/commands" &
  pids+=($!)
  for _ in $(seq 50); do
    jack_lsp 2>/dev/null | grep -q '^korr:midi_in$' && break
    sleep 0.1
  done
  # A bar of kick, snare and hats at 120 BPM, looping.
  jack_midiseq seq 96000 0 36 2400 12000 42 2400 24000 38 2400 36000 42 2400 \
    48000 36 2400 60000 46 2400 72000 38 2400 84000 39 2400 >"$dir/seq.log" 2>&1 &
  pids+=($!)
  sleep 0.5
  jack_connect seq:out korr:midi_in || { cat "$dir"/*.log; exit 1; }
  # Xruns count from here: the first periods after a client starts are the
  # scheduler's (a thread not yet woken), not what the client does.
  started=$(wc -l <"$dir/jackd.log")
  jack_rec -f "$dir/out.wav" -d 3 korr:out_left korr:out_right >"$dir/rec.log" 2>&1
  alive=$(jack_lsp 2>/dev/null | grep -c '^korr:midi_in$')
  stop

  status=0
  if grep -iE 'error|fail' "$dir/jalv.log" "$dir/seq.log" "$dir/rec.log" | grep -vE "$overruns" ||
     grep -iE 'error|fail' "$dir/jackd.log" | grep -vE 'XRun|ProcessGraphAsyncMaster: Process error'; then
    echo "errors reported"
    status=1
  fi
  [ "$alive" -eq 1 ] || { echo "jalv did not keep running"; status=1; }
  if [ $status -eq 0 ] && grep -qE "$overruns" "$dir/rec.log"; then
    echo "could not measure: $(grep -oE "$overruns" "$dir/rec.log" | head -n1): jack_rec fell behind" \
      "and its recording is not the plug-in's output"
    rm -rf "$dir"
    dir=""
    return 3
  fi
  # Any sample other than zero after the 44-byte header: something sounded.
  if [ "$(tail -c +45 "$dir/out.wav" | tr -d '\000' | wc -c)" -eq 0 ]; then
    echo "the recording is silent"
    status=1
  fi
  # Without real-time scheduling a busy machine makes every client late now
  # and then; only an xrun of the plug-in's client alone is the plug-in's.
  tail -n +$((started + 1)) "$dir/jackd.log" >"$dir/playing.log"
  ours=$(grep -c 'client = korr was not finished' "$dir/playing.log")
  others=$(grep -cE 'client = (seq|jackrec) was not finished|JackTimedDriver::Process XRun' "$dir/playing.log")
  if [ "$others" -gt 0 ] && [ $status -eq 0 ]; then
    echo "SKIP: this machine is too busy to keep 128-frame periods" \
      "($others xruns of the server or the other clients, $ours of the plug-in)"
    exit 77
  fi
  if [ "$ours" -gt 0 ] && [ $status -eq 0 ]; then
    echo "the plug-in's client caused $ours xruns"
    status=2
  fi
  [ $status -eq 0 ] && echo "live session ran without error or xrun"
  rm -rf "$dir"
  dir=""
  return $status
}

late=0
lost=0
while :; do
  session
  status=$?
  case $status in
    2) late=$((late + 1)) ;;
    3) lost=$((lost + 1)) ;;
    *) exit $status ;;
  esac
  if [ $late -eq 3 ]; then
    echo "the plug-in's client was late in every one of three sessions"
    exit 1
  fi
  if [ $lost -eq 2 ]; then
    echo "FAILED: could not measure the plug-in: jack_rec lost part of the recording to ring-buffer" \
      "overruns in two sessions (a machine too busy for its disk thread); no recording was checked"
    exit 1
  fi
  [ $status -eq 3 ] && echo "recording again"
done
