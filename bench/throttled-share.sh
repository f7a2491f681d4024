#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Duplora developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The board's pictures loaded from a share of 10 MB/s: 16 camera photos with their EXIF previews and
# 8 progressive photos, served through a FUSE mount, read whole and read by range.
# Usage: bench/throttled-share.sh PROGRAM [RATE]   (PROGRAM: the built duplora_share_load)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
program="$1"
rate="${2:-10000000}"
photos="${TMPDIR:-/tmp}/duplora-bench-share"
work="$(mktemp -d)"
mount="$work/share"
mkdir -p "$mount"
cleanup() {
    fusermount3 -u "$mount" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

[ -e "$photos/Progressive/foto-07.jpg" ] || QT_QPA_PLATFORM=offscreen "$program" make "$photos"
/usr/bin/python3 "$here/throttledfs.py" "$photos" "$mount" "$rate" >"$work/share.log" 2>&1 &
for _ in $(seq 600); do
    mountpoint -q "$mount" && break
    sleep 0.1
done
mountpoint -q "$mount" || { cat "$work/share.log"; exit 1; }
for pixels in 81 162; do
    XDG_DATA_HOME="$work" QT_QPA_PLATFORM=offscreen "$program" load "$mount" "$pixels"
done
# How the faces from few bytes differ from the photos decoded whole, read from the folder itself.
for pixels in 81 162; do
    XDG_DATA_HOME="$work" QT_QPA_PLATFORM=offscreen "$program" compare "$photos" "$pixels"
done
