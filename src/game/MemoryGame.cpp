// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the board, driven by the main window's events and answering through BoardWindow.
#include "MemoryGame.h"

#include "game/BoardGeometry.h"

#include <cmath>
#include <limits>

namespace {
constexpr std::int16_t Matched = -1;
}

MemoryGame::MemoryGame(ProgramValues& values, BoardWindow& window, RandomSource& random, PauseClock& clock)
    : values_(values), window_(window), random_(random), clock_(clock)
{
}

void MemoryGame::Form_Load(const std::string& programDir, const std::string& playerDir)
{
    values_.AppDir = programDir + "/";
    values_.PlayerDir = playerDir.empty() ? std::string() : playerDir + "/";
    values_.GameTiles = 16;
    values_.GamePairs = 8;
}

void MemoryGame::mOpzioni_Click()
{
    // No subject while the dialog is open: a dialog closed before a pick leaves none.
    values_.Subject.clear();
    if (const std::optional<OptionsChoice> choice = window_.runOptionsDialog()) {
        values_.Subject = choice->subject;
        values_.ChosenTiles = choice->chosenTiles;
        values_.GameTiles = choice->gameTiles;
    }
    if (!values_.Subject.empty()) {
        values_.GamePairs = values_.GameTiles.number() / 2;
        ArrangeBoard();
        setGameRunning(false);
    } else {
        window_.setOptionsEnabled(true);
    }
}

void MemoryGame::setGameRunning(bool running)
{
    GameRunning = running;
    window_.setNewEnabled(!running);
}

std::int16_t MemoryGame::gameTiles() const
{
    return static_cast<std::int16_t>(values_.GameTiles.number());
}

void MemoryGame::hideSlots(int first, int last)
{
    for (int i = first; i <= last; ++i)
        window_.setSlotVisible(i, false);
}

void MemoryGame::ArrangeBoard()
{
    using namespace BoardGeometry;
    const std::int16_t tiles = gameTiles();
    const std::int16_t remainder = tiles % RowsPerColumn;
    const std::int16_t fill = remainder > 0 ? RowsPerColumn - remainder : 0;

    window_.setWindowWidth(static_cast<float>(LeftMargin + ColumnWidth * (tiles + fill) / 4.0));

    for (int i = 0; i <= tiles - 1; ++i) {
        window_.giveSlotBackPicture(i);
        window_.setSlotVisible(i, true);
    }

    // Fewer tiles than chosen: the subject had too few pictures, so the last column has empty places.
    if (values_.GameTiles < values_.ChosenTiles)
        hideSlots(tiles, tiles + fill - 1);

    // A board of fewer than four columns still gets a window four columns wide; the slots of those
    // columns that are not in play are hidden.
    if (window_.windowWidth() < MinimumWidth) {
        window_.setWindowWidth(MinimumWidth);
        hideSlots(tiles + fill, LastSlotHiddenAtMinimum);
    }
}

std::int16_t MemoryGame::drawFreeSlot(std::int16_t& freeCount)
{
    // The product stays in double precision: rounding it to single precision could lift a value
    // just below a whole number up to it.
    const double r = random_.next();
    const auto k = static_cast<std::int16_t>(std::floor(static_cast<double>(static_cast<float>(freeCount)) * r));
    const std::int16_t slot = FreeSlots[k];
    // Later entries move down one place, so the list stays in ascending slot order.
    for (int j = k; j <= freeCount - 2; ++j)
        FreeSlots[j] = FreeSlots[j + 1];
    --freeCount;
    return slot;
}

void MemoryGame::cmdNew_Click()
{
    if (values_.Subject.empty())
        mOpzioni_Click();

    window_.setOptionsEnabled(false);
    Moves = 0;
    PairsLeft = static_cast<std::int16_t>(values_.GamePairs.number());
    window_.setMovesCaption(0);
    ArrangeBoard();

    const std::int16_t tiles = gameTiles();
    for (std::int16_t i = 0; i <= tiles - 1; ++i)
        FreeSlots[i] = i;
    std::int16_t freeCount = tiles;

    const auto pairs = static_cast<std::int16_t>(values_.GamePairs.number());
    for (std::int16_t p = 0; p <= pairs - 1; ++p) {
        random_.reseedFromTimeOfDay();
        values_.TileFace[drawFreeSlot(freeCount)] = p;
        values_.TileFace[drawFreeSlot(freeCount)] = p;
    }

    PickState = 1;
    setGameRunning(true);
    window_.setExitCaption(ExitCaption::Abandon);
}

void MemoryGame::imgHidden_Click(std::int16_t Index)
{
    if (!GameRunning || values_.TileFace[Index] == Matched || (PickState == 2 && Index == Picked[1]))
        return;

    // Repainted at once so that the face is seen during the pause that may follow.
    window_.giveSlotFacePicture(Index, values_.TileFace[Index]);
    window_.repaintSlotNow(Index);

    if (PickState == 1) {
        Picked[1] = Index;
        PickState = 2;
        return;
    }

    if (Moves < std::numeric_limits<std::int16_t>::max())
        ++Moves;
    window_.setMovesCaption(Moves);
    Picked[2] = Index;
    if (values_.TileFace[Picked[1]] == values_.TileFace[Picked[2]]) {
        values_.TileFace[Picked[1]] = Matched;
        values_.TileFace[Picked[2]] = Matched;
        window_.showSlotMatched(Picked[1]);
        window_.showSlotMatched(Picked[2]);
        --PairsLeft;
    } else {
        Pause(std::chrono::seconds(1));
        window_.giveSlotBackPicture(Picked[1]);
        window_.giveSlotBackPicture(Picked[2]);
    }
    PickState = 1;

    if (PairsLeft == 0) {
        cmdExit_Click();
        window_.focusNew();
        window_.setOptionsEnabled(true);
    }
}

void MemoryGame::Pause(std::chrono::duration<double> wait)
{
    const PauseClock::time_point deadline =
        clock_.now() + std::chrono::duration_cast<PauseClock::time_point::duration>(wait);
    while (clock_.now() < deadline)
        clock_.sleepUntil(deadline);
}

void MemoryGame::cmdExit_Click()
{
    if (!GameRunning) {
        window_.endProgram();
        return;
    }
    window_.setExitCaption(ExitCaption::End);
    setGameRunning(false);
    window_.setOptionsEnabled(true);
}
