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
    const std::size_t heldNow = held(Clock::now());
    Ack ack = Ack::Taken;
    if (heldNow >= limits_.heldWhenStuck) {
        ack = Ack::Stuck;
    } else if (idle_ <= jobs_.size() && !(threads_ < limits_.threads && startThread())) {
        if (threads_ == 0)
            ack = Ack::NoThread;
        else if (heldNow >= threads_)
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

bool Workers::tryAdd(std::function<void()> job)
{
    std::unique_lock lock(mutex_);
    if (idle_ <= jobs_.size() && !(threads_ < limits_.threads && startThread()))
        return false;
    jobs_.push_back(std::move(job));
    lock.unlock();
    ready_.notify_one();
    return true;
}

std::size_t Workers::threads() const
{
    const std::lock_guard lock(mutex_);
    return threads_;
}

// Called with the lock held: the threads on one job for so long that a mount seems to hold them.
std::size_t Workers::held(Clock::time_point now) const
{
    std::size_t count = 0;
    for (auto since = busySince_.begin(); since != busySince_.end() && now - *since >= limits_.heldAfter; ++since)
        ++count;
    return count;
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
        const auto since = busySince_.insert(Clock::now());
        lock.unlock();
        try {
            job();
        } catch (const std::exception&) {
            // Out of memory: the caller sees the answer end early, as a failure.
        }
        job = nullptr;
        lock.lock();
        busySince_.erase(since);
        ++idle_;
    }
}
