// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide values shared by the three windows; declarations only.
#pragma once

#include "game/MaybeNumber.h"

#include <array>
#include <cstdint>
#include <string>

inline constexpr int SlotCount = 32;
inline constexpr int FaceHolderCount = 16;

struct ProgramValues {
    std::string AppDir;       // the program's own directory followed by one "/"
    std::string PlayerDir;    // the player's own folder of subjects followed by one "/"; "" when there is none
    MaybeNumber ChosenTiles;  // tile count confirmed in the options dialog; empty until then
    MaybeNumber GameTiles;    // tile slots in play
    MaybeNumber GamePairs;    // pairs in play
    std::string Subject;      // chosen subject folder; "" means none
    std::array<std::int16_t, SlotCount + 1> TileFace{};  // face on each slot, -1 once matched
};
