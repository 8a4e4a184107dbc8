#!/usr/bin/env bash
# Installs the build into a temporary folder, as `cmake --install` does for a user or a
# package, and checks what was installed from there: the programs run from their installed
# place and find the audio layer in the program's own library folder; the desktop entry, the
# file types, the AppStream data and the manual pages pass their validators where those are
# installed.
set -euo pipefail
build="$1"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$stage/root" cmake --install "$build" --prefix /opt/vellmoor-test >/dev/null
root="$stage/root/opt/vellmoor-test"

version="$("$root/bin/vellmoor" --version)"
echo "$version"
grep -q '^Vellmoor [0-9]' <<<"$version" || fail "no version line"
layer="$root/lib/vellmoor/libvellmoor-audio.so"
[ -f "$layer" ] || fail "audio layer not installed in lib/vellmoor"
[ ! -e "$root/bin/libvellmoor-audio.so" ] || fail "audio layer installed beside the program"
grep -qxF "audio layer: $layer" <<<"$version" || fail "the installed program did not find its audio layer"

# Captured first: with pipefail, `prog | grep -q` fails whenever grep quits at its match
# before the program has written its last line (the program then dies of SIGPIPE).
help="$("$root/bin/vellmoor" --help)"
grep -q '^usage: vellmoor' <<<"$help" || fail "vellmoor --help"
help="$("$root/bin/vellmoor-cubesim" --help)"
grep -q -- '--port' <<<"$help" || fail "vellmoor-cubesim --help"
if "$root/bin/vellmoor" --no-such-option 2>/dev/null; then fail "unknown option accepted"; fi

share="$root/share"
for f in applications/vellmoor.desktop mime/packages/vellmoor.xml metainfo/vellmoor.metainfo.xml \
         icons/hicolor/scalable/apps/vellmoor.svg icons/hicolor/48x48/apps/vellmoor.png \
         icons/hicolor/256x256/apps/vellmoor.png man/man1/vellmoor.1 man/man1/vellmoor-cubesim.1; do
  [ -f "$share/$f" ] || fail "not installed: share/$f"
done
grep -qx 'Exec=vellmoor %f' "$share/applications/vellmoor.desktop" || fail "Exec line"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$share/applications/vellmoor.desktop" || fail "desktop-file-validate"
else
  echo "desktop-file-validate not installed: skipped"
fi
if command -v update-mime-database >/dev/null; then
  # Builds the MIME database from our package alone; the result must map our extensions.
  mkdir -p "$stage/mime/packages"
  cp "$share/mime/packages/vellmoor.xml" "$stage/mime/packages/"
  out="$(XDG_DATA_DIRS="$stage" update-mime-database "$stage/mime" 2>&1)"
  [ -z "$out" ] || fail "update-mime-database: $out"
  grep -q 'application/x-vellmoor-pattern:\*\.ledp' "$stage/mime/globs2" || fail ".ledp glob"
  grep -q 'application/x-vellmoor-sequence:\*\.ledseq' "$stage/mime/globs2" || fail ".ledseq glob"
else
  echo "update-mime-database not installed: skipped"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --no-color "$share/metainfo/vellmoor.metainfo.xml" \
    || fail "appstreamcli validate"
fi
if command -v man >/dev/null; then
  for page in "$share"/man/man1/*.1; do
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  done
fi
echo "installed tree checked"
