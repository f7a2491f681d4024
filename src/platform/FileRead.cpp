// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a file as raw bytes, without blocking on anything that is not a regular file.
#include "FileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// On any failure error_ keeps the reason and descriptor_ stays -1, so isOpen() is false and the
// destructor closes nothing.
ReadOnlyFile::ReadOnlyFile(const std::string& path)
{
    // O_NONBLOCK lets a FIFO open without waiting for a writer; O_NOCTTY keeps a terminal from
    // becoming the controlling terminal.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        error_ = errno;
        return;
    }
    struct stat info {};
    const bool examined = fstat(descriptor, &info) == 0;
    if (!examined || !S_ISREG(info.st_mode)) {
        // The error is taken before close(), which may change errno; a non-regular file that fstat
        // examined gets EINVAL.
        error_ = examined ? EINVAL : errno;
        close(descriptor);
        return;
    }
    descriptor_ = descriptor;
    size_ = static_cast<std::uint64_t>(info.st_size);
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (descriptor_ >= 0)
        close(descriptor_);
}

long ReadOnlyFile::readSome(char* into, std::size_t size)
{
    for (;;) {
        const ssize_t got = read(descriptor_, into, size);
        // An interrupted read is retried; otherwise error_ is set or reset to 0, so readError()
        // tells of this call only.
        if (got >= 0 || errno != EINTR) {
            error_ = got < 0 ? errno : 0;
            return static_cast<long>(got);
        }
    }
}

long ReadOnlyFile::readAt(char* into, std::size_t size, std::uint64_t offset)
{
    for (;;) {
        // pread leaves the descriptor's offset where readSome() left it.
        const ssize_t got = pread(descriptor_, into, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            error_ = got < 0 ? errno : 0;
            return static_cast<long>(got);
        }
    }
}

bool ReadOnlyFile::lengthNow(std::uint64_t& length)
{
    struct stat info {};
    if (fstat(descriptor_, &info) != 0) {
        error_ = errno;
        return false;
    }
    // Asked of the descriptor each time, unlike size_, which is fixed at open.
    length = static_cast<std::uint64_t>(info.st_size);
    return true;
}
