// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The memory that all picture decodes running at once may hold together.
#include "DecodeBudget.h"

bool DecodeBudget::reserve(std::size_t bytes, const std::atomic<bool>& cancel)
{
    if (bytes > total_)
        return false;
    std::unique_lock lock(mutex_);
    // The cancel flag is set by others without this lock, so the wait looks at it now and then.
    while (held_ + bytes > total_) {
        if (cancel.load())
            return false;
        released_.wait_for(lock, std::chrono::milliseconds(50));
    }
    held_ += bytes;
    return true;
}

bool DecodeBudget::tryReserve(std::size_t bytes)
{
    const std::lock_guard lock(mutex_);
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
    released_.notify_all();
}

bool BudgetHold::wait(std::size_t bytes)
{
    if (!budget_.reserve(bytes, cancel_))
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
    if (held_ > 0)
        budget_.release(held_);
    held_ = 0;
}
