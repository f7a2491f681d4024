// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The turns: tiles turned two by two, matches kept, mismatches paused and turned back, the end.
#include "Fakes.h"
#include "game/MemoryGame.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// Adds helpers for dealing a board and reading it back to GameFixture; the helpers and the game
// share the same values, window, random source and clock, so what a helper writes into values is
// what the game reads.
struct TurnsTest : GameFixture {

    // Writes the counts after Form_Load and before cmdNew_Click, and scripts one draw of 0.37 per
    // tile. For example, 16 tiles gives GamePairs 8.0 and 16 identical draws, so each deal of one
    // size gets the same script.
    void deal(int tiles)
    {
        game.Form_Load("/opt/duplora");
        values.Subject = "Forme";
        values.ChosenTiles = tiles;
        values.GameTiles = tiles;
        values.GamePairs = tiles / 2.0;
        random.script.assign(static_cast<std::size_t>(tiles), 0.37f);
        game.cmdNew_Click();
    }

    // The two slots of every face.
    std::map<int, std::vector<std::int16_t>> pairs(int tiles) const
    {
        // Keyed by face in ascending order, each face's slots in slot order. It must be read
        // before any match, since a matched slot's face becomes -1 and would gather under that
        // key.
        std::map<int, std::vector<std::int16_t>> slots;
        for (std::int16_t i = 0; i < tiles; ++i)
            slots[values.TileFace[static_cast<std::size_t>(i)]].push_back(i);
        return slots;
    }

    // Two slots that do not match.
    std::pair<std::int16_t, std::int16_t> mismatch() const
    {
        // Compares slots 1 to 31 with slot 0, skipping matched slots at -1. It assumes slot 0
        // itself is still in play.
        for (std::int16_t j = 1; j < 32; ++j) {
            if (values.TileFace[0] != values.TileFace[static_cast<std::size_t>(j)] &&
                values.TileFace[static_cast<std::size_t>(j)] != -1)
                return {0, j};
        }
        // Reached only when every checked slot shares slot 0's face or is already matched.
        throw std::logic_error("no mismatch on the board");
    }
};

// Eight pairs are found by two clicks each, so the move counter ends at 8: one move per pair of
// tiles turned.
TEST_F(TurnsTest, AGameWonWithoutAMismatchEndsAfterOneMovePerPair)
{
    deal(16);
    for (const auto& [face, slots] : pairs(16)) {
        game.imgHidden_Click(slots[0]);
        game.imgHidden_Click(slots[1]);
    }

    EXPECT_EQ(game.Moves, 8);
    EXPECT_EQ(window.movesCaption, 8);
    EXPECT_EQ(game.PairsLeft, 0);
    EXPECT_EQ(window.exitCaption, ExitCaption::End);
    EXPECT_TRUE(window.newEnabled);
    EXPECT_TRUE(window.newFocused);
    EXPECT_TRUE(window.optionsEnabled);
    EXPECT_TRUE(clock.sleptUntil.empty()) << "a match never pauses";
    EXPECT_EQ(window.endRequests, 0);
    for (int i = 0; i < 16; ++i) {
        // A matched slot leaves values at -1, while the window still holds its face picture.
        EXPECT_EQ(values.TileFace[static_cast<std::size_t>(i)], -1);
        EXPECT_GE(window.picture[static_cast<std::size_t>(i)], 0) << "slot " << i << " stays face up";
    }
}

