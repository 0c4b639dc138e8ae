#!/usr/bin/env bash
# Packs a build with CPack as scripts/package does and checks the Debian package: its name,
# that it depends on the libraries the program links and on the GStreamer plugins it needs at
# run time, and that it holds the program, the launcher, the desktop files, the manual page
# and the documentation under /usr.
# Usage: deb_test.sh CPACK BUILD_DIR APP_ID
set -euo pipefail
cpack="$1" build="$2" id="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/quorvane_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single quorvane_*.deb: $(ls "$work")"
deb="${debs[0]}"

[ "$(dpkg-deb -f "$deb" Package)" = "quorvane" ] || fail "package name"
depends="$(dpkg-deb -f "$deb" Depends)"
names="$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/ .*//')"
# dpkg-shlibdeps' share and ours.
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 \
  libgstreamer1.0-0 libgstreamer-plugins-base1.0-0 \
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-alsa gstreamer1.0-pulseaudio; do
  grep -Fqx "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done
# The tool the manual page offers for finding a camera.
dpkg-deb -f "$deb" Recommends | grep -Fq gstreamer1.0-plugins-base-apps || fail "no Recommends of the device monitor"

contents="$(dpkg-deb -c "$deb")"
expect() {  # mode prefix and path of one packaged file
  grep -Eq "^$1 .* \./usr/$2\$" <<<"$contents" || fail "the package lacks $1 /usr/$2"
}
expect -rwxr-xr-x bin/quorvane
expect -rwxr-xr-x bin/quorvane-launch
expect -rw-r--r-- "share/applications/$id.desktop"
expect -rw-r--r-- "share/metainfo/$id.metainfo.xml"
expect -rw-r--r-- "share/icons/hicolor/scalable/apps/$id.svg"
expect -rw-r--r-- "share/icons/hicolor/48x48/apps/$id.png"
expect -rw-r--r-- share/man/man1/quorvane.1.gz
expect -rw-r--r-- share/doc/quorvane/copyright
expect -rw-r--r-- share/doc/quorvane/README.md
expect -rw-r--r-- share/doc/quorvane/guide.md
expect -rw-r--r-- share/doc/quorvane/changelog.Debian.gz
expect -rw-r--r-- share/doc/quorvane/images/main-window.png
# Debian's own checks: no errors (warnings are not held against it).
if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
  ! grep -q '^E: ' "$work/lintian.log" || fail "lintian errors: $(grep '^E: ' "$work/lintian.log")"
fi

echo "$(basename "$deb"): Depends: $depends"

