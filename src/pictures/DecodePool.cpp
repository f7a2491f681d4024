// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes a subject's picture files ahead of the loop that takes them, on a pool of one worker per
// core (a few at most), within one memory budget.
#include "DecodePool.h"

#include "pictures/DecodeBudget.h"
#include "pictures/FacePicture.h"
#include "pictures/PicturesLog.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>

Q_LOGGING_CATEGORY(picturesLog, "duplora.pictures", QtWarningMsg)

namespace {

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
struct DecodePool::Taken {
    std::optional<QImage> decoded;  // once its decode has ended; a null image when it failed
    std::chrono::steady_clock::time_point started;  // on the pool's clock
    // Requested by take() alone, when the picture is late: its decode is told to stop and its worker
    // is left behind.
    std::stop_source passedOver;
};

// The state the pool shares with its workers, and that a worker left behind keeps alive after the
// pool has gone. Everything but the stop sources is guarded by `mutex`.
//
// Who changes `workers`, always under `mutex`: startWorkers() counts each thread it starts; a
// worker counts itself off when it finds no work left; and take(), when it passes over a late
// picture, counts that picture's worker off on its behalf, so that another can start in its place.
// A worker whose picture was passed over sees so once its decode returns, and ends without
// touching the count. So each worker is counted off exactly once, by itself or by take(), and the
// count is that of the workers still working for this pool: the destructor waits for it to reach 0.
//
// When the program ends, the pool's destructor has requested `stopping`, which every decode hears
// through its stop token: a decode ends at its next row or wait for memory, a read at its next
// answer from the file helper. A worker stuck in a read of a mount that does not answer is not
// waited for by the pool; main waits up to 500 ms for every worker of every pool
// (waitForAllWorkers), then ends the process with std::_Exit, so that no clean-up of the program's
// statics runs beneath a worker that still runs.
struct DecodePool::Shared {
    Shared(std::size_t count, std::size_t wanted, DecodeOne decode, Limits limits)
        : decode(std::move(decode)), limits(limits), count(count), wanted(wanted)
    {
    }

    // Work is left while fewer pictures have decoded than are wanted: the first pictures that
    // decode, in listing order, are all among those started.
    bool workLeft() const { return !stopping.stop_requested() && taken.size() < count && decoded < wanted; }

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
    bool warnedNoWorker = false;
    std::stop_source stopping;  // requested when the pool goes: every decode is told to stop
};

DecodePool::DecodePool(std::vector<std::string> paths, int pixels, const QColor& background, std::size_t wanted)
    : DecodePool(std::string(), std::make_shared<const std::vector<std::string>>(std::move(paths)), pixels, background,
                 wanted)
{
}

DecodePool::DecodePool(std::string folder, std::shared_ptr<const std::vector<std::string>> names, int pixels,
                       const QColor& background, std::size_t wanted)
    : DecodePool(std::move(folder), std::move(names), pixels, background, wanted, Limits{})
{
}

DecodePool::DecodePool(std::string folder, std::shared_ptr<const std::vector<std::string>> names, int pixels,
                       const QColor& background, std::size_t wanted, Limits limits)
    : DecodePool(
          names->size(), wanted,
          [folder = std::move(folder), names, pixels, background,
           budget = std::make_shared<DecodeBudget>(limits.budgetBytes)](std::size_t i, std::stop_token stop) {
              return decodeFacePicture(folder + (*names)[i], pixels, background, *budget, std::move(stop));
          },
          std::move(limits))
{
}

DecodePool::DecodePool(std::size_t count, std::size_t wanted, DecodeOne decode, Limits limits)
    : shared_(std::make_shared<Shared>(count, wanted, std::move(decode), limits))
{
    if (shared_->limits.workers <= 0)
        shared_->limits.workers = std::clamp(QThread::idealThreadCount(), 1, ::Limits::DecodeWorkersAtMost);
    const std::lock_guard lock(shared_->mutex);
    startWorkers();
}

DecodePool::~DecodePool()
{
    std::unique_lock lock(shared_->mutex);
    shared_->stopping.request_stop();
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
        } catch (const std::system_error& error) {
            --shared_->workers;
            workerEnds();
            if (shared_->workers == 0 && !shared_->warnedNoWorker) {
                shared_->warnedNoWorker = true;
                qCWarning(picturesLog) << "no thread can be started to decode pictures:" << error.what();
            }
            return;
        }
    }
}

