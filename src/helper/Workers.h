// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The file helper's threads: a few at most, each taking the next job in turn, ending when they have
// had nothing to do for a while.
#pragma once

#include "platform/FileProtocol.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <set>

class Workers {
public:
    struct Limits {
        std::size_t threads = 16;                 // threads that may wait on the file system at once
        std::chrono::milliseconds idleFor{3000};  // a thread with nothing to do for this long ends
        // A thread on one job for this long is held, as by a mount that does not answer; when this
        // many are held (or every thread there is, when no more can be had) the helper is stuck.
        std::chrono::milliseconds heldAfter{2000};
        std::size_t heldWhenStuck = 8;
    };
    // What a job taken in is told before anything runs it.
    using Acknowledge = std::function<void(FileProtocol::Ack)>;

    explicit Workers(Limits limits);
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // A request's job: says at once whether a thread takes it now, it waits for one, every thread
    // is stuck (the job is then dropped), or no thread can be had at all (dropped too).
    void take(std::function<void()> job, const Acknowledge& acknowledge);
    // A part of a job already taken, run at once by a thread that is free or can be started; false
    // when there is none, and the caller does the work itself.
    bool tryAdd(std::function<void()> job);

    std::size_t threads() const;

private:
    using Clock = std::chrono::steady_clock;
    bool startThread();
    std::size_t held(Clock::time_point now) const;
    void work();

    const Limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    std::multiset<Clock::time_point> busySince_;  // when each job under way began
};
