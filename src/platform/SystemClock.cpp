// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real clock of the pause: std::chrono::steady_clock, sleeping until the deadline.
#include "SystemClock.h"

#include <chrono>
#include <thread>

PauseClock::time_point SystemClock::now()
{
    return std::chrono::steady_clock::now();
}

void SystemClock::sleepUntil(time_point deadline)
{
    std::this_thread::sleep_until(deadline);
}
