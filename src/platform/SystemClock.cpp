// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real clock of the pause: std::chrono::steady_clock, sleeping until the deadline.
#include "SystemClock.h"

#include <chrono>
#include <thread>

double SystemClock::now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleepUntil(double deadline)
{
    const auto target = std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(deadline)));
    std::this_thread::sleep_until(target);
}
