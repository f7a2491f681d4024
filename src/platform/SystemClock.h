// The real clock of the pause: std::chrono::steady_clock, sleeping until the deadline.
#pragma once

#include "PauseClock.h"

class SystemClock : public PauseClock {
public:
    double now() override;
    void sleepUntil(double deadline) override;
};
