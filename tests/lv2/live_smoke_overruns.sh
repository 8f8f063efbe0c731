#!/usr/bin/env bash
# live_smoke.sh with a jack_rec that reports ring-buffer overruns, as the
# real one does when its disk thread falls behind, and leaves a loud
# recording of noise: that session is run again, and a second one like it
# fails the test as not measured, however loud the recording. Where only
# the first session overruns, the second is the one checked.
# Usage: live_smoke_overruns.sh SANITIZERS (LV2_PATH set by the caller).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "${1:-}" ]; then
  echo "SKIP: jackd and jalv are not built with the sanitizers ($1) the plug-in is"
  exit 77
fi
real=$(command -v jack_rec) || { echo "SKIP: jack_rec is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# In the first $OVERRUN_SESSIONS calls: three seconds of 16-bit stereo noise
# at 48 kHz in a WAV file, and jack_rec's own words; then the real jack_rec.
cat >"$work/bin/jack_rec" <<'EOF'
#!/usr/bin/env bash
calls=$(($(cat "$FAKE_CALLS") + 1))
echo "$calls" >"$FAKE_CALLS"
[ "$calls" -gt "$OVERRUN_SESSIONS" ] && exec "$REAL_JACK_REC" "$@"
while getopts f:d:b:B: option; do [ "$option" = f ] && file=$OPTARG; done
# A 32-bit little-endian number, as bytes.
le32() { printf "$(printf '\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
bytes=$((3 * 48000 * 4))
{
  printf 'RIFF'; le32 $((36 + bytes)); printf 'WAVEfmt '; le32 16
  printf '\x01\x00\x02\x00'; le32 48000; le32 192000; printf '\x04\x00\x10\x00'
  printf 'data'; le32 "$bytes"
  head -c "$bytes" /dev/urandom
} >"$file"
echo "jackrec failed with 4711 overruns." >&2
echo " try a bigger buffer than -B 16384." >&2
EOF
chmod +x "$work/bin/jack_rec"

# Runs the live test with the first $1 recordings overrun; leaves its exit
# status in $status, its words in $work/out and jack_rec's calls in $calls.
run() {
  echo 0 >"$work/calls"
  PATH="$work/bin:$PATH" REAL_JACK_REC="$real" FAKE_CALLS="$work/calls" OVERRUN_SESSIONS=$1 \
    "$here/live_smoke.sh" "" >"$work/out" 2>&1
  status=$?
  calls=$(cat "$work/calls")
  sed 's/^/  | /' "$work/out"
}

failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

echo "Every recording overruns:"
run 1000
[ $status -eq 77 ] && exit 77  # JACK cannot start here
[ $status -eq 1 ] || fail "exit status $status, not 1"
[ "$calls" -eq 2 ] || fail "$calls recordings, not 2"
grep -q 'could not measure the plug-in' "$work/out" || fail "no word that nothing was measured"

echo "The first recording overruns:"
run 1
# The second session may still find the machine too busy (77) or the
# plug-in late (a third session); never a failure of the first.
[ $status -eq 0 ] || [ $status -eq 77 ] || fail "exit status $status, not 0 (or 77)"
[ "$calls" -ge 2 ] || fail "$calls recordings, not a second"
grep -q 'recording again' "$work/out" || fail "no word of recording again"
exit $failed
