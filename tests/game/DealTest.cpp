// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The deal: faces handed out two slots each, drawn from the ascending list of free slots.
#include "Fakes.h"
#include "game/MemoryGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace {

// Loads the form and sets a subject, so that cmdNew_Click deals straight away without first
// opening the options.
struct DealTest : GameFixture {

    void SetUp() override
    {
        game.Form_Load("/opt/duplora");
        values.Subject = "Forme";
    }

    // The chosen and in-play counts are kept equal, and the pairs are set to half of them as a
    // double.
    void setTiles(int tiles)
    {
        values.ChosenTiles = tiles;
        values.GameTiles = tiles;
        values.GamePairs = tiles / 2.0;
    }
};

// Each draw r picks the whole part of (free slots × r) as an index into the ascending free list.
// Pair 0: 6 × 0.50 = 3 takes slot 3, then 5 × 0.10 = 0.5 takes slot 0. Pair 1: 4 × 0.99 takes
// index 3, slot 5, then 3 × 0.40 takes index 1, slot 2. Pair 2: 2 × 0.70 takes slot 4, and 0.30 of
// the last free slot takes slot 1.
TEST_F(DealTest, TheWorkedDealOfSixTiles)
{
    setTiles(6);
    random.script = {0.50f, 0.10f, 0.99f, 0.40f, 0.70f, 0.30f};

    game.cmdNew_Click();

    const std::vector<int> faces(values.TileFace.begin(), values.TileFace.begin() + 6);
    EXPECT_EQ(faces, (std::vector<int>{0, 2, 1, 0, 2, 1}));
    EXPECT_EQ(random.reseedPositions, (std::vector<std::size_t>{0, 2, 4})) << "one reseed before each pair's first draw";
}

TEST_F(DealTest, ThePositionIsTakenFromTheProductInDoublePrecision)
{
    // The largest float below 5/6: 6 * r rounded to a float would be 5.0 and pick the sixth slot.
    const float r = 5.0f / 6.0f;
    // These three asserts pin r as the float just under 5/6 whose product with 6, rounded to a
    // float, gives exactly 5.
    ASSERT_LT(static_cast<double>(r), 5.0 / 6.0);
    ASSERT_GT(std::nextafter(r, 1.0f), 5.0 / 6.0);
    ASSERT_EQ(static_cast<float>(static_cast<double>(r) * 6.0), 5.0f);
    setTiles(6);
    random.script = {r, 0, 0, 0, 0, 0};

    game.cmdNew_Click();

    // In double precision 6 × r is just under 5, so its whole part is 4. Slot 4 takes face 0, the
    // next draw of 0 takes slot 0, and slot 5 gets another face.
    EXPECT_EQ(values.TileFace[4], 0) << "k = 4 picks slot 4";
    EXPECT_EQ(values.TileFace[0], 0);
    EXPECT_NE(values.TileFace[5], 0);
}

// A fresh ScriptedRandom per count restarts the reseed counter, so each count is checked on its
// own: 8 reseeds for 16 tiles and 16 for 32.
TEST_F(DealTest, EveryPairReseedsOnce)
{
    for (int tiles : {16, 32}) {
        setTiles(tiles);
        random = ScriptedRandom{};
        random.script.assign(static_cast<std::size_t>(tiles), 0.5f);
        game.cmdNew_Click();
        EXPECT_EQ(random.reseeds, tiles / 2) << tiles << " tiles";
    }
}

// The fixed seed makes all 850 deals (17 even counts from 0 to 32, 50 rounds each) repeat exactly.
// The upper bound keeps every draw below 1, as the deal needs.
TEST_F(DealTest, RandomDealsPutEveryFaceOnExactlyTwoSlotsAndTouchNothingBeyond)
{
    std::mt19937 generator(12345);
    std::uniform_real_distribution<float> unit(0.0f, std::nextafter(1.0f, 0.0f));
    for (int tiles = 0; tiles <= 32; tiles += 2) {
        for (int round = 0; round < 50; ++round) {
            setTiles(tiles);
            // 99 is no face any deal gives, so a slot still holding it was not touched.
            values.TileFace.fill(99);
            random = ScriptedRandom{};
            for (int i = 0; i < tiles; ++i)
                random.script.push_back(unit(generator));

            game.cmdNew_Click();

            std::map<int, int> count;
            for (int i = 0; i < tiles; ++i)
                ++count[values.TileFace[static_cast<std::size_t>(i)]];
            // Exactly tiles/2 distinct faces must appear, each within 0 to tiles/2 - 1 and each on
            // two slots. Slots from tiles through 32 must keep the marker.
            ASSERT_EQ(static_cast<int>(count.size()), tiles / 2) << tiles << " tiles";
            for (const auto& [face, slots] : count) {
                ASSERT_GE(face, 0);
                ASSERT_LT(face, tiles / 2);
                ASSERT_EQ(slots, 2) << "face " << face;
            }
            for (int i = tiles; i <= 32; ++i)
                ASSERT_EQ(values.TileFace[static_cast<std::size_t>(i)], 99) << "slot " << i;
            ASSERT_EQ(game.PairsLeft, tiles / 2);
        }
    }
}

