#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Duplora developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""A slow share: serves the files of a folder read-only, at RATE bytes per second in all, as a
network drive does, and counts the bytes it serves in the file ".servito" at its top.

Usage: throttledfs.py SOURCE MOUNTPOINT [RATE]"""
import errno
import os
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations

COUNT = "/.servito"


class ThrottledShare(Operations):
    def __init__(self, source, rate):
        self.source = source
        self.rate = rate
        self.lock = threading.Lock()
        self.served = 0
        self.free_at = time.monotonic()

    def _real(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def getattr(self, path, fh=None):
        if path == COUNT:
            now = time.time()
            return dict(st_mode=stat.S_IFREG | 0o444, st_nlink=1, st_size=32, st_mtime=now, st_ctime=now, st_atime=now)
        try:
            info = os.lstat(self._real(path))
        except OSError as error:
            raise FuseOSError(error.errno)
        return {key: getattr(info, key) for key in
                ("st_mode", "st_nlink", "st_size", "st_mtime", "st_ctime", "st_atime", "st_uid", "st_gid")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._real(path))

    def open(self, path, flags):
        if path == COUNT:
            return 0
        return os.open(self._real(path), os.O_RDONLY)

    def release(self, path, fh):
        if path != COUNT:
            os.close(fh)
        return 0

    def read(self, path, size, offset, fh):
        if path == COUNT:
            return ("%d\n" % self.served).encode().ljust(32)[offset:offset + size]
        data = os.pread(fh, size, offset)
        # The share's one line carries the bytes of every read in turn.
        with self.lock:
            start = max(self.free_at, time.monotonic())
            self.free_at = start + len(data) / self.rate
            self.served += len(data)
            wait = self.free_at - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        return data


if __name__ == "__main__":
    rate = float(sys.argv[3]) if len(sys.argv) > 3 else 10e6
    FUSE(ThrottledShare(sys.argv[1], rate), sys.argv[2], foreground=True, nothreads=False, direct_io=True, ro=True)
