// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the board: start-up values, layout, the deal, the turns, the end and abandoning of a game.
#pragma once

#include "game/BoardWindow.h"
#include "game/PauseClock.h"
#include "game/ProgramValues.h"
#include "game/RandomSource.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

class MemoryGame {
public:
    MemoryGame(ProgramValues& values, BoardWindow& window, RandomSource& random, PauseClock& clock);

    // The start-up values, set by the main window's load step: the program's folder, and the
    // player's folder of subjects where it could be made ("" where it could not).
    void Form_Load(const std::string& programDir, const std::string& playerDir = {});
    // The options dialog, then the board laid out for the subject chosen in it, if any.
    void mOpzioni_Click();
    void ArrangeBoard();
    void cmdNew_Click();
    void imgHidden_Click(std::int16_t Index);
    void cmdExit_Click();
    void Pause(std::chrono::duration<double> wait);

    // From the deal to the last pair or "Azzera"; "VIA" is offered exactly while no game runs.
    bool GameRunning = false;
    std::int16_t PickState = 0;  // 0 before the first deal, 1 awaiting the first tile, 2 the second
    std::array<std::int16_t, 3> Picked{};  // [1] first tile of the turn, [2] the second
    std::int16_t Moves = 0;
    std::int16_t PairsLeft = 0;
    std::array<std::int16_t, SlotCount + 1> FreeSlots{};  // the deal's slots without a face yet

private:
    void setGameRunning(bool running);
    std::int16_t gameTiles() const;
    std::int16_t drawFreeSlot(std::int16_t& freeCount);
    void hideSlots(int first, int last);

    ProgramValues& values_;
    BoardWindow& window_;
    RandomSource& random_;
    PauseClock& clock_;
};
