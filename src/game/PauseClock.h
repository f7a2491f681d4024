// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The monotonic clock of the pause, passed in so that every pause can be checked exactly.
#pragma once

class PauseClock {
public:
    virtual ~PauseClock() = default;
    // Seconds on a clock that never goes back.
    virtual double now() = 0;
    // Blocks the calling thread until now() reaches the deadline, without spinning.
    virtual void sleepUntil(double deadline) = 0;
};
