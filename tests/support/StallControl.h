// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests and the stand-in for a slow file system preloaded into the file helper share: a
// page of a file that both map, naming the paths that wait and the lock they wait for, and counting
// the calls that have begun to wait, so that a test can wait for the game to be held.
#pragma once

#include <atomic>
#include <cstring>
#include <string>

// The environment variable that names the shared file.
constexpr const char* StallControlVariable = "DUPLORA_STALL_CONTROL";
// A folder whose path holds this is listed as some network file systems list: without the kind of
// any entry (every d_type unknown).
constexpr const char* UntypedListingMark = "-senza-tipi";

struct StallControl {
    // Odd while the test writes; a reader that sees it change reads again.
    std::atomic<unsigned> version;
    char marker[256];  // empty: nothing waits
    char lock[768];    // the file whose lock a waiting call takes once the test has let it go
    std::atomic<unsigned> held;  // calls that have begun to wait since the marker was written

    void write(const std::string& newMarker, const std::string& newLock)
    {
        version.fetch_add(1, std::memory_order_acq_rel);
        std::memset(marker, 0, sizeof marker);
        std::memset(lock, 0, sizeof lock);
        newMarker.copy(marker, sizeof marker - 1);
        newLock.copy(lock, sizeof lock - 1);
        held.store(0, std::memory_order_release);
        version.fetch_add(1, std::memory_order_acq_rel);
    }

    // Whether any call may wait: read without the lock, a hint that spares a look at the path.
    bool stalling() const { return marker[0] != '\0'; }

    // The lock a call on `path` waits for, or "" when it does not wait.
    std::string lockFor(const char* path) const
    {
        for (;;) {
            const unsigned before = version.load(std::memory_order_acquire);
            if (before % 2 != 0)
                continue;
            const bool waits = marker[0] != '\0' && path != nullptr && std::strstr(path, marker) != nullptr;
            std::string held = waits ? std::string(lock) : std::string();
            std::atomic_thread_fence(std::memory_order_acquire);
            if (version.load(std::memory_order_acquire) == before)
                return held;
        }
    }
};
