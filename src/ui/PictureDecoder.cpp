// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes a subject's picture files ahead of the loop that takes them, on a pool of one worker per
// core, within one memory budget.
#include "PictureDecoder.h"

#include "ui/DecodeBudget.h"
#include "ui/PictureLoader.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

enum class Stage { Waiting, Decoding, Done, PassedOver };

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

struct PictureDecoder::Shared {
    Shared(std::size_t count, std::size_t wanted, Decode decode, Limits limits)
        : decode(std::move(decode)), limits(limits), wanted(wanted), stages(count, Stage::Waiting), pictures(count), started(count),
          givenUp(new std::atomic<bool>[count]{})
    {
    }

    // Work is left while fewer pictures have decoded than are wanted: the first pictures that
    // decode, in listing order, are all among those started.
    bool workLeft() const { return !stopping && next < stages.size() && decoded < wanted; }

    Decode decode;
    Limits limits;
    std::size_t wanted;
    std::mutex mutex;
    std::condition_variable progress;
    std::vector<Stage> stages;
    std::vector<QImage> pictures;
    std::vector<std::chrono::steady_clock::time_point> started;
    std::size_t next = 0;
    std::size_t decoded = 0;
    int workers = 0;  // running and not left behind
    bool stopping = false;
    // Set for a picture passed over, and for all when the loading ends: its decode stops early
    // and gives back its memory.
    std::unique_ptr<std::atomic<bool>[]> givenUp;
};

PictureDecoder::PictureDecoder(std::vector<std::string> paths, int pixels, std::size_t wanted)
    : PictureDecoder(
          paths.size(), wanted,
          [paths, pixels, budget = std::make_shared<DecodeBudget>(BudgetBytes)](std::size_t i,
                                                                                 const std::atomic<bool>& cancel) {
              return decodeFacePicture(paths[i], pixels, *budget, cancel);
          },
          Limits{})
{
}

PictureDecoder::PictureDecoder(std::size_t count, std::size_t wanted, Decode decode, Limits limits)
    : shared_(std::make_shared<Shared>(count, wanted, std::move(decode), limits))
{
    if (shared_->limits.workers <= 0)
        shared_->limits.workers = std::max(1, QThread::idealThreadCount());
    const std::lock_guard lock(shared_->mutex);
    startWorkers();
}

PictureDecoder::~PictureDecoder()
{
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    for (std::size_t i = 0; i < shared_->stages.size(); ++i)
        shared_->givenUp[i] = true;
    shared_->progress.notify_all();
    // A decode stops at its next row once cancelled; one stuck in a read is left to itself.
    shared_->progress.wait_for(lock, std::chrono::seconds(1), [this] { return shared_->workers == 0; });
}

void PictureDecoder::startWorkers()
{
    while (shared_->workLeft() && shared_->workers < shared_->limits.workers) {
        ++shared_->workers;
        workerStarts();
        try {
            std::thread(&PictureDecoder::work, shared_).detach();
        } catch (const std::system_error&) {
            --shared_->workers;
            workerEnds();
            return;
        }
    }
}

void PictureDecoder::work(const std::shared_ptr<Shared>& shared)
{
    struct Ends {
        ~Ends() { workerEnds(); }
    } ends;
    std::unique_lock lock(shared->mutex);
    while (shared->workLeft()) {
        const std::size_t i = shared->next++;
        if (shared->stages[i] != Stage::Waiting)
            continue;
        shared->stages[i] = Stage::Decoding;
        shared->started[i] = std::chrono::steady_clock::now();
        lock.unlock();
        QImage picture;
        try {
            picture = shared->decode(i, shared->givenUp[i]);
        } catch (const std::bad_alloc&) {
            // A picture the system has no memory for is passed over like one that does not decode.
        }
        lock.lock();
        if (shared->stages[i] == Stage::PassedOver)
            return;  // left behind: another worker has taken this one's place
        if (!picture.isNull())
            ++shared->decoded;
        shared->pictures[i] = std::move(picture);
        shared->stages[i] = Stage::Done;
        shared->progress.notify_all();
    }
    --shared->workers;
    shared->progress.notify_all();
}

std::optional<QImage> PictureDecoder::take(std::size_t i, const std::function<bool()>& stop)
{
    auto eventsDue = std::chrono::steady_clock::now() + EventsEvery;
    std::unique_lock lock(shared_->mutex);
    for (;;) {
        if (shared_->stages[i] == Stage::Done)
            return std::move(shared_->pictures[i]);
        const auto now = std::chrono::steady_clock::now();
        // A picture waiting for a worker is not late: the pictures before it were all taken, so a
        // worker is free or about to be.
        const bool decoding = shared_->stages[i] == Stage::Decoding;
        const auto due = decoding ? shared_->started[i] + shared_->limits.overdue : now + EventsEvery;
        if (decoding && now >= due)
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
    shared_->stages[i] = Stage::PassedOver;
    shared_->givenUp[i] = true;
    startWorkers();
    return QImage();
}

QImage PictureDecoder::takeIfDone(std::size_t i)
{
    const std::lock_guard lock(shared_->mutex);
    if (shared_->stages[i] != Stage::Done)
        return {};
    return std::move(shared_->pictures[i]);
}

bool PictureDecoder::waitForAllWorkers(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(running().mutex);
    return running().ended.wait_for(lock, timeout, [] { return running().threads == 0; });
}
