// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The memory that all picture decodes running at once may hold together.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

class DecodeBudget {
public:
    explicit DecodeBudget(std::size_t bytes) : total_(bytes) {}

    std::size_t total() const { return total_; }

    // Waits until the bytes fit beside what the other decodes hold. False at once when they can
    // never fit, and false when `cancel` is set while waiting. Only call it while holding nothing
    // of this budget, so that every wait ends once the others release.
    bool reserve(std::size_t bytes, const std::atomic<bool>& cancel);
    // Takes the bytes only if they fit now.
    bool tryReserve(std::size_t bytes);
    void release(std::size_t bytes);

private:
    const std::size_t total_;
    std::size_t held_ = 0;
    std::mutex mutex_;
    std::condition_variable released_;
};

// What one decode holds of a budget; given back when it goes.
class BudgetHold {
public:
    BudgetHold(DecodeBudget& budget, const std::atomic<bool>& cancel) : budget_(budget), cancel_(cancel) {}
    ~BudgetHold() { releaseAll(); }
    BudgetHold(const BudgetHold&) = delete;
    BudgetHold& operator=(const BudgetHold&) = delete;

    // Waits for the bytes; only while holding nothing.
    bool wait(std::size_t bytes);
    // Adds the bytes to what is held only if they fit now.
    bool grow(std::size_t bytes);
    void releaseAll();
    std::size_t held() const { return held_; }

private:
    DecodeBudget& budget_;
    const std::atomic<bool>& cancel_;
    std::size_t held_ = 0;
};
