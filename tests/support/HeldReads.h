// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Holding the file system for a test: what a mount that stops answering does to the game.
#pragma once

#include "StallFileSystem.h"

#include <string>

#include <fcntl.h>
#include <unistd.h>

// Every file-system call on a path holding the marker waits until the stall answers or is released.
class Stall {
public:
    explicit Stall(const std::string& marker)
    {
        if (pipe2(pipe_, O_CLOEXEC) != 0)
            return;
        stallFileSystemForTesting(marker, pipe_[0]);
        close(pipe_[0]);
        stalling_ = true;
    }
    ~Stall() { release(); }
    Stall(const Stall&) = delete;
    Stall& operator=(const Stall&) = delete;

    // Whether a call on the marker has begun to wait: the game is then waiting for the file system.
    bool holds() const { return stalling_ && heldCallsForTesting() > 0; }

    // The calls held go on, and so do later calls on the marker. It asks nothing of the file helper,
    // so it may run while the window waits for the helper.
    void answer()
    {
        if (pipe_[1] >= 0)
            close(pipe_[1]);
        pipe_[1] = -1;
    }

    // The same, and the marker is forgotten.
    void release()
    {
        if (!stalling_)
            return;
        stallFileSystemForTesting({}, -1);
        answer();
        stalling_ = false;
    }

private:
    int pipe_[2] = {-1, -1};
    bool stalling_ = false;
};
