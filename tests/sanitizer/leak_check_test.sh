#!/usr/bin/env bash
# The leak check of the sanitized stage stays a check of our code: a program that starts Qt and
# GStreamer with libav's plugin ends cleanly under the project's suppressions, and a block it
# drops itself, through new or through GLib's g_malloc, still fails it.
# Usage: leak_check_test.sh PROBE SUPPRESSIONS
set -euo pipefail
probe="$1" suppressions="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0"

"$probe" none >/dev/null 2>"$work/none.log" || { cat "$work/none.log" >&2; fail "a run without a leak of ours failed"; }

for kind in new g_malloc; do
  if "$probe" "$kind" >/dev/null 2>"$work/$kind.log"; then fail "a leak through $kind passed the check"; fi
  size=4321
  [ "$kind" = new ] || size=4322
  grep -q "Direct leak of $size byte(s)" "$work/$kind.log" ||
    { cat "$work/$kind.log" >&2; fail "the leak through $kind was not the one reported"; }
done
echo "leak check: clean start passes; leaks through new and g_malloc fail"
