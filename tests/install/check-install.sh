#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Duplora developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix, checks the layout, starts the installed program, and
# plays a game in it with a subject of the player's own, as a user without root rights.
# Usage: check-install.sh BUILD_DIR END_TO_END_PROGRAM RUN_UNDER_XVFB
set -euo pipefail
build="$1" endtoend="$2" xvfb="$3"
prefix="$(mktemp -d)"
player="$(mktemp -d)"
trap 'rm -rf "$prefix" "$player"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

(umask 0002 && cmake --install "$build" --prefix "$prefix" >/dev/null)
program="$prefix/lib/duplora"

[ -x "$program/duplora" ] || fail "no program in lib/duplora"
[ -f "$program/DuploraAiuto.txt" ] || fail "no help text beside the program"
# The data lies in share/duplora; beside the program, a relative link leads to each of its entries,
# so that a prefix moved elsewhere still works.
data="$prefix/share/duplora"
for entry in DuploraAiuto.txt Bandiere Forme Numeri; do
    [ -e "$data/$entry" ] && [ ! -L "$data/$entry" ] || fail "no $entry in share/duplora"
    [ "$(readlink "$program/$entry")" = "../../share/duplora/$entry" ] ||
        fail "lib/duplora/$entry is not the link to share/duplora/$entry: $(ls -l "$program/$entry")"
done
[ -L "$prefix/games/duplora" ] || fail "games/duplora is not a link"
[ "$(readlink -f "$prefix/games/duplora")" = "$(readlink -f "$program/duplora")" ] || fail "games/duplora does not lead to the program"
[ ! -e "$prefix/bin" ] || fail "a game installs nothing into bin: $(ls "$prefix/bin")"
for subject in Bandiere Forme Numeri; do
    [ "$(stat -L -c %a "$program/$subject")" = 755 ] || fail "$subject is not a plain folder (0755)"
    [ "$(find "$program/$subject/" -maxdepth 1 -type f | wc -l)" -ge 16 ] || fail "$subject holds fewer than 16 pictures"
done
extra="$(find -L "$program" -mindepth 1 -maxdepth 1 -type d ! -name Bandiere ! -name Forme ! -name Numeri)"
[ -z "$extra" ] || fail "folders that are no subjects in the program directory: $extra"
# Modes come from the install rules, not from the umask of whoever installs.
loose="$(find "$prefix" -perm /022 ! -type l)"
[ -z "$loose" ] || fail "installed with group or world write: $loose"
[ -f "$prefix/share/applications/duplora.desktop" ] || fail "no desktop entry"
[ -f "$prefix/share/metainfo/org.duplora.Duplora.metainfo.xml" ] || fail "no AppStream metadata"
for size in 32 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/duplora.png" ] || fail "no ${size}px icon"
done
doc="$prefix/share/doc/duplora"
[ -f "$doc/copyright" ] || fail "no copyright file"
gzip -t "$doc/changelog.Debian.gz" || fail "the changelog is not compressed"

manual="$prefix/share/man/man6/duplora.6.gz"
gzip -t "$manual" || fail "the manual page is not compressed"
warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null)"
[ -z "$warnings" ] || fail "man warns about the manual page: $warnings"

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/duplora.desktop" || fail "desktop entry does not validate"
fi

# The program that a desktop entry's Exec line starts: the value's string escape makes \\ one
# backslash, %% is a percent sign, and the quoting of an argument is the shell's double quoting.
entry_program() {
    local value
    value="$(sed -n 's/^Exec=//p' "$1")"
    value="${value//\\\\/\\}"
    value="${value//%%/%}"
    eval "set -- $value"
    [ "$#" = 1 ] || fail "the desktop entry's Exec line holds more than the program: $value"
    printf '%s' "$1"
}

# The program must come up and stay up until it is told to stop.
stays_up() {
    local program="$1" who="$2" status
    set +e
    (cd / && QT_QPA_PLATFORM=offscreen timeout 3 "$program")
    status=$?
    set -e
    [ "$status" = 124 ] || fail "the installed program, started $who, ended by itself with status $status"
}
# Desktop sessions whose PATH lacks games start the desktop entry too: it names the program by its
# full path under the prefix given at install time, quoted where that path needs it.
started="$(entry_program "$prefix/share/applications/duplora.desktop")"
[ "$started" = "$prefix/games/duplora" ] || fail "the desktop entry starts $started, not $prefix/games/duplora"
stays_up "$started" "as its desktop entry starts it"
odd="$player/Giochi di \"casa\" \$HOME 100%"
cmake --install "$build" --prefix "$odd" >/dev/null
desktop-file-validate "$odd/share/applications/duplora.desktop" || fail "the desktop entry under $odd does not validate"
started="$(entry_program "$odd/share/applications/duplora.desktop")"
[ "$started" = "$odd/games/duplora" ] || fail "under an odd prefix, the desktop entry starts $started, not $odd/games/duplora"
stays_up "$started" "from an odd prefix as its desktop entry starts it"
rm -rf "$odd"

# A newcomer's first minutes, as a user without root rights (run as root, the user is "nobody" with a
# home of its own): the first start makes the player's folder where the desktop keeps a user's data;
# a folder of pictures put there is offered after the game's own subjects and played with.
home="$player/home"
mkdir -p "$home" "$player/runtime"
chmod 700 "$player/runtime"
chmod 755 "$prefix" "$player"
user="$(id -un)"
as_player=""
if [ "$(id -u)" -eq 0 ]; then
    user=nobody
    chown nobody:nogroup "$home" "$player/runtime"
    as_player="setpriv --reuid=nobody --regid=nogroup --clear-groups"
fi
# The sanitizers' options name their suppression files in the source tree, which the player cannot
# read when the clone lies in a folder of its owner's alone (as in /root): a sanitized program then
# aborts at once. The player's program reads copies that everyone can read.
for options in ASAN_OPTIONS LSAN_OPTIONS; do
    value="${!options:-}"
    [[ "$value" == *suppressions=* ]] || continue
    fields=()
    IFS=: read -r -a given <<<"$value"
    for field in "${given[@]}"; do
        if [[ "$field" == suppressions=* ]]; then
            copy="$player/$options.supp"
            cp "${field#suppressions=}" "$copy" || fail "cannot read the suppressions of $options: ${field#suppressions=}"
            chmod 644 "$copy"
            field="suppressions=$copy"
        fi
        fields+=("$field")
    done
    export "$options=$(IFS=:; echo "${fields[*]}")"
done
printf '#!/bin/sh\nexec env -u XDG_DATA_HOME HOME="%s" XDG_RUNTIME_DIR="%s" %s "%s"\n' \
    "$home" "$player/runtime" "$as_player" "$prefix/games/duplora" >"$player/duplora"
chmod 755 "$player/duplora"

stays_up "$player/duplora" "by $user"
own="$home/.local/share/duplora"
[ "$(stat -c '%U %a' "$own" 2>/dev/null)" = "$user 700" ] || fail "the first start made no folder of $user's at $own"

mkdir "$own/Gita"
cp "$program"/Bandiere/*.gif "$own/Gita/"
chown -R "$user" "$own/Gita"
"$xvfb" "$endtoend" "$player/duplora" "$build/install-screenshots" Gita >/dev/null \
    || fail "the installed game did not play the player's own subject"
echo "install layout: passed"
