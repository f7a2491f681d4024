#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Duplora developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""A mount that stops answering, as a network share does: its folder "Rete" lists at once, but
every read of a file in it waits until the file named by RELEASE exists (or ten minutes).

Usage: hangfs.py MOUNTPOINT RELEASE"""
import errno
import os
import stat
import sys
import time

from fusepy import FUSE, FuseOSError, Operations

NAMES = ["%02d.jpg" % i for i in range(16)]


class HangingShare(Operations):
    def __init__(self, release):
        self.release = release

    def getattr(self, path, fh=None):
        now = time.time()
        if path in ("/", "/Rete"):
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_mtime=now, st_ctime=now, st_atime=now)
        if path.startswith("/Rete/") and path[6:] in NAMES:
            return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=4096, st_mtime=now, st_ctime=now, st_atime=now)
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        if path == "/":
            return [".", "..", "Rete"]
        if path == "/Rete":
            return [".", ".."] + NAMES
        raise FuseOSError(errno.ENOENT)

    def open(self, path, flags):
        return 0

    def read(self, path, size, offset, fh):
        deadline = time.time() + 600
        while not os.path.exists(self.release) and time.time() < deadline:
            time.sleep(0.05)
        raise FuseOSError(errno.EIO)


if __name__ == "__main__":
    FUSE(HangingShare(sys.argv[2]), sys.argv[1], foreground=True, nothreads=False, direct_io=True)
