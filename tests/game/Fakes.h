// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The rules with their seams faked, for the game's tests.
#pragma once

#include "GameFakes.h"
#include "game/MemoryGame.h"

#include <gtest/gtest.h>

// The rules with all their seams faked.
struct GameFixture : ::testing::Test {
    ProgramValues values;
    RecordingWindow window;
    ScriptedRandom random;
    FakeClock clock;
    MemoryGame game{values, window, random, clock};
};
