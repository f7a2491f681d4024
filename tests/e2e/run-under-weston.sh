#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Duplora developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts a private Xvfb with a Wayland compositor, weston, in one window of it, runs the given command
# with Qt's programs on Wayland, and stops both again. Weston's headless backend has no seat, so
# nothing could click; its X11 backend takes the pointer that xdotool moves in Xvfb and passes it on
# to its Wayland clients as a real seat's. The screenshots are weston's own (its debug protocol).
set -euo pipefail

runtime="$(mktemp -d "${TMPDIR:-/tmp}/duplora-weston.XXXXXX")"
chmod 700 "$runtime"
fifo="$runtime/display"
mkfifo "$fifo"
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait; rm -rf "$runtime"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
pids+=($!)
if ! read -r -t 60 display <"$fifo"; then
    echo "$0: Xvfb did not start within 60 s" >&2
    exit 1
fi
export DISPLAY=":$display"
export XDG_RUNTIME_DIR="$runtime"
# A plain background and no panel: nothing on the screen but the game's windows.
cat >"$runtime/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
panel-position=none
background-color=0xff404040
locking=false
INI
weston --backend=x11-backend.so --socket=wayland-duplora --use-pixman --width=800 --height=600 \
    --debug --config="$runtime/weston.ini" --log="$runtime/weston.log" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 600); do
    [ -S "$runtime/wayland-duplora" ] && break
    sleep 0.1
done
if [ ! -S "$runtime/wayland-duplora" ]; then
    echo "weston did not start:" >&2
    cat "$runtime/weston.log" >&2
    exit 1
fi
# The pointer enters weston's window before the test moves it: weston takes that first motion for
# the entry and keeps its own pointer where it was.
xdotool mousemove 1 1 mousemove 2 2
export WAYLAND_DISPLAY=wayland-duplora
export QT_QPA_PLATFORM=wayland
# Qt's Wayland plugin never releases the compositor's globals it binds at start. Its frames are seen
# only when the sanitizers unwind every allocation in full; the suppression then names that plugin,
# so a leak in the game's own calls into libwayland is still reported.
if [ -n "${LSAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=0"
    export LSAN_OPTIONS="$LSAN_OPTIONS:fast_unwind_on_malloc=0"
fi
"$@"
