// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The file helper's threads: a few at most, each taking the next job in turn, ending when they have
// had nothing to do for a while.
#include "Workers.h"

#include <pthread.h>

namespace {

// The jobs keep their data on the heap: a small stack each keeps sixteen threads cheap in address
// space, which a limit on it may make scarce.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t StackBytes = std::size_t{4} << 20;
#else
constexpr std::size_t StackBytes = std::size_t{512} << 10;
#endif

}  // namespace

Workers::Workers(Limits limits) : limits_(limits) {}

void Workers::take(std::function<void()> job, const Acknowledge& acknowledge)
{
    using FileProtocol::Ack;
    std::unique_lock lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    Ack ack = Ack::Taken;
    if (idle_ <= jobs_.size()) {
        if (threads_ < limits_.threads && startThread())
            ack = Ack::Taken;
        else if (threads_ == 0)
            ack = Ack::NoThread;
        else if (threads_ == limits_.threads && now - lastChange_ > limits_.stuckAfter)
            ack = Ack::Stuck;
        else
            ack = Ack::Queued;
    }
    // Said before the job is queued, so that its answer cannot come ahead of the word.
    acknowledge(ack);
    if (ack == Ack::Stuck || ack == Ack::NoThread)
        return;
    jobs_.push_back(std::move(job));
    lock.unlock();
    ready_.notify_one();
}

void Workers::add(std::function<void()> job)
{
    std::unique_lock lock(mutex_);
    if (idle_ <= jobs_.size() && threads_ < limits_.threads)
        startThread();
    jobs_.push_back(std::move(job));
    lock.unlock();
    ready_.notify_one();
}

std::size_t Workers::threads() const
{
    const std::lock_guard lock(mutex_);
    return threads_;
}

// Called with the lock held; the new thread waits for it before it looks for a job.
bool Workers::startThread()
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setstacksize(&attributes, StackBytes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    const int started = pthread_create(
        &thread, &attributes,
        [](void* workers) -> void* {
            static_cast<Workers*>(workers)->work();
            return nullptr;
        },
        this);
    pthread_attr_destroy(&attributes);
    if (started != 0)
        return false;
    ++threads_;
    ++idle_;
    return true;
}

void Workers::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!ready_.wait_for(lock, limits_.idleFor, [this] { return !jobs_.empty(); })) {
            --idle_;
            --threads_;
            return;
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        --idle_;
        lastChange_ = std::chrono::steady_clock::now();
        lock.unlock();
        try {
            job();
        } catch (const std::exception&) {
            // Out of memory: the caller sees the answer end early, as a failure.
        }
        job = nullptr;
        lock.lock();
        ++idle_;
        lastChange_ = std::chrono::steady_clock::now();
    }
}