QImage DecodePool::decodeOne(Shared& shared, std::size_t i, Taken& picture)
{
    try {
        // The decode hears both ways of being told to stop through one token.
        std::stop_source stop;
        const auto forward = [&stop] { stop.request_stop(); };
        const std::stop_callback whenPassedOver(picture.passedOver.get_token(), forward);
        const std::stop_callback whenThePoolGoes(shared.stopping.get_token(), forward);
        return shared.decode(i, stop.get_token());
    } catch (const std::bad_alloc&) {
        // A picture the system has no memory for is passed over like one that does not decode.
        return {};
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
        picture.started = shared->limits.clock();
        lock.unlock();
        QImage decoded = decodeOne(*shared, i, picture);
        lock.lock();
        if (picture.passedOver.stop_requested())
            return;  // left behind: take() has counted this worker off, and another has its place
        if (!decoded.isNull())
            ++shared->decoded;
        picture.decoded = std::move(decoded);
        shared->progress.notify_all();
    }
    --shared->workers;
    shared->progress.notify_all();
}

std::optional<QImage> DecodePool::take(std::size_t i, const std::function<bool()>& stop)
{
    const auto turn = shared_->limits.clock();
    auto eventsDue = std::chrono::steady_clock::now() + EventsEvery;
    std::unique_lock lock(shared_->mutex);
    for (;;) {
        // A picture no worker has taken up yet has its time counted from its turn: a worker is
        // free or about to be, unless no thread could be had for one, which is tried again here.
        const bool started = i < shared_->taken.size();
        if (started && shared_->taken[i].decoded)
            return std::move(*shared_->taken[i].decoded);
        // The limit is measured on the pool's clock; the window's events are handled on the real one.
        const auto now = std::chrono::steady_clock::now();
        const auto left = (started ? shared_->taken[i].started : turn) + shared_->limits.overdue - shared_->limits.clock();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            if (!started)
                return passOverUntaken(i);
            break;
        }
        if (shared_->workers == 0) {
            startWorkers();
            // No thread can be had for a worker: nothing will decode this picture, and the
            // loading ends with the pictures it has instead of waiting for one.
            if (shared_->workers == 0 && shared_->workLeft() && !started)
                return std::nullopt;
        }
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
        shared_->progress.wait_until(lock, std::min(now + left, eventsDue));
    }
    qCDebug(picturesLog) << "picture" << i << "passed over: not read and decoded within"
                         << shared_->limits.overdue.count() << "ms";
    --shared_->workers;
    shared_->taken[i].passedOver.request_stop();
    startWorkers();
    return QImage();
}

// Called with the lock held: picture i and any before it that no worker has taken up count as
// taken and failed, so that no worker takes them up later.
QImage DecodePool::passOverUntaken(std::size_t i)
{
    qCDebug(picturesLog) << "picture" << i << "passed over: no worker took it up within"
                         << shared_->limits.overdue.count() << "ms";
    while (shared_->taken.size() <= i)
        shared_->taken.emplace_back().decoded = QImage();
    return QImage();
}

QImage DecodePool::takeIfDone(std::size_t i)
{
    const std::lock_guard lock(shared_->mutex);
    if (i >= shared_->taken.size() || !shared_->taken[i].decoded)
        return {};
    return std::move(*shared_->taken[i].decoded);
}

bool DecodePool::waitForAllWorkers(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(running().mutex);
    return running().ended.wait_for(lock, timeout, [] { return running().threads == 0; });
}
