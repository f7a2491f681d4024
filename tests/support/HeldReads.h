// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Holding the file system for a test: what a mount that stops answering does to the game.
#pragma once

#include "platform/FileAgent.h"

#include <string>

#include <fcntl.h>
#include <unistd.h>

// Every file-system call on a path holding the marker waits until the stall is released.
class Stall {
public:
    explicit Stall(const std::string& marker)
    {
        if (pipe2(pipe_, O_CLOEXEC) != 0)
            return;
        stallFileSystemForTesting(marker, pipe_[0]);
        close(pipe_[0]);
    }
    ~Stall() { release(); }
    Stall(const Stall&) = delete;
    Stall& operator=(const Stall&) = delete;

    void release()
    {
        if (pipe_[1] < 0)
            return;
        stallFileSystemForTesting({}, -1);
        close(pipe_[1]);
        pipe_[1] = -1;
    }

private:
    int pipe_[2] = {-1, -1};
};
