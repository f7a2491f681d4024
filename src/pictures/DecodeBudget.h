// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The memory that all picture decodes running at once may hold together.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>

class DecodeBudget {
public:
    explicit DecodeBudget(std::size_t bytes) : total_(bytes) {}

    // Waits until the bytes fit beside what the other decodes hold. False at once when they can
    // never fit, and false when a stop is requested while waiting. Only call it while holding nothing
    // of this budget, so that every wait ends once the others release.
    bool reserve(std::size_t bytes, std::stop_token stop);
    // Takes the bytes only if they fit now.
    bool tryReserve(std::size_t bytes);
    void release(std::size_t bytes);

private:
    const std::size_t total_;
    std::size_t held_ = 0;
    std::mutex mutex_;
    // Wakes the waits at every release and at once when their stop is requested.
    std::condition_variable_any released_;
};

// What one decode holds of a budget; given back when it goes.
class BudgetHold {
public:
    BudgetHold(DecodeBudget& budget, std::stop_token stop) : budget_(budget), stop_(std::move(stop)) {}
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
    std::stop_token stop_;
    std::size_t held_ = 0;
};
