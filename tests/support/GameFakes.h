// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-ins at the game's seams, for the tests and the benchmarks: a window that records what the
// rules ask of it, a random source that gives a script, a clock that moves only when it sleeps.
#pragma once

#include "game/BoardWindow.h"
#include "game/PauseClock.h"
#include "game/RandomSource.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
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
    std::array<bool, 32> matched{};
    std::vector<int> repainted;
    bool newEnabled = true;
    bool optionsEnabled = true;
    bool newFocused = false;
    ExitCaption exitCaption = ExitCaption::End;
    int movesCaption = 0;
    int optionsShown = 0;
    int endRequests = 0;
    // What the options dialog gives back; nothing, as a dialog closed before a pick, when unset.
    std::function<std::optional<OptionsChoice>()> onOptions;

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
    void giveSlotBackPicture(int slot) override
    {
        picture.at(static_cast<std::size_t>(slot)) = Back;
        matched.at(static_cast<std::size_t>(slot)) = false;
    }
    void giveSlotFacePicture(int slot, int face) override { picture.at(static_cast<std::size_t>(slot)) = face; }
    void showSlotMatched(int slot) override { matched.at(static_cast<std::size_t>(slot)) = true; }
    void setSlotVisible(int slot, bool shown) override { visible.at(static_cast<std::size_t>(slot)) = shown; }
    void repaintSlotNow(int slot) override { repainted.push_back(slot); }
    void setNewEnabled(bool enabled) override { newEnabled = enabled; }
    void focusNew() override { newFocused = true; }
    void setOptionsEnabled(bool enabled) override { optionsEnabled = enabled; }
    void setExitCaption(ExitCaption caption) override { exitCaption = caption; }
    void setMovesCaption(int moves) override { movesCaption = moves; }
    std::optional<OptionsChoice> runOptionsDialog() override
    {
        ++optionsShown;
        return onOptions ? onOptions() : std::nullopt;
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
    static constexpr time_point Start = time_point(std::chrono::seconds(1000));
    time_point time = Start;
    std::vector<time_point> sleptUntil;
    std::function<void()> duringPause;

    time_point now() override { return time; }
    void sleepUntil(time_point deadline) override
    {
        sleptUntil.push_back(deadline);
        if (duringPause)
            duringPause();
        time = deadline;
    }
};
