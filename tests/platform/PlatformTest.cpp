// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The platform layer: listings with masks, attributes, whole-file reads, code page, clock, random.
#include "Cp1252.h"
#include "DirListing.h"
#include "FileRead.h"
#include "SystemClock.h"
#include "SystemRandom.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

std::vector<std::string> listAll(const std::string& pattern, int mask)
{
    DirListing listing;
    std::vector<std::string> names;
    for (std::string name = listing.first(pattern, mask); !name.empty(); name = listing.next())
        names.push_back(name);
    return names;
}

struct ListingTest : ::testing::Test {
    TempDir dir;
    void SetUp() override
    {
        dir.write("b.txt", "b");
        dir.write("a.gif", "a");
        dir.write("A.gif", "A");
        dir.write("_under.bmp", "_");
        dir.write(".nascosto.gif", "h");
        dir.mkdir("Numeri");
        dir.mkdir(".cache");
        std::filesystem::create_symlink(dir.path() / "missing", dir.path() / "ghost");
        std::filesystem::create_symlink(dir.path() / "b.txt", dir.path() / "link.jpg");
    }
};

TEST_F(ListingTest, FoldersMaskGivesDotsAndEveryVisibleEntryInUpperCaseOrder)
{
    // '_' sorts after the letters once they are upper-cased; "A.gif" before "a.gif" on a tie.
    EXPECT_EQ(listAll(dir.dir(), Attribute::Directory),
              (std::vector<std::string>{".", "..", "A.gif", "a.gif", "b.txt", "ghost", "link.jpg", "Numeri", "_under.bmp"}));
}

TEST_F(ListingTest, FilesMaskGivesOnlyVisibleRegularFiles)
{
    EXPECT_EQ(listAll(dir.dir() + "*.*", 0),
              (std::vector<std::string>{"A.gif", "a.gif", "b.txt", "link.jpg", "_under.bmp"}));
}

TEST_F(ListingTest, AListingThatCannotStartGivesNoName)
{
    EXPECT_TRUE(listAll(dir.dir() + "Assente/*.*", 0).empty());
    EXPECT_TRUE(listAll(dir.dir() + "b.txt/*.*", 0).empty());
}

TEST_F(ListingTest, AttributesFollowTheMapping)
{
    dir.mkdir("SolaLettura");
    chmod((dir.path() / "SolaLettura").c_str(), 0555);
    chmod((dir.path() / "b.txt").c_str(), 0444);

    const struct {
        const char* name;
        std::optional<int> attributes;
    } cases[] = {
        {"Numeri", Attribute::Directory},
        {"a.gif", 0},
        {"b.txt", Attribute::ReadOnly},
        {"SolaLettura", Attribute::Directory | Attribute::ReadOnly},
        {".cache", Attribute::Directory | Attribute::Hidden},
        {"ghost", std::nullopt},
        {"link.jpg", Attribute::ReadOnly},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attributesOf(dir.dir() + c.name), c.attributes) << c.name;
}

TEST(FileRead, ReadsEveryByteAndFailsOnWhatIsNoFile)
{
    TempDir dir;
    const std::string bytes("uno\r\n\0due\x92\r\n", 11);
    dir.write("aiuto.txt", bytes);
    dir.write("vuoto.txt", "");
    dir.mkdir("cartella.txt");

    EXPECT_EQ(readWholeFile(dir.dir() + "aiuto.txt"), bytes);
    EXPECT_EQ(readWholeFile(dir.dir() + "vuoto.txt"), std::string());
    EXPECT_EQ(readWholeFile(dir.dir() + "assente.txt"), std::nullopt);
    EXPECT_EQ(readWholeFile(dir.dir() + "cartella.txt"), std::nullopt);
}

TEST(Cp1252, DecodesEveryByteAsOneCharacter)
{
    EXPECT_EQ(decodeCp1252("\x80"), "\u20AC");
    EXPECT_EQ(decodeCp1252("\x92"), "\u2019");
    EXPECT_EQ(decodeCp1252("\x9F"), "\u0178");
    EXPECT_EQ(decodeCp1252("\xE0"), "\u00E0");
    EXPECT_EQ(decodeCp1252("\xE8"), "\u00E8");
    EXPECT_EQ(decodeCp1252("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
    EXPECT_EQ(decodeCp1252(std::string("a\0\r\n~", 5)), std::string("a\0\r\n~", 5));
    EXPECT_EQ(decodeCp1252("\xA0\xFF"), "\u00A0\u00FF");
}

TEST(SystemRandom, DrawsStayBelowOne)
{
    SystemRandom random;
    float largest = 0;
    for (int i = 0; i < 200000; ++i) {
        const float r = random.next();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        largest = std::max(largest, r);
    }
    EXPECT_GT(largest, 0.99f);
}

TEST(SystemRandom, AReseedWithTheSameTimeStillGivesNewNumbers)
{
    SystemRandom random;
    std::vector<float> firstDraws;
    for (int pair = 0; pair < 8; ++pair) {
        random.reseed(43200);
        firstDraws.push_back(random.next());
    }
    std::sort(firstDraws.begin(), firstDraws.end());
    EXPECT_EQ(std::adjacent_find(firstDraws.begin(), firstDraws.end()), firstDraws.end())
        << "every reseed within one second must not restart the same sequence";
}

TEST(SystemClock, SleepsUntilTheDeadline)
{
    SystemClock clock;
    const double deadline = clock.now() + 0.05;
    clock.sleepUntil(deadline);
    EXPECT_GE(clock.now(), deadline);
}

}  // namespace
