// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a file as raw bytes, without blocking on anything that is not a regular file.
#include "FileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ReadOnlyFile::ReadOnlyFile(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        error_ = errno;
        return;
    }
    struct stat info {};
    const bool examined = fstat(descriptor, &info) == 0;
    if (!examined || !S_ISREG(info.st_mode)) {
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
        if (got >= 0 || errno != EINTR) {
            error_ = got < 0 ? errno : 0;
            return static_cast<long>(got);
        }
    }
}
