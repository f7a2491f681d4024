// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real random source of the deal: a Mersenne Twister that the time of day stirs, never replaces.
#pragma once

#include "game/RandomSource.h"

#include <cstdint>
#include <random>

class SystemRandom : public RandomSource {
public:
    SystemRandom();
    void reseedFromTimeOfDay() override;
    float next() override;

    // The reseed itself, with the seconds since midnight given.
    void reseed(unsigned secondsSinceMidnight);
    // A word of the generator as a number from 0 up to, never reaching, 1.
    static float toUnit(std::uint32_t word);

private:
    std::mt19937 generator_;
};
