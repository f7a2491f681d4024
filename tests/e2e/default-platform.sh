#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Duplora developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Which of Qt's platforms the game takes in a Wayland session (run under run-under-weston.sh, which
# gives it both a Wayland compositor and an X server): X11 while an X server is there, Wayland
# without one, and the one QT_QPA_PLATFORM names above both.
# Usage: default-platform.sh PROGRAM
set -euo pipefail
program="$1"

# Starts the game with the environment given, reports the platform plugin it loaded, and ends it.
# Only a plugin whose code is mapped counts: Qt maps every plugin of the folder for a moment, read
# only, while it reads their metadata.
platform_of() {
    local pid plugin=""
    env "$@" "$program" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 300); do
        plugin="$(grep ' r-xp .*platforms/libq[a-z-]*\.so' "/proc/$pid/maps" 2>/dev/null |
            grep -o 'platforms/libq[a-z-]*\.so' | head -n 1 || true)"
        [ -n "$plugin" ] && break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "${plugin:-none}"
}

check() {
    local want="$1" what="$2"
    shift 2
    local got
    got="$(platform_of "$@")"
    echo "$what: $got"
    if [ "$got" != "platforms/libq$want.so" ]; then
        echo "FAIL: $what runs on $got, not $want" >&2
        exit 1
    fi
}

check xcb "a Wayland session with XWayland" -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland
check wayland-generic "a Wayland session without an X server" -u QT_QPA_PLATFORM -u DISPLAY XDG_SESSION_TYPE=wayland
check wayland-generic "QT_QPA_PLATFORM=wayland" QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland
echo "default platform: passed"
