// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The clock on which a window measures how long it waits for the file system.
#pragma once

#include <chrono>
#include <functional>

// The system's steady clock in the game; a test passes one it moves itself, so that a deadline is
// reached without the test waiting for it.
using WaitClock = std::function<std::chrono::steady_clock::time_point()>;

inline WaitClock steadyWaitClock()
{
    return [] { return std::chrono::steady_clock::now(); };
}
