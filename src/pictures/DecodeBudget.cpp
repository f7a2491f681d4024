// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The memory that all picture decodes running at once may hold together.
#include "DecodeBudget.h"

bool DecodeBudget::reserve(std::size_t bytes, std::stop_token stop)
{
    // Bytes beyond the whole budget could never fit, so this fails before waiting.
    if (bytes > total_)
        return false;
    std::unique_lock lock(mutex_);
    // False only when the stop is requested before the bytes fit.
    if (!released_.wait(lock, stop, [&] { return held_ + bytes <= total_; }))
        return false;
    held_ += bytes;
    return true;
}

bool DecodeBudget::tryReserve(std::size_t bytes)
{
    const std::lock_guard lock(mutex_);
    // Compared as total_ - held_, which cannot wrap because held_ never exceeds total_, where
    // held_ + bytes could overflow.
    if (bytes > total_ - held_)
        return false;
    held_ += bytes;
    return true;
}

void DecodeBudget::release(std::size_t bytes)
{
    {
        const std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    // Every waiter is woken, since waits of any size may now fit.
    released_.notify_all();
}

bool BudgetHold::wait(std::size_t bytes)
{
    if (!budget_.reserve(bytes, stop_))
        return false;
    held_ += bytes;
    return true;
}

bool BudgetHold::grow(std::size_t bytes)
{
    if (!budget_.tryReserve(bytes))
        return false;
    held_ += bytes;
    return true;
}

void BudgetHold::releaseAll()
{
    // Whatever wait() and grow() added goes back in one release.
    if (held_ > 0)
        budget_.release(held_);
    held_ = 0;
}
