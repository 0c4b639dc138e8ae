#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks what a desktop gets: the validators pass on
# the desktop entry and the AppStream metadata, the icon is there in every size, the
# documentation and the manual page are there, the entry's Exec line starts the installed
# program in ~/Quorvane, where its files then are, and its second action does so with the
# virtual camera.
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

entry() { sed -n '/^\[Desktop Entry\]$/,/^\[/'"s/^$1=//p" "$desktop"; }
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

# The documentation: README, the guide with every picture it shows, the copyright file.
doc="$prefix/share/doc/quorvane"
for file in README.md guide.md copyright; do [ -s "$doc/$file" ] || fail "no $doc/$file"; done
pictures="$(grep -o '](images/[^)]*\.png)' "$doc/guide.md" | sed 's/^](//; s/)$//' | sort -u)"
[ -n "$pictures" ] || fail "the guide shows no pictures"
# The README is the package's: its links lead to files beside it, and it speaks of what a
# package user types, not of the repository's scripts.
for target in $(grep -o '](\([^)#:]*\))' "$doc/README.md" | sed 's/^](//; s/)$//'); do
  [ -e "$doc/$target" ] || fail "the installed README links to $target, which is not in $doc"
done
! grep -q 'scripts/' "$doc/README.md" || fail "the installed README speaks of scripts/"
grep -q 'quorvane-launch' "$doc/README.md" || fail "the installed README does not say how to start it"
for picture in $pictures; do
  [ "$(od -An -tx1 -N8 "$doc/$picture" | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "no PNG $doc/$picture"
done

# The manual page: compressed, rendered without a warning, and about what a user needs.
manual="$prefix/share/man/man1"
[ "$(od -An -tx1 -N2 "$manual/quorvane.1.gz" | tr -d ' \n')" = "1f8b" ] || fail "quorvane.1.gz is not gzip"
page="$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$manual/quorvane.1.gz" 2>"$work/man.warnings" | tr -s ' \n' '  ')"
[ ! -s "$work/man.warnings" ] || fail "the manual page has warnings: $(cat "$work/man.warnings")"
for word in QUORVANE_VIRTUAL_CAMERA QUORVANE_CAMERA QUORVANE_AUDIO_SOURCE QUORVANE_AUDIO_SINK \
  QRVN.INI MASK.BIN START.BMP AKT.BMP AREA.BMP "~/Quorvane" "gst-device-monitor-1.0 Video/Source" \
  "--virtual-camera"; do
  grep -Fq -- "$word" <<<"$page" || fail "the manual page does not mention $word"
done
[ "$(zcat "$manual/quorvane-launch.1.gz")" = ".so man1/quorvane.1" ] || fail "no quorvane-launch(1)"

# The second action, for users without a camera.
grep -qx 'Actions=virtual-camera;' "$desktop" || fail "the entry has no virtual-camera action"
action() { sed -n '/^\[Desktop Action virtual-camera\]$/,/^\[/'"s/^$1=//p" "$desktop"; }
[ "$(action Name)" = "Quorvane with the virtual camera" ] || fail "the action is named '$(action Name)'"

# Starts the installed program as the menu does, with the Exec line $1 and the installed bin/
# on PATH, from a home without a Quorvane folder ($2) and from some other working directory,
# with the `env` arguments after them; waits for the first tick's area mask in ~/Quorvane and
# ends it with SIGTERM, which closes the main window as its close box does and writes the
# settings.
start_as_menu() {
  local exec_line="$1" home="$2"
  shift 2
  local elsewhere="$home.elsewhere" private="$home.tmp"
  mkdir -p "$home" "$elsewhere" "$private"
  local command
  read -r -a command <<<"$exec_line"
  # TMPDIR keeps this copy's single-instance socket apart from programs that other tests
  # run; the XDG folders keep the desktop's caches out of the home folder; no session bus is
  # reached, whatever the machine has.
  (cd "$elsewhere" && exec env -u QT_LINUX_ACCESSIBILITY_ALWAYS_ON -u AT_SPI_BUS_ADDRESS "$@" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$private/no-session-bus" HOME="$home" TMPDIR="$private" PATH="$prefix/bin:$PATH" \
    XDG_CACHE_HOME="$private" XDG_CONFIG_HOME="$private" XDG_DATA_HOME="$private" \
    QT_QPA_PLATFORM=offscreen QUORVANE_AUDIO_SINK=fakesink "${command[@]}") >"$home.log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    [ -f "$home/Quorvane/MASK.BIN" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$home.log" >&2; fail "the program ended early"; }
    sleep 0.1
  done
  [ -f "$home/Quorvane/MASK.BIN" ] || { cat "$home.log" >&2; fail "no MASK.BIN in ~/Quorvane"; }
  kill -TERM "$pid"
  wait "$pid" || { cat "$home.log" >&2; fail "the program did not end cleanly"; }
  pid=""
  # The default settings are 146 bytes; every work file is in ~/Quorvane, none elsewhere.
  [ "$(stat -c %s "$home/Quorvane/QRVN.INI")" -eq 146 ] || fail "QRVN.INI in ~/Quorvane is not the default settings"
  [ -z "$(ls -A "$elsewhere")" ] || fail "files left in the starting directory: $(ls -A "$elsewhere")"
  [ "$(ls -A "$home")" = "Quorvane" ] || fail "files left in the home folder: $(ls -A "$home")"
}

start_as_menu "$(entry Exec)" "$work/home" QUORVANE_VIRTUAL_CAMERA=scene
# Without QUORVANE_VIRTUAL_CAMERA the action's virtual camera is driver 0, at 320 x 240.
start_as_menu "$(action Exec)" "$work/home-without-camera" -u QUORVANE_VIRTUAL_CAMERA
[ "$(stat -c %s "$work/home-without-camera/Quorvane/MASK.BIN")" -eq $((4 + 320 * 240)) ] \
  || fail "the action did not start with the virtual camera"
echo "installed files valid; the menu entry and its virtual-camera action start Quorvane in ~/Quorvane"
