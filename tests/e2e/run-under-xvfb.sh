#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Duplora developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts a private Xvfb, runs the given command against it, and stops the server again.
set -euo pipefail

fifo="$(mktemp -u)"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$fifo"' EXIT
# A minute for the server to start, which only a fault reaches even on a busy machine.
if ! read -r -t 60 display <"$fifo"; then
    echo "Xvfb did not start within a minute" >&2
    exit 1
fi
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
"$@"
