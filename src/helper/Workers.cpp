// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The file helper's threads: a few at most, each taking the next job in turn, ending when they have
// had nothing to do for a while. Each thread says when it is inside a file-system call: only there
// can a mount hold it.
#include "Workers.h"

#include <cerrno>

#include <pthread.h>

namespace {

// The jobs keep their data on the heap: a small stack each keeps sixteen threads cheap in address
// space, which a limit on it may make scarce.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t StackBytes = std::size_t{4} << 20;
#else
constexpr std::size_t StackBytes = std::size_t{512} << 10;
#endif

// The workers the calling thread belongs to, if any.
thread_local Workers* currentWorkers = nullptr;

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

Workers::Workers(Limits limits) : limits_(limits) {}

void Workers::take(std::function<void()> job, Acknowledge acknowledge)
{
    using FileProtocol::Ack;
    std::unique_lock lock(mutex_);
    Ack ack = Ack::Taken;
    // A thread waiting for the game to take its bytes, or for a job, is no reason to turn a
    // request away: only threads held inside the file system make the helper stuck.
    if (idle_ <= jobs_.size() && !(threads_ < limits_.threads && startThread())) {
        if (threads_ == 0)
            ack = Ack::NoThread;
        else if (held(Clock::now()) >= threads_)
            ack = Ack::Stuck;
        else
            ack = Ack::Queued;
    }
    // Said before the job is queued, so that its answer cannot come ahead of the word.
    acknowledge(ack);
    if (ack == Ack::NoThread)
        return;
    if (ack == Ack::Stuck) {
        // The jobs already waiting would wait for ever too: each is told now, not left to the
        // next round of the listening thread.
        std::deque<Job> dropped;
        dropped.swap(jobs_);
        lock.unlock();
        for (Job& waiting : dropped) {
            if (waiting.acknowledge)
                waiting.acknowledge(Ack::Stuck);
        }
        return;
    }
    jobs_.push_back({std::move(job), ack == Ack::Queued ? std::move(acknowledge) : Acknowledge()});
    lock.unlock();
    ready_.notify_one();
}

void Workers::dropWaitingIfStuck()
{
    std::deque<Job> dropped;
    {
        const std::lock_guard lock(mutex_);
        if (jobs_.empty() || idle_ > 0 || threads_ == 0 || held(Clock::now()) < threads_)
            return;
        dropped.swap(jobs_);
    }
    for (Job& job : dropped) {
        if (job.acknowledge)
            job.acknowledge(FileProtocol::Ack::Stuck);
    }
}

bool Workers::tryAdd(std::function<void()> job)
{
    std::unique_lock lock(mutex_);
    if (idle_ <= jobs_.size() && !(threads_ < limits_.threads && startThread()))
        return false;
    jobs_.push_back({std::move(job), {}});
    lock.unlock();
    ready_.notify_one();
    return true;
}

std::size_t Workers::threads() const
{
    const std::lock_guard lock(mutex_);
    return threads_;
}

bool Workers::isHeld(const std::string& folder)
{
    const std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    // Forgotten after a while, unless a call in the folder is held still: asking again would only
    // hold another thread there.
    std::erase_if(heldFolders_, [&](const auto& entry) { return now - entry.second >= limits_.heldFolderAskedAgainAfter; });
    held(now);
    for (const auto& [heldFolder, since] : heldFolders_) {
        if (startsWith(folder, heldFolder))
            return true;
    }
    return false;
}

// Called with the lock held: the calls held for so long that a mount seems to hold them, each
// folder of theirs remembered.
std::size_t Workers::held(Clock::time_point now)
{
    std::size_t count = 0;
    for (const Call& call : calls_) {
        if (now - call.since < limits_.heldAfter)
            continue;
        ++count;
        heldFolders_.try_emplace(call.folder, now);
    }
    return count;
}

// Each thread keeps one call of its own, moved into the list of calls under way and back, so that a
// listing of a million entries costs no allocation per entry.
thread_local std::list<Workers::Call> spareCalls;

Workers::InFileSystem::InFileSystem(const std::string& folder) : workers_(currentWorkers)
{
    if (workers_ == nullptr)
        return;
    if (spareCalls.empty())
        spareCalls.emplace_back();
    spareCalls.front().folder.assign(folder);
    spareCalls.front().since = Clock::now();
    const std::lock_guard lock(workers_->mutex_);
    workers_->calls_.splice(workers_->calls_.end(), spareCalls, spareCalls.begin());
    call_ = std::prev(workers_->calls_.end());
}

// A call that was held lets its folder be asked again, unless another call there is still held.
Workers::InFileSystem::~InFileSystem()
{
    if (workers_ == nullptr)
        return;
    const int error = errno;  // what the call says of itself is kept for its caller
    const auto now = Clock::now();
    const std::lock_guard lock(workers_->mutex_);
    const bool wasHeld = now - call_->since >= workers_->limits_.heldAfter;
    if (wasHeld)
        workers_->heldFolders_.erase(call_->folder);
    spareCalls.splice(spareCalls.begin(), workers_->calls_, call_);
    if (wasHeld)
        workers_->held(now);
    errno = error;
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
            currentWorkers = static_cast<Workers*>(workers);
            currentWorkers->work();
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
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        --idle_;
        lock.unlock();
        try {
            if (job.acknowledge)
                job.acknowledge(FileProtocol::Ack::Taken);
            job.run();
        } catch (const std::exception&) {
            // Out of memory: the caller sees the answer end early, as a failure.
        }
        job = {};
        lock.lock();
        ++idle_;
    }
}
