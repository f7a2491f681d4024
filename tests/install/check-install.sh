#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the layout, and starts the installed program.
# Usage: check-install.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
program="$prefix/lib/duplora"

[ -x "$program/duplora" ] || fail "no program in lib/duplora"
[ -f "$program/DuploraAiuto.txt" ] || fail "no help text beside the program"
[ -L "$prefix/bin/duplora" ] || fail "bin/duplora is not a link"
[ "$(readlink -f "$prefix/bin/duplora")" = "$(readlink -f "$program/duplora")" ] || fail "bin/duplora does not lead to the program"
for subject in Bandiere Forme Numeri; do
    [ "$(stat -c %a "$program/$subject")" = 755 ] || fail "$subject is not a plain folder (0755)"
    [ "$(find "$program/$subject" -maxdepth 1 -type f | wc -l)" -ge 16 ] || fail "$subject holds fewer than 16 pictures"
done
extra="$(find "$program" -mindepth 1 -maxdepth 1 -type d ! -name Bandiere ! -name Forme ! -name Numeri)"
[ -z "$extra" ] || fail "folders that are no subjects in the program directory: $extra"
[ -f "$prefix/share/applications/duplora.desktop" ] || fail "no desktop entry"
[ -f "$prefix/share/metainfo/org.duplora.Duplora.metainfo.xml" ] || fail "no AppStream metadata"
for size in 32 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/duplora.png" ] || fail "no ${size}px icon"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/duplora.desktop" || fail "desktop entry does not validate"
fi

# Started through the link, the program must come up and stay up until it is told to stop.
set +e
(cd / && QT_QPA_PLATFORM=offscreen timeout 3 "$prefix/bin/duplora")
status=$?
set -e
[ "$status" = 124 ] || fail "the installed program ended by itself with status $status"
echo "install layout: passed"