TEST_F(TurnsTest, AMismatchIsShownForOneSecondThenTurnedBack)
{
    deal(16);
    const auto [first, second] = mismatch();
    std::vector<int> seenDuringPause;
    int captionDuringPause = -1;
    // The fake clock calls this hook inside the pause, so it records what the window showed
    // between the second click and the turn back.
    clock.duringPause = [&, first = first, second = second] {
        seenDuringPause = {window.picture[static_cast<std::size_t>(first)], window.picture[static_cast<std::size_t>(second)]};
        captionDuringPause = window.movesCaption;
    };

    game.imgHidden_Click(first);
    game.imgHidden_Click(second);

    ASSERT_EQ(clock.sleptUntil.size(), 1u);
    EXPECT_EQ(clock.sleptUntil[0], FakeClock::Start + std::chrono::seconds(1));
    EXPECT_EQ(seenDuringPause, (std::vector<int>{values.TileFace[static_cast<std::size_t>(first)],
                                                 values.TileFace[static_cast<std::size_t>(second)]}));
    EXPECT_EQ(captionDuringPause, 1) << "the counter is set before the pause";
    // Both tiles are repainted after the pause, in the order they were clicked.
    EXPECT_EQ(window.repainted, (std::vector<int>{first, second}));
    EXPECT_EQ(window.picture[static_cast<std::size_t>(first)], RecordingWindow::Back);
    EXPECT_EQ(window.picture[static_cast<std::size_t>(second)], RecordingWindow::Back);
    EXPECT_EQ(game.PickState, 1);
    EXPECT_EQ(game.PairsLeft, 8);
}

TEST_F(TurnsTest, IgnoredClicksChangeNothing)
{
    // Before the first deal.
    game.Form_Load("/opt/duplora");
    // No board has been dealt, so the click turns no picture and leaves PickState at 0.
    game.imgHidden_Click(0);
    EXPECT_EQ(window.picture[0], RecordingWindow::NoPicture);
    EXPECT_EQ(game.PickState, 0);

    deal(16);
    const auto faces = pairs(16);
    const auto& matched = faces.at(0);
    game.imgHidden_Click(matched[0]);
    // Picking the same tile again is not a second pick: PickState stays 2 and no move is counted.
    game.imgHidden_Click(matched[0]);  // the first tile again
    EXPECT_EQ(game.Moves, 0);
    EXPECT_EQ(game.PickState, 2);
    game.imgHidden_Click(matched[1]);
    EXPECT_EQ(game.Moves, 1);

    const auto repaintsBefore = window.repainted.size();
    // Clicks on matched tiles neither repaint nor count, and PickState stays 1, ready for a new
    // first pick.
    game.imgHidden_Click(matched[0]);  // a matched tile
    game.imgHidden_Click(matched[1]);
    EXPECT_EQ(window.repainted.size(), repaintsBefore);
    EXPECT_EQ(game.PickState, 1);
    EXPECT_EQ(game.Moves, 1);
}

TEST_F(TurnsTest, AbandoningLeavesTheBoardAsItIsAndIgnoresFurtherClicks)
{
    deal(16);
    const auto faces = pairs(16);
    game.imgHidden_Click(faces.at(2)[0]);

    game.cmdExit_Click();  // "Azzera"

    EXPECT_EQ(window.exitCaption, ExitCaption::End);
    EXPECT_TRUE(window.newEnabled);
    EXPECT_TRUE(window.optionsEnabled);
    EXPECT_EQ(window.endRequests, 0);
    EXPECT_EQ(window.picture[static_cast<std::size_t>(faces.at(2)[0])], 2) << "the first tile stays face up";
    EXPECT_EQ(game.PickState, 2);

    // After abandoning, the partner tile stays at the back and no move is counted, though the pair
    // would have matched.
    game.imgHidden_Click(faces.at(2)[1]);
    EXPECT_EQ(window.picture[static_cast<std::size_t>(faces.at(2)[1])], RecordingWindow::Back);
    EXPECT_EQ(game.Moves, 0);
}

TEST_F(TurnsTest, FineEndsTheProgramOnlyWhileNoGameRuns)
{
    game.Form_Load("/opt/duplora");
    game.cmdExit_Click();
    EXPECT_EQ(window.endRequests, 1);

    deal(16);
    // The first press during a game only abandons it; the second, with no game running, ends the
    // program.
    game.cmdExit_Click();
    EXPECT_EQ(window.endRequests, 1) << "during a game the button abandons";
    game.cmdExit_Click();
    EXPECT_EQ(window.endRequests, 2);
}

