#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks what a desktop gets: the validators pass on
# the desktop entry and the AppStream metadata, the icon is there in every size, and the
# entry's Exec line starts the installed program in ~/Quorvane, where its files then are.
# Usage: install_test.sh CMAKE BUILD_DIR APP_ID
set -euo pipefail
cmake="$1" build="$2" id="$3"
work="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

prefix="$work/usr"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"

desktop-file-validate "$desktop"
# The tree's metadata on its own and together with the desktop entry it launches.
appstreamcli validate-tree --no-net "$work"

entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Name)" = "Quorvane" ] || fail "Name is '$(entry Name)'"
[ "$(entry GenericName)" = "Motion detector" ] || fail "GenericName is '$(entry GenericName)'"
[ "$(entry Categories)" = "AudioVideo;Video;Recorder;" ] || fail "Categories are '$(entry Categories)'"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fail "the metadata does not launch $id.desktop"

# The icon the entry names, scalable and in every usual size, each PNG of its own size.
icon="$(entry Icon)"
icons="$prefix/share/icons/hicolor"
grep -q '<svg' "$icons/scalable/apps/$icon.svg" || fail "no scalable icon $icon"
for size in 16 22 24 32 48 64 128 256; do
  png="$icons/${size}x${size}/apps/$icon.png"
  [ -f "$png" ] || fail "no icon $png"
  # PNG signature, then the IHDR chunk's width and height as big-endian 32-bit numbers.
  header="$(od -An -tx1 -N24 "$png" | tr -d ' \n')"
  [ "${header:0:16}" = "89504e470d0a1a0a" ] || fail "$png is no PNG"
  [ $((16#${header:32:8})) -eq "$size" ] && [ $((16#${header:40:8})) -eq "$size" ] \
    || fail "$png is not ${size}x${size}"
done

# Start the program as the menu does: the entry's Exec line, with the installed bin/ on PATH,
# from a home without a Quorvane folder and from some other working directory.
home="$work/home" elsewhere="$work/elsewhere" private="$work/tmp"
mkdir -p "$home" "$elsewhere" "$private"
exec_line="$(entry Exec)"
read -r -a command <<<"$exec_line"
cd "$elsewhere"
# TMPDIR keeps this copy's single-instance socket apart from programs that other tests run;
# the XDG folders keep the desktop's caches out of the home folder.
HOME="$home" TMPDIR="$private" PATH="$prefix/bin:$PATH" \
  XDG_CACHE_HOME="$private" XDG_CONFIG_HOME="$private" XDG_DATA_HOME="$private" \
  QT_QPA_PLATFORM=offscreen QUORVANE_VIRTUAL_CAMERA=scene QUORVANE_AUDIO_SINK=fakesink \
  "${command[@]}" >"$work/program.log" 2>&1 &
pid=$!

# The first tick makes the empty area mask in the working directory.
for _ in $(seq 600); do
  [ -f "$home/Quorvane/MASK.BIN" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "the program ended early"; }
  sleep 0.1
done
[ -f "$home/Quorvane/MASK.BIN" ] || { cat "$work/program.log" >&2; fail "no MASK.BIN in ~/Quorvane"; }

# SIGTERM closes the main window as its close box does, which writes the settings.
kill -TERM "$pid"
wait "$pid" || { cat "$work/program.log" >&2; fail "the program did not end cleanly"; }
pid=""
# The default settings are 146 bytes; every work file is in ~/Quorvane, none elsewhere.
[ "$(stat -c %s "$home/Quorvane/QRVN.INI")" -eq 146 ] \
  || fail "QRVN.INI in ~/Quorvane is not the default settings"
[ -z "$(ls -A "$elsewhere")" ] || fail "files left in the starting directory: $(ls -A "$elsewhere")"
[ "$(ls -A "$home")" = "Quorvane" ] || fail "files left in the home folder: $(ls -A "$home")"
echo "installed files valid; the menu entry starts Quorvane in ~/Quorvane"
