// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The monotonic clock of the pause, passed in so that every pause can be checked exactly.
#pragma once

#include <chrono>

class PauseClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~PauseClock() = default;
    // A clock that never goes back.
    virtual time_point now() = 0;
    // Blocks the calling thread until now() reaches the deadline, without spinning.
    virtual void sleepUntil(time_point deadline) = 0;
};
