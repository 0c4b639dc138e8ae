#!/usr/bin/env bash
# The sanitized program ends with its own exit code, not LeakSanitizer's, after a run on a
# camera file with a sound track (the case that loads libav's plugin where it is installed),
# closed by SIGTERM as its close box closes it.
# Usage: program_exit_test.sh QUORVANE SUPPRESSIONS
set -euo pipefail
program="$1" suppressions="$2"
work="$(mktemp -d)"
pid=""
cleanup() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; [ ! -f "$work/program.log" ] || cat "$work/program.log" >&2; exit 1; }

gst-launch-1.0 -q videotestsrc num-buffers=50 ! video/x-raw,width=160,height=120,framerate=25/1 ! jpegenc ! \
  avimux name=mux ! filesink location="$work/camera.avi" \
  audiotestsrc num-buffers=20 ! audio/x-raw,rate=22050,channels=1 ! mux. || fail "no camera file"

mkdir "$work/folder" "$work/tmp"
(cd "$work/folder" && exec env -u QT_LINUX_ACCESSIBILITY_ALWAYS_ON -u AT_SPI_BUS_ADDRESS \
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" DISPLAY="quorvane-exit-$$" TMPDIR="$work/tmp" \
  QT_QPA_PLATFORM=offscreen QUORVANE_AUDIO_SINK=fakesink QUORVANE_VIRTUAL_CAMERA="file:$work/camera.avi" \
  "$program") >"$work/program.log" 2>&1 &
pid=$!
for _ in $(seq 600); do
  [ -f "$work/folder/MASK.BIN" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended early"
  sleep 0.1
done
[ -f "$work/folder/MASK.BIN" ] || fail "no first tick"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the program ended with $status"
! grep -q "LeakSanitizer" "$work/program.log" || fail "a leak was reported"
echo "the sanitized program ends with 0 after a camera file with sound"
