// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes a subject's picture files ahead of the loop that takes them, on a pool of one worker per
// core (a few at most), within one memory budget.
#pragma once

#include "platform/Limits.h"

#include <QColor>
#include <QImage>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class DecodePool {
public:
    // The decode of picture `index`; it is to end early, with any result, once `stop` is requested.
    using DecodeOne = std::function<QImage(std::size_t index, std::stop_token stop)>;

    struct Limits {
        // How long a picture may take, from the start of its read, before it is passed over.
        std::chrono::milliseconds overdue = ::Limits::PictureOverdue;
        // 0: one per core, DecodeWorkersAtMost at most. Tests set it, so that a machine of two cores
        // checks what one of sixteen does.
        int workers = 0;
        std::size_t budgetBytes = ::Limits::DecodeBudgetBytes;
        // The clock that limit is measured on: read as a worker takes a picture up, and by take()
        // while it waits. Tests pass one they move on themselves, so that the limit is checked
        // without waiting for it.
        std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
    };

    // Decodes the picture files (raw byte paths) to squares of the given pixels, transparent parts in
    // the background colour, until `wanted` of them have decoded.
    DecodePool(std::vector<std::string> paths, int pixels, const QColor& background, std::size_t wanted);
    // The same with the files of a folder (its path followed by "/"), named as they were listed.
    DecodePool(std::string folder, std::shared_ptr<const std::vector<std::string>> names, int pixels,
               const QColor& background, std::size_t wanted);
    // The same within limits of its own.
    DecodePool(std::string folder, std::shared_ptr<const std::vector<std::string>> names, int pixels,
               const QColor& background, std::size_t wanted, Limits limits);
    // The same with any decode of the pictures 0 to count - 1.
    DecodePool(std::size_t count, std::size_t wanted, DecodeOne decode, Limits limits);
    // Stops the decodes not yet taken. A worker that was left behind is not waited for.
    ~DecodePool();
    DecodePool(const DecodePool&) = delete;
    DecodePool& operator=(const DecodePool&) = delete;

    // Picture i, a null image when it does not decode or has not decoded `overdue` after its read
    // began (or after this call, while no worker has taken it up). Pictures are taken in ascending order. Window events are handled at least every 100 ms
    // meanwhile, and `stop` is asked each time: nothing when it answers true, and nothing when no
    // thread can be started for a worker (said once on standard error). A picture passed over
    // for being late leaves its worker behind, and another worker takes its place.
    std::optional<QImage> take(std::size_t i, const std::function<bool()>& stop);
    // The same with nothing to stop it.
    QImage take(std::size_t i) { return take(i, {}).value_or(QImage()); }
    // Picture i if it has decoded by now, else a null image; never waits.
    QImage takeIfDone(std::size_t i);

    // Waits up to the timeout for every worker, those left behind included, to end; false when one
    // still runs. The program ends once they have.
    static bool waitForAllWorkers(std::chrono::milliseconds timeout);

    // The memory that the decodes of one subject hold together.
    static constexpr std::size_t BudgetBytes = ::Limits::DecodeBudgetBytes;

private:
    struct Taken;
    struct Shared;
    static QImage decodeOne(Shared& shared, std::size_t i, Taken& picture);
    static void work(const std::shared_ptr<Shared>& shared);
    void startWorkers();
    QImage passOverUntaken(std::size_t i);

    std::shared_ptr<Shared> shared_;
};
