// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Every file-system call of the game, made by its file helper, a program of its own beside the game
// (duplora-files).
//
// A mount that stops answering holds a thread inside the kernel where no signal reaches it, and a
// process does not end before its last thread has: so no thread of the game's own process lists,
// examines, opens or reads a file. The game waits for the helper on a socket, which it can leave at
// any moment; the helper ends when the game has gone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a caller does while it waits for the file system: called at least every 100 ms; false gives
// the request up at once.
using WhileWaiting = std::function<bool()>;

// The names in a folder (its path followed by "/") that are not hidden and end as a picture's name,
// sorted as listings are. Nothing is examined beyond the listing itself: whether a name is a file
// that can be read is found out when it is read. Empty when the folder cannot be listed or the wait
// was given up. The names of files passed over for their ending go to `passedOver` (a few at most).
std::optional<std::vector<std::string>> listPictureNames(const std::string& folder, const WhileWaiting& wait,
                                                         std::vector<std::string>* passedOver = nullptr);

// A folder in which subject folders are looked for (its path followed by "/"), and whether a folder
// whose owner-write bit is clear is passed over there.
struct SubjectPlace {
    std::string folder;
    bool writeBitCounts = true;
};

// The subject folders of each place, in listing order: every entry that is not hidden and is a plain
// folder (followed through a symlink), or whose attributes cannot be read. The places are examined
// at the same time; what has not come by the deadline is left out.
std::vector<std::vector<std::string>> listSubjects(const std::vector<SubjectPlace>& places,
                                                   std::chrono::steady_clock::time_point deadline,
                                                   const WhileWaiting& wait);

// A regular file opened by its raw byte path, without waiting on a FIFO or a device, and read by
// the ranges its caller asks for: a caller that has what it needs reads no further. No byte at or
// past `most` is ever read. Once a read has failed, the reader reads nothing more.
class FileReader {
public:
    FileReader(const std::string& path, WhileWaiting wait, std::uint64_t most);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool isOpen() const { return open_; }
    // The length the file system gave when the file opened.
    std::uint64_t size() const { return size_; }
    // Appends `length` bytes from `offset` to `to`. False when the read fails, the file ends before
    // the range does, its length is no longer the one it had when it opened (it changed between
    // two reads), or the wait was given up.
    bool read(std::string& to, std::uint64_t offset, std::size_t length);
    // Appends everything from `offset` to the end of the file, whatever its length is by then, to
    // `to`. False when the read fails, `to` would hold more than `allowed` bytes, or the wait was
    // given up.
    bool readToEnd(std::string& to, std::uint64_t offset, std::size_t allowed);
    // Ends the reads: the helper closes the file and its thread is free for other calls.
    void close();
    // The length the file system gave with the last range read.
    std::uint64_t lengthNow() const { return lengthNow_; }
    // The file's bytes that have come from the file system so far.
    std::uint64_t bytesRead() const { return bytesRead_; }
    // The ranges asked for so far: each one a request to the helper and an answer.
    std::uint64_t ranges() const { return ranges_; }

private:
    bool ask(std::uint64_t offset, std::uint64_t length, std::uint64_t& lengthNow);
    bool receive(std::string& to, std::size_t most);

    class Stream;
    std::unique_ptr<Stream> stream_;
    std::string path_;
    bool open_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t lengthNow_ = 0;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t ranges_ = 0;
};

// The bytes of files that every reader of this process has read so far.
std::uint64_t bytesReadFromFiles();

// The bytes of a regular file, opened by its raw byte path without waiting on a FIFO or a device.
// `allow` is told the length the file system gives for the open file and answers how many bytes may
// be read at most, 0 to give up; no more than `most` are ever read. Empty when the file is missing or
// no regular file, a read fails, it holds more than was allowed whatever length was given for it, or
// the wait was given up.
std::optional<std::string> readFile(const std::string& path, const std::function<std::size_t(std::uint64_t)>& allow,
                                    const WhileWaiting& wait, std::uint64_t most);

// The same with a fixed limit.
std::optional<std::string> readFileUpTo(const std::string& path, std::size_t limit, const WhileWaiting& wait);

// Makes the folder and any missing folder above it, each readable by its owner only. True when the
// folder is there afterwards.
bool makeFolders(const std::string& path, const WhileWaiting& wait);

// The program started as the file helper from now on, in place of the one beside the game; the
// helper running is ended. Tests put other programs there.
void useFileHelperProgramForTesting(const std::string& program);
