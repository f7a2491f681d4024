#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Duplora developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays the built program under Xvfb with a subject of the player's on a mount whose reads never
# answer: the load is stopped, and "Fine" must end the program within a second while the reads still
# hang. Exits 77 (skipped) where the machine cannot mount a FUSE file system.
# Usage: quit-while-a-mount-hangs.sh END_TO_END PROGRAM ARTEFACT_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

work="$(mktemp -d)"
mount="$work/share"
release="$work/release"
mkdir -p "$mount" "$work/data/duplora" "$work/runtime"
chmod 700 "$work/runtime"
daemon=""
cleanup() {
    touch "$release"
    if mountpoint -q "$mount"; then
        fusermount3 -u -z "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null || true
    fi
    if [ -n "$daemon" ]; then
        # Its threads may still be in the reads it was holding: it is asked once, then made to end.
        kill "$daemon" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$daemon" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$daemon" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

if [ ! -c /dev/fuse ]; then
    echo "SKIP: no /dev/fuse on this machine"
    exit 77
fi
/usr/bin/python3 "$here/hangfs.py" "$mount" "$release" >"$work/hangfs.log" 2>&1 &
daemon=$!
# Up to a minute for the mount, so that a busy machine does not turn the test into a skip; a daemon
# that has ended will not mount.
for _ in $(seq 600); do
    mountpoint -q "$mount" && break
    kill -0 "$daemon" 2>/dev/null || break
    sleep 0.1
done
if ! mountpoint -q "$mount"; then
    echo "SKIP: this machine cannot mount a FUSE file system:"
    cat "$work/hangfs.log"
    exit 77
fi

# The player's subject is a link into the share, as a folder of a network drive would be.
ln -s "$mount/Rete" "$work/data/duplora/Rete"
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
"$here/run-under-xvfb.sh" "$1" "$2" "$3" --quit-while-hanging Rete
