// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A clock for the decode pool's time limit that moves only when the test moves it.
#pragma once

#include "pictures/DecodePool.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// It notes each time a worker reads it: a worker reads it as it takes a picture up, and the pictures
// are taken up in order, so the n-th of those times is when picture n's read began.
class HandClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    time_point now()
    {
        const time_point at(std::chrono::milliseconds(elapsed_.load()));
        if (std::this_thread::get_id() != tester_) {
            const std::lock_guard lock(mutex_);
            takenUp_.push_back(at);
        }
        return at;
    }
    void moveOn(std::chrono::milliseconds by) { elapsed_ += by.count(); }
    // When the read of picture i began; nothing while no worker has taken it up.
    std::optional<time_point> readBegan(std::size_t i)
    {
        const std::lock_guard lock(mutex_);
        return i < takenUp_.size() ? std::optional(takenUp_[i]) : std::nullopt;
    }
    // How long picture i has been awaited since its read began; nothing before it began.
    std::chrono::milliseconds sinceReadBegan(std::size_t i)
    {
        const auto began = readBegan(i);
        return began ? std::chrono::duration_cast<std::chrono::milliseconds>(now() - *began) : std::chrono::milliseconds(0);
    }

private:
    const std::thread::id tester_ = std::this_thread::get_id();
    std::atomic<long long> elapsed_{0};
    std::mutex mutex_;
    std::vector<time_point> takenUp_;
};

// The pool's own limits, measured on the clock given, with the workers given (0: one per core).
inline DecodePool::Limits measuredOn(const std::shared_ptr<HandClock>& clock, int workers = 0)
{
    DecodePool::Limits limits;
    limits.workers = workers;
    limits.clock = [clock] { return clock->now(); };
    return limits;
}
