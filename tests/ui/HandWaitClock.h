// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A clock for a window's waits on the file system that moves only when the test moves it, and
// counts how often the window has read it.
#pragma once

#include "ui/WaitClock.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

class HandWaitClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    // The clock as the window is given it; it lives no longer than this.
    WaitClock clock()
    {
        return [this] {
            ++reads_;
            return time_point(std::chrono::hours(1) + std::chrono::milliseconds(elapsed_.load()));
        };
    }
    // Moves the clock to this long after the moment it started at.
    void moveTo(std::chrono::milliseconds since) { elapsed_ = since.count(); }
    int reads() const { return reads_; }

    // Waits, in real time, until the window has read the clock `more` times more, or `over` holds;
    // false when neither comes within the outer limit, which only a fault reaches.
    bool readAgain(int more, const std::function<bool()>& over = {}) const
    {
        const int from = reads_;
        return until([&] { return reads_ >= from + more || (over && over()); });
    }

    static bool until(const std::function<bool()>& holds)
    {
        const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!holds()) {
            if (std::chrono::steady_clock::now() >= due)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    std::atomic<long long> elapsed_{0};
    std::atomic<int> reads_{0};
};
