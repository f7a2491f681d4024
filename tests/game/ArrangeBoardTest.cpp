// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The board layout: widths and hidden slots for every number of tiles in play.
#include "Fakes.h"
#include "game/MemoryGame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the layout table. gameTiles is the count in play and chosenTiles the count chosen in
// the options. firstWidth is the first width ArrangeBoard sets, finalWidth is the width the window
// ends with, and hidden lists the slots expected to be invisible, in ascending order. PrintTo
// makes a failing row print as "12 of 16" rather than as raw bytes.
struct LayoutRow {
    int gameTiles;
    int chosenTiles;
    float firstWidth;
    float finalWidth;
    std::vector<int> hidden;
    friend void PrintTo(const LayoutRow& row, std::ostream* os) { *os << row.gameTiles << " of " << row.chosenTiles; }
};

// Both ends are included: range(12, 17) gives the six slots 12 to 17, and a first above last gives
// an empty list.
std::vector<int> range(int first, int last)
{
    std::vector<int> slots;
    for (int i = first; i <= last; ++i)
        slots.push_back(i);
    return slots;
}

// a is taken by value, so the caller's vector is left alone and the appended copy is returned.
std::vector<int> join(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ArrangeBoardTable : public GameFixture, public ::testing::WithParamInterface<LayoutRow> {};

// After one ArrangeBoard, the first width set and the window's final width must match the row. A
// second width is set only when the final width differs from the first. Each of the 32 slots below
// gameTiles must show a back, and every slot from gameTiles on must show no picture.
TEST_P(ArrangeBoardTable, FitsWidthShowsBacksAndHidesTheRightSlots)
{
    const LayoutRow& row = GetParam();
    values.GameTiles = row.gameTiles;
    values.ChosenTiles = row.chosenTiles;

    game.ArrangeBoard();

    ASSERT_FALSE(window.widthsSet.empty());
    EXPECT_FLOAT_EQ(window.widthsSet.front(), row.firstWidth);
    EXPECT_FLOAT_EQ(window.width, row.finalWidth);
    EXPECT_EQ(window.widthsSet.size(), row.finalWidth == row.firstWidth ? 1u : 2u);
    std::vector<int> hidden;
    for (int i = 0; i < 32; ++i) {
        if (!window.visible[static_cast<std::size_t>(i)])
            hidden.push_back(i);
        const int expectedPicture = i < row.gameTiles ? RecordingWindow::Back : RecordingWindow::NoPicture;
        EXPECT_EQ(window.picture[static_cast<std::size_t>(i)], expectedPicture) << "slot " << i;
    }
    EXPECT_EQ(hidden, row.hidden);
}

// 120 twips plus 1335 per column. For example, width(3) = 4125, and width(4) = 5460 is the width
// the narrow rows are widened to.
float width(int columns)
{
    return static_cast<float>(120 + columns * 1335);
}

// The columns follow the tiles in play, four to a column, with a part column rounded up: 26 tiles
// give 6.5, so width(7). From 16 chosen tiles down, a board under four columns ends at 5460. It
// hides every slot from gameTiles through 17.
INSTANTIATE_TEST_SUITE_P(
    EveryTileCount, ArrangeBoardTable,
    ::testing::Values(LayoutRow{32, 32, width(8), width(8), {}},
                      LayoutRow{30, 32, width(8), width(8), {30, 31}},
                      LayoutRow{28, 28, width(7), width(7), {}},
                      LayoutRow{26, 28, width(7), width(7), {26, 27}},
                      LayoutRow{24, 24, width(6), width(6), {}},
                      LayoutRow{22, 24, width(6), width(6), {22, 23}},
                      LayoutRow{20, 20, width(5), width(5), {}},
                      LayoutRow{18, 20, width(5), width(5), {18, 19}},
                      LayoutRow{16, 16, width(4), width(4), {}},
                      LayoutRow{14, 16, width(4), width(4), {14, 15}},
                      LayoutRow{12, 16, width(3), 5460, range(12, 17)},
                      LayoutRow{10, 16, width(3), 5460, range(10, 17)},
                      LayoutRow{8, 16, width(2), 5460, range(8, 17)},
                      LayoutRow{6, 16, width(2), 5460, range(6, 17)},
                      LayoutRow{4, 16, width(1), 5460, range(4, 17)},
                      LayoutRow{2, 16, width(1), 5460, join({2, 3}, range(4, 17))},
                      LayoutRow{0, 16, width(0), 5460, range(0, 17)}),
    [](const auto& info) {
        // Names each case by its counts, for example "12TilesOf16".
        return std::to_string(info.param.gameTiles) + "TilesOf" + std::to_string(info.param.chosenTiles);
    });

using ArrangeBoardTest = GameFixture;

// A 10-of-16 board hides slots 10 to 17. The following 20-of-20 arrangement must show slots 0 to
// 19 again with backs at width(5) = 6795, while slots 20 to 31 keep their old pictures.
TEST_F(ArrangeBoardTest, TwentyTilesAfterTenShowsTheSlotsAgainAndWidens)
{
    values.ChosenTiles = 16;
    values.GameTiles = 10;
    game.ArrangeBoard();
    window.picture.fill(3);  // faces left from a game

    values.ChosenTiles = 20;
    values.GameTiles = 20;
    game.ArrangeBoard();

    EXPECT_FLOAT_EQ(window.width, width(5));
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(window.visible[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(window.picture[static_cast<std::size_t>(i)], RecordingWindow::Back) << i;
    }
    for (int i = 20; i < 32; ++i)
        EXPECT_EQ(window.picture[static_cast<std::size_t>(i)], 3) << "slot " << i << " is not in play and keeps its picture";
}

// narrowestAccepted makes the fake window refuse narrower widths. The game must therefore widen to
// 5460 by reading the width back, not by trusting the width it asked for.
TEST_F(ArrangeBoardTest, TheMinimumRuleTrustsTheWidthTheWindowReports)
{
    values.ChosenTiles = 12;
    values.GameTiles = 12;

    window.narrowestAccepted = 4500;  // refuses 120 + 3 * 1335 = 4125 and takes 4500
    game.ArrangeBoard();
    EXPECT_EQ(window.widthsSet, (std::vector<float>{width(3), 5460}));
    EXPECT_FLOAT_EQ(window.width, 5460);
    EXPECT_FALSE(window.visible[12]);
    EXPECT_FALSE(window.visible[17]);

    // Every slot is reset to visible, so that whatever is hidden afterwards was hidden by this
    // second arrangement.
    window.visible.fill(true);
    window.widthsSet.clear();
    window.narrowestAccepted = 6000;  // a window wider than the minimum is left as it is
    game.ArrangeBoard();
    EXPECT_EQ(window.widthsSet, (std::vector<float>{width(3)}));
    EXPECT_FLOAT_EQ(window.width, 6000);
    EXPECT_TRUE(window.visible[12]);
}

// ChosenTiles is left unset, so it is empty. Sixteen tiles still make a four-column board of 5460
// with all 32 slots visible.
TEST_F(ArrangeBoardTest, AnEmptyChosenCountNeverHidesFillSlots)
{
    values.GameTiles = 16;  // start-up, no options confirmed yet
    game.ArrangeBoard();
    EXPECT_FLOAT_EQ(window.width, 5460);
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(window.visible[static_cast<std::size_t>(i)]) << i;

    // Ten tiles make a three-column board, which is widened. The widening still hides slot 12
    // onwards.
    values.GameTiles = 10;
    game.ArrangeBoard();
    EXPECT_TRUE(window.visible[10]) << "10 is not less than an empty count, so the fill slots stay";
    EXPECT_TRUE(window.visible[11]);
    EXPECT_FALSE(window.visible[12]);
}

// The slots hidden for a widened board end at 17, so a slot hidden beforehand at 18 stays hidden
// and 19 stays visible. The widths set are width(3) = 4125, then 5460.
TEST_F(ArrangeBoardTest, TwelveTilesLeaveSlotsEighteenAndNineteenAsTheyWere)
{
    values.ChosenTiles = 16;
    values.GameTiles = 12;
    window.visible[18] = false;
    game.ArrangeBoard();
    EXPECT_FALSE(window.visible[18]);
    EXPECT_TRUE(window.visible[19]);
    EXPECT_EQ(window.widthsSet, (std::vector<float>{4125, 5460}));
}

}  // namespace
