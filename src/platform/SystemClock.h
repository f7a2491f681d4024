// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real clock of the pause: std::chrono::steady_clock, sleeping until the deadline.
#pragma once

#include "game/PauseClock.h"

class SystemClock : public PauseClock {
public:
    time_point now() override;
    void sleepUntil(time_point deadline) override;
};
