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