TEST_F(TurnsTest, AGameWithoutTilesEndsOnlyByAbandoning)
{
    // With no tiles nothing can be matched, so New stays disabled until the game is abandoned.
    deal(0);
    EXPECT_FALSE(window.newEnabled);
    EXPECT_EQ(game.PairsLeft, 0);
    game.cmdExit_Click();
    EXPECT_TRUE(window.newEnabled);
    EXPECT_EQ(window.endRequests, 0);
}

TEST_F(TurnsTest, TheCounterStopsAtItsLargestValue)
{
    deal(16);
    // Starting at the largest 16-bit value, one more move would overflow; the counter and its
    // caption both stay at 32767.
    game.Moves = std::numeric_limits<std::int16_t>::max();
    const auto [first, second] = mismatch();
    game.imgHidden_Click(first);
    game.imgHidden_Click(second);
    EXPECT_EQ(game.Moves, 32767);
    EXPECT_EQ(window.movesCaption, 32767);
}

// The game's states, reached by the steps a player can take: whether a game runs, what the window
// offers, and what "Fine"/"Azzera" does.
enum class Step { Deal, Exit, FindEveryPair };

// One reachable state: the steps taken, then what the game and window must show after them.
// endRequests counts program ends asked for.
struct StateCase {
    const char* name;
    std::vector<Step> steps;
    bool running;
    bool optionsEnabled;
    ExitCaption caption;
    int endRequests;
};

// Mixes in TurnsTest so that the steps can reuse deal and pairs.
struct StateTable : TurnsTest, ::testing::WithParamInterface<StateCase> {};

TEST_P(StateTable, TheRulesKeepTheStateAndTellTheWindow)
{
    const StateCase& c = GetParam();
    game.Form_Load("/opt/duplora");
    for (Step step : c.steps) {
        switch (step) {
        case Step::Deal:
            // Each deal starts from a fresh ScriptedRandom, so a second deal inherits nothing from
            // the first; deal then scripts it again.
            random = ScriptedRandom{};
            deal(16);
            break;
        case Step::Exit:
            game.cmdExit_Click();
            break;
        case Step::FindEveryPair:
            // pairs is read once, before any click, while the board still holds every face.
            for (const auto& [face, slots] : pairs(16)) {
                game.imgHidden_Click(slots[0]);
                game.imgHidden_Click(slots[1]);
            }
            break;
        }
    }
    EXPECT_EQ(game.GameRunning, c.running);
    EXPECT_EQ(window.newEnabled, !c.running) << "\"VIA\" is offered exactly while no game runs";
    EXPECT_EQ(window.optionsEnabled, c.optionsEnabled);
    EXPECT_EQ(window.exitCaption, c.caption);
    EXPECT_EQ(window.endRequests, c.endRequests);
}

// Each case's name becomes the test's name, so it holds only letters.
INSTANTIATE_TEST_SUITE_P(
    Turns, StateTable,
    ::testing::Values(StateCase{"BeforeTheFirstDeal", {}, false, true, ExitCaption::End, 0},
                      StateCase{"FineBeforeTheFirstDeal", {Step::Exit}, false, true, ExitCaption::End, 1},
                      StateCase{"ADeal", {Step::Deal}, true, false, ExitCaption::Abandon, 0},
                      StateCase{"Azzera", {Step::Deal, Step::Exit}, false, true, ExitCaption::End, 0},
                      StateCase{"FineAfterAzzera", {Step::Deal, Step::Exit, Step::Exit}, false, true, ExitCaption::End, 1},
                      StateCase{"TheLastPairFound", {Step::Deal, Step::FindEveryPair}, false, true, ExitCaption::End, 0},
                      StateCase{"ADealAfterAWin", {Step::Deal, Step::FindEveryPair, Step::Deal}, true, false,
                                ExitCaption::Abandon, 0}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

}  // namespace