// Picks, moves and pictures are set to leftovers from another game. The deal must reset the move
// count, the pick state and the pairs left, and must show backs on slots 0 to 15. It must disable
// New and Options, switch the exit caption to Abandon, and leave the picks alone.
TEST_F(DealTest, TheDealStartsAGameFaceDown)
{
    setTiles(16);
    random.script.assign(16, 0.25f);
    game.Picked = {0, 7, 9};
    game.Moves = 12;
    window.picture.fill(5);

    game.cmdNew_Click();

    EXPECT_EQ(game.PickState, 1);
    EXPECT_EQ(game.Moves, 0);
    EXPECT_EQ(window.movesCaption, 0);
    EXPECT_EQ(game.PairsLeft, 8);
    EXPECT_FALSE(window.newEnabled);
    EXPECT_FALSE(window.optionsEnabled);
    EXPECT_EQ(window.exitCaption, ExitCaption::Abandon);
    EXPECT_EQ(game.Picked, (std::array<std::int16_t, 3>{0, 7, 9})) << "the deal leaves the picks alone";
    EXPECT_EQ(window.optionsShown, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(window.picture[static_cast<std::size_t>(i)], RecordingWindow::Back);
}

TEST_F(DealTest, WithoutASubjectTheOptionsComeFirstAndTheDealGoesOnAnyway)
{
    values.Subject.clear();
    random.script.assign(16, 0.5f);
    // The empty optional stands for the dialog closed without a choice.
    window.onOptions = [&] {
        EXPECT_EQ(random.position, 0u) << "the options come before any draw";
        return std::optional<OptionsChoice>();
    };

    game.cmdNew_Click();

    EXPECT_EQ(window.optionsShown, 1);
    EXPECT_EQ(random.reseeds, 8) << "the start-up 16 tiles are dealt";
    EXPECT_EQ(game.PickState, 1);
}

// The choice lists a subject, a chosen count and a count in play. Six tiles in play give 3 pairs,
// dealt with 3 reseeds.
TEST_F(DealTest, ChoosingASubjectInTheOfferedOptionsIsUsedByTheDeal)
{
    values.Subject.clear();
    random.script.assign(6, 0.5f);
    window.onOptions = [] { return std::optional<OptionsChoice>({"Numeri", 16, 6}); };

    game.cmdNew_Click();

    EXPECT_EQ(values.GamePairs.number(), 3.0);
    EXPECT_EQ(random.reseeds, 3);
    EXPECT_EQ(game.PairsLeft, 3);
}

// With zero tiles there are no draws and no reseeds, yet the game still counts as started.
TEST_F(DealTest, NoTilesStillStartsAGame)
{
    setTiles(0);
    game.cmdNew_Click();
    EXPECT_EQ(game.PairsLeft, 0);
    EXPECT_EQ(game.PickState, 1);
    EXPECT_FALSE(window.newEnabled);
    EXPECT_EQ(window.exitCaption, ExitCaption::Abandon);
    EXPECT_EQ(random.reseeds, 0);
}

using OptionsStep = GameFixture;

// The first call uses the fake's default, no choice, so the options stay enabled while New stays
// disabled and no layout is done. The second call picks 10 tiles, giving 5 pairs, enables New and
// lays out the board.
TEST_F(OptionsStep, WithoutASubjectOnlyTheOptionsMenuIsEnabled)
{
    game.Form_Load("/opt/duplora");
    window.optionsEnabled = false;
    window.newEnabled = false;

    game.mOpzioni_Click();

    EXPECT_EQ(window.optionsShown, 1);
    EXPECT_TRUE(window.optionsEnabled);
    EXPECT_FALSE(window.newEnabled);
    EXPECT_TRUE(window.widthsSet.empty()) << "no layout without a subject";

    window.onOptions = [] { return std::optional<OptionsChoice>({"Forme", 16, 10}); };
    game.mOpzioni_Click();
    EXPECT_EQ(values.GamePairs.number(), 5.0);
    EXPECT_TRUE(window.newEnabled);
    EXPECT_FALSE(window.widthsSet.empty());
}

// The subject is read inside the dialog callback, where it must already be empty. The chosen 12
// tiles then make a three-column board: 120 + 1335 × 12 / 4 = 4125.
TEST_F(OptionsStep, TheRulesTakeTheChoiceAndHoldNoSubjectWhileTheDialogIsOpen)
{
    game.Form_Load("/opt/duplora");
    values.Subject = "Numeri";
    values.ChosenTiles = 20;
    std::string subjectSeenInside = "unset";
    window.onOptions = [&] {
        subjectSeenInside = values.Subject;
        return std::optional<OptionsChoice>({"Forme", 28, 12});
    };

    game.mOpzioni_Click();

    EXPECT_EQ(subjectSeenInside, "");
    EXPECT_EQ(values.Subject, "Forme");
    EXPECT_EQ(values.ChosenTiles.number(), 28);
    EXPECT_EQ(values.GameTiles.number(), 12);
    EXPECT_EQ(values.GamePairs.number(), 6);
    EXPECT_EQ(window.widthsSet.front(), 120 + 1335 * 12 / 4.0f);
}

// Closing without a pick empties the subject, leaves all three counts as they were and does no
// layout.
TEST_F(OptionsStep, ADialogClosedBeforeAPickForgetsTheSubjectAndKeepsTheCounts)
{
    game.Form_Load("/opt/duplora");
    values.Subject = "Numeri";
    values.ChosenTiles = 20;
    values.GameTiles = 14;
    values.GamePairs = 7;

    game.mOpzioni_Click();

    EXPECT_TRUE(values.Subject.empty());
    EXPECT_EQ(values.ChosenTiles.number(), 20);
    EXPECT_EQ(values.GameTiles.number(), 14);
    EXPECT_EQ(values.GamePairs.number(), 7);
    EXPECT_TRUE(window.widthsSet.empty());
}

}  // namespace
