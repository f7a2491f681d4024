// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a file as raw bytes, without blocking on anything that is not a regular file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file opened for reading by its raw byte path. Opening never waits: a FIFO or a device opens
// without blocking and is then refused, because only what the open descriptor calls a regular
// file is kept.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }
    // Why the file did not open: an error number, EINVAL for one that is no regular file.
    int error() const { return error_; }
    // The length the file system gives for the open file.
    std::uint64_t size() const { return size_; }
    // Reads on from where the last read ended: the bytes read, 0 at the end, -1 when the read fails.
    long readSome(char* into, std::size_t size);
    // Reads at `offset`, leaving the place of readSome() as it was; as readSome() otherwise.
    long readAt(char* into, std::size_t size, std::uint64_t offset);
    // The length the file system gives for the open file now: it may have grown or shrunk since it
    // opened. False when it cannot be had (the error number then in readError()).
    bool lengthNow(std::uint64_t& length);
    // Why the last read failed: an error number.
    int readError() const { return error_; }

private:
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
    int error_ = 0;
};
