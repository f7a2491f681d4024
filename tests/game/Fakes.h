// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Test doubles at the game's seams: a recording window, a scripted random source, a fake clock.
#pragma once

#include "BoardWindow.h"
#include "MemoryGame.h"
#include "PauseClock.h"
#include "RandomSource.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

struct RecordingWindow : BoardWindow {
    static constexpr int NoPicture = -2;
    static constexpr int Back = -1;

    float width = 5460;
    float narrowestAccepted = 0;  // a window that refuses narrower widths takes this one instead
    std::vector<float> widthsSet;
    std::array<int, 32> picture{};  // NoPicture, Back, or the face number
    std::array<bool, 32> visible{};
    std::vector<int> repainted;
    bool newEnabled = true;
    bool optionsEnabled = true;
    bool newFocused = false;
    ExitCaption exitCaption = ExitCaption::End;
    int movesCaption = 0;
    int optionsShown = 0;
    int endRequests = 0;
    std::function<void()> onOptions;

    RecordingWindow()
    {
        picture.fill(NoPicture);
        visible.fill(true);
    }

    void setWindowWidth(float twips) override
    {
        widthsSet.push_back(twips);
        width = twips < narrowestAccepted ? narrowestAccepted : twips;
    }
    float windowWidth() const override { return width; }
    void giveSlotBackPicture(int slot) override { picture.at(static_cast<std::size_t>(slot)) = Back; }
    void giveSlotFacePicture(int slot, int face) override { picture.at(static_cast<std::size_t>(slot)) = face; }
    void setSlotVisible(int slot, bool shown) override { visible.at(static_cast<std::size_t>(slot)) = shown; }
    void repaintSlotNow(int slot) override { repainted.push_back(slot); }
    void setNewEnabled(bool enabled) override { newEnabled = enabled; }
    bool isNewEnabled() const override { return newEnabled; }
    void focusNew() override { newFocused = true; }
    void setOptionsEnabled(bool enabled) override { optionsEnabled = enabled; }
    void setExitCaption(ExitCaption caption) override { exitCaption = caption; }
    void setMovesCaption(int moves) override { movesCaption = moves; }
    void mOpzioni_Click() override
    {
        ++optionsShown;
        if (onOptions)
            onOptions();
    }
    void endProgram() override { ++endRequests; }
};

// Gives the numbers of its script in turn; counts reseeds.
struct ScriptedRandom : RandomSource {
    std::vector<float> script;
    std::size_t position = 0;
    int reseeds = 0;
    std::vector<std::size_t> reseedPositions;

    void reseedFromTimeOfDay() override
    {
        ++reseeds;
        reseedPositions.push_back(position);
    }
    float next() override
    {
        if (position >= script.size())
            throw std::out_of_range("random script exhausted");
        return script[position++];
    }
};

// A clock that only moves when the pause sleeps; the hook runs inside the pause.
struct FakeClock : PauseClock {
    double time = 1000.0;
    std::vector<double> sleptUntil;
    std::function<void()> duringPause;

    double now() override { return time; }
    void sleepUntil(double deadline) override
    {
        sleptUntil.push_back(deadline);
        if (duringPause)
            duringPause();
        time = deadline;
    }
};

// The rules with all their seams faked.
struct GameFixture : ::testing::Test {
    ProgramValues values;
    RecordingWindow window;
    ScriptedRandom random;
    FakeClock clock;
    MemoryGame game{values, window, random, clock};
};
