// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real random source of the deal: a Mersenne Twister that the time of day stirs, never replaces.
#include "SystemRandom.h"

#include <cstdint>
#include <ctime>

SystemRandom::SystemRandom() : generator_(std::random_device{}()) {}

void SystemRandom::reseedFromTimeOfDay()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    reseed(static_cast<unsigned>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
}

void SystemRandom::reseed(unsigned secondsSinceMidnight)
{
    // The new state comes from the old state and the clock together: reseeds within the same
    // second still lead to different numbers.
    const auto word = [this] { return static_cast<std::uint32_t>(generator_()); };
    std::seed_seq seed{word(), word(), word(), word(), std::uint32_t{secondsSinceMidnight}};
    generator_.seed(seed);
}

float SystemRandom::next()
{
    return toUnit(static_cast<std::uint32_t>(generator_()));
}

float SystemRandom::toUnit(std::uint32_t word)
{
    // 24 bits fill a float's mantissa exactly, so the result can never round up to 1.0.
    return static_cast<float>(word >> 8) * 0x1p-24f;
}
