// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The random source of the deal, passed in so that a deal can be checked exactly.
#pragma once

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Takes the current time of day into the generator's state.
    virtual void reseedFromTimeOfDay() = 0;
    // The next number r with 0 <= r < 1.
    virtual float next() = 0;
};
