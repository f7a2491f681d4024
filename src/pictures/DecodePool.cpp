// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes a subject's picture files ahead of the loop that takes them, on a pool of one worker per
// core, within one memory budget.
#include "DecodePool.h"

#include "pictures/DecodeBudget.h"
#include "pictures/FacePicture.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

enum class Stage { Decoding, Done, PassedOver };

constexpr auto EventsEvery = std::chrono::milliseconds(100);

// Every worker thread of every loading, left behind or not.
struct Running {
    std::mutex mutex;
    std::condition_variable ended;
    int threads = 0;
};

Running& running()
{
    static Running* const state = new Running;  // never destroyed: a worker may outlive main
    return *state;
}

void workerStarts()
{
    const std::lock_guard lock(running().mutex);
    ++running().threads;
}

void workerEnds()
{
    const std::lock_guard lock(running().mutex);
    --running().threads;
    running().ended.notify_all();
}

}  // namespace

// A picture a worker has taken up.
struct Taken {
    Stage stage = Stage::Decoding;
    QImage picture;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // Set for a picture passed over, and for all when the loading ends: its decode stops early and
    // gives back its memory.
    std::atomic<bool> givenUp{false};
};

struct DecodePool::Shared {
    Shared(std::size_t count, std::size_t wanted, DecodeOne decode, Limits limits)
        : decode(std::move(decode)), limits(limits), count(count), wanted(wanted)
    {
    }

    // Work is left while fewer pictures have decoded than are wanted: the first pictures that
    // decode, in listing order, are all among those started.
    bool workLeft() const { return !stopping && taken.size() < count && decoded < wanted; }

    DecodeOne decode;
    Limits limits;
    const std::size_t count;
    const std::size_t wanted;
    std::mutex mutex;
    std::condition_variable progress;
    // Picture i is taken[i] once a worker has taken it up; the pictures are taken in order, and a
    // folder of a million names holds only those taken. A deque keeps each in its place as it grows.
    std::deque<Taken> taken;
    std::size_t decoded = 0;
    int workers = 0;  // running and not left behind
    bool stopping = false;
};

DecodePool::DecodePool(std::vector<std::string> paths, int pixels, const QColor& background, std::size_t wanted)
    : DecodePool(std::string(), std::make_shared<const std::vector<std::string>>(std::move(paths)), pixels, background,
                 wanted)
{
}

DecodePool::DecodePool(std::string folder, std::shared_ptr<const std::vector<std::string>> names, int pixels,
                       const QColor& background, std::size_t wanted)
    : DecodePool(
          names->size(), wanted,
          [folder = std::move(folder), names, pixels, background,
           budget = std::make_shared<DecodeBudget>(BudgetBytes)](std::size_t i, const std::atomic<bool>& cancel) {
              return decodeFacePicture(folder + (*names)[i], pixels, background, *budget, cancel);
          },
          Limits{})
{
}

DecodePool::DecodePool(std::size_t count, std::size_t wanted, DecodeOne decode, Limits limits)
    : shared_(std::make_shared<Shared>(count, wanted, std::move(decode), limits))
{
    if (shared_->limits.workers <= 0)
        shared_->limits.workers = std::max(1, QThread::idealThreadCount());
    const std::lock_guard lock(shared_->mutex);
    startWorkers();
}

DecodePool::~DecodePool()
{
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    for (Taken& picture : shared_->taken)
        picture.givenUp = true;
    shared_->progress.notify_all();
    // A decode stops at its next row once cancelled; one stuck in a read is left to itself.
    shared_->progress.wait_for(lock, std::chrono::seconds(1), [this] { return shared_->workers == 0; });
}

void DecodePool::startWorkers()
{
    while (shared_->workLeft() && shared_->workers < shared_->limits.workers) {
        ++shared_->workers;
        workerStarts();
        try {
            std::thread(&DecodePool::work, shared_).detach();
        } catch (const std::system_error&) {
            --shared_->workers;
            workerEnds();
            return;
        }
    }
}

void DecodePool::work(const std::shared_ptr<Shared>& shared)
{
    struct Ends {
        ~Ends() { workerEnds(); }
    } ends;
    std::unique_lock lock(shared->mutex);
    while (shared->workLeft()) {
        const std::size_t i = shared->taken.size();
        Taken& picture = shared->taken.emplace_back();
        lock.unlock();
        QImage decoded;
        try {
            decoded = shared->decode(i, picture.givenUp);
        } catch (const std::bad_alloc&) {
            // A picture the system has no memory for is passed over like one that does not decode.
        }
        lock.lock();
        if (picture.stage == Stage::PassedOver)
            return;  // left behind: another worker has taken this one's place
        if (!decoded.isNull())
            ++shared->decoded;
        picture.picture = std::move(decoded);
        picture.stage = Stage::Done;
        shared->progress.notify_all();
    }
    --shared->workers;
    shared->progress.notify_all();
}

std::optional<QImage> DecodePool::take(std::size_t i, const std::function<bool()>& stop)
{
    auto eventsDue = std::chrono::steady_clock::now() + EventsEvery;
    std::unique_lock lock(shared_->mutex);
    for (;;) {
        // A picture no worker has taken up is not late: the pictures before it were all taken, so
        // a worker is free or about to be.
        const bool started = i < shared_->taken.size();
        if (started && shared_->taken[i].stage == Stage::Done)
            return std::move(shared_->taken[i].picture);
        const auto now = std::chrono::steady_clock::now();
        const auto due = started ? shared_->taken[i].started + shared_->limits.overdue : now + EventsEvery;
        if (started && now >= due)
            break;
        if (now >= eventsDue) {
            lock.unlock();
            QCoreApplication::processEvents();
            const bool stopped = stop && stop();
            lock.lock();
            if (stopped)
                return std::nullopt;
            eventsDue = std::chrono::steady_clock::now() + EventsEvery;
            continue;
        }
        shared_->progress.wait_until(lock, std::min(due, eventsDue));
    }
    --shared_->workers;
    shared_->taken[i].stage = Stage::PassedOver;
    shared_->taken[i].givenUp = true;
    startWorkers();
    return QImage();
}

QImage DecodePool::takeIfDone(std::size_t i)
{
    const std::lock_guard lock(shared_->mutex);
    if (i >= shared_->taken.size() || shared_->taken[i].stage != Stage::Done)
        return {};
    return std::move(shared_->taken[i].picture);
}

bool DecodePool::waitForAllWorkers(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(running().mutex);
    return running().ended.wait_for(lock, timeout, [] { return running().threads == 0; });
}
