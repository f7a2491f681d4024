// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The platform layer: listings and reads through the file agent, the player's folder, clock, random.
#include "platform/DirListing.h"
#include "platform/FileAgent.h"
#include "platform/PlayerDir.h"
#include "platform/SystemRandom.h"
#include "CaseName.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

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

TEST_F(ListingTest, PictureNamesAreTheVisibleNamesWithAPicturesEndingInUpperCaseOrder)
{
    // '_' sorts after the letters once they are upper-cased; "A.gif" before "a.gif" on a tie. A link
    // is not followed: whether a name is a file that reads is found when it is read.
    EXPECT_EQ(listPictureNames(dir.dir(), {}), (std::vector<std::string>{"A.gif", "a.gif", "link.jpg", "_under.bmp"}));
}

TEST_F(ListingTest, AFolderThatCannotBeListedGivesNoName)
{
    EXPECT_EQ(listPictureNames(dir.dir() + "Assente/", {}), std::nullopt);
    EXPECT_EQ(listPictureNames(dir.dir() + "b.txt/", {}), std::nullopt);
    const auto far = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    EXPECT_EQ(listSubjects({{dir.dir() + "Assente/", true}}, far, {}), std::vector<std::vector<std::string>>{{}});
}

// The order past the sixteenth byte, where names of a camera differ, and of bytes above ASCII.
TEST(SortAsListed, OrdersByUpperCasedBytesThenByPlainBytes)
{
    std::vector<std::string> names{"IMG_20230101_0001b.jpg", "img_20230101_0001_.jpg", "Z",
                                   "img_20230101_0001A.jpg", "IMG_20230101_0001a.jpg", "IMG_20230101_0001.jpg",
                                   "abcdefghijklmnopq", "ABCDEFGHIJKLMNOP", "citt\xE0", "CITTA", "a"};
    sortAsListed(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "ABCDEFGHIJKLMNOP", "abcdefghijklmnopq", "CITTA", "citt\xE0",
                                               "IMG_20230101_0001.jpg", "IMG_20230101_0001a.jpg", "img_20230101_0001A.jpg",
                                               "IMG_20230101_0001b.jpg", "img_20230101_0001_.jpg", "Z"}));
}

// Subjects are the plain folders that are not hidden, links followed; an entry whose attributes
// cannot be read counts; a folder whose owner-write bit is clear counts only where that bit is
// passed over.
TEST_F(ListingTest, SubjectsAreThePlainFoldersByTheWriteBitRuleOfTheirPlace)
{
    dir.mkdir("SolaLettura");
    chmod((dir.path() / "SolaLettura").c_str(), 0555);
    chmod((dir.path() / "b.txt").c_str(), 0444);
    std::filesystem::create_symlink(dir.path() / "Numeri", dir.path() / "Collegamento");
    const auto far = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    EXPECT_EQ(listSubjects({{dir.dir(), true}, {dir.dir(), false}}, far, {}),
              (std::vector<std::vector<std::string>>{{"Collegamento", "ghost", "Numeri"},
                                                     {"Collegamento", "ghost", "Numeri", "SolaLettura"}}));
}

TEST(FileRead, ReadsEveryByteUpToItsLimitAndRefusesWhatIsNoRegularFile)
{
    TempDir dir;
    const std::string bytes("uno\r\n\0due\x92\r\n", 11);
    dir.write("aiuto.txt", bytes);
    dir.write("vuoto.txt", "");
    dir.mkdir("cartella.txt");
    // Opened as a plain open() would, a FIFO without a writer waits for ever.
    ASSERT_EQ(mkfifo((dir.dir() + "fifo.txt").c_str(), 0600), 0);
    // A sparse file claims a length the limit refuses before anything is read.
    dir.write("sparso.txt", "");
    ASSERT_EQ(truncate((dir.dir() + "sparso.txt").c_str(), std::int64_t{100} << 30), 0);
    // Names are bytes: one that is no UTF-8 opens all the same.
    dir.write("citt\xE0.txt", bytes);

    EXPECT_EQ(readFileUpTo(dir.dir() + "aiuto.txt", 100, {}), bytes);
    EXPECT_EQ(readFileUpTo(dir.dir() + "aiuto.txt", bytes.size(), {}), bytes);
    EXPECT_EQ(readFileUpTo(dir.dir() + "aiuto.txt", bytes.size() - 1, {}), std::nullopt);
    EXPECT_EQ(readFileUpTo(dir.dir() + "vuoto.txt", 100, {}), std::string());
    EXPECT_EQ(readFileUpTo(dir.dir() + "assente.txt", 100, {}), std::nullopt);
    EXPECT_EQ(readFileUpTo(dir.dir() + "cartella.txt", 100, {}), std::nullopt);
    EXPECT_EQ(readFileUpTo(dir.dir() + "fifo.txt", 100, {}), std::nullopt);
    EXPECT_EQ(readFileUpTo(dir.dir() + "sparso.txt", std::size_t{4} << 20, {}), std::nullopt);
    EXPECT_EQ(readFileUpTo(dir.dir() + "citt\xE0.txt", 100, {}), bytes);
}

// Sets or unsets an environment variable for one test and puts it back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct PlayerPlace {
    const char* what;
    const char* dataHome;  // nullptr: unset
    const char* home;
    const char* expected;
    friend void PrintTo(const PlayerPlace& place, std::ostream* os) { *os << place.what; }
};

class PlayerDataDirectory : public ::testing::TestWithParam<PlayerPlace> {};

TEST_P(PlayerDataDirectory, FollowsTheDesktopsRule)
{
    const ScopedVariable dataHome("XDG_DATA_HOME", GetParam().dataHome);
    const ScopedVariable home("HOME", GetParam().home);
    EXPECT_EQ(playerDataDirectory(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Places, PlayerDataDirectory,
    ::testing::Values(
        PlayerPlace{"XDG_DATA_HOME set", "/srv/dati", "/home/anna", "/srv/dati/duplora"},
        PlayerPlace{"XDG_DATA_HOME unset", nullptr, "/home/anna", "/home/anna/.local/share/duplora"},
        PlayerPlace{"XDG_DATA_HOME empty", "", "/home/anna", "/home/anna/.local/share/duplora"},
        PlayerPlace{"XDG_DATA_HOME not absolute", "dati", "/home/anna", "/home/anna/.local/share/duplora"},
        PlayerPlace{"bytes kept as they are", "/home/anna/\xE9 [*]", nullptr, "/home/anna/\xE9 [*]/duplora"},
        PlayerPlace{"no HOME", nullptr, nullptr, ""}, PlayerPlace{"both empty", "", "", ""},
        PlayerPlace{"HOME not absolute", nullptr, "anna", ""}),
    [](const auto& info) { return caseName(info.param.what); });

TEST(MakeFolders, MakesWhatIsMissingAndTellsWhenItCannot)
{
    TempDir dir;
    dir.write("file", "x");
    dir.mkdir("there");
    const std::string fresh = dir.dir() + ".local/share/duplora";

    EXPECT_TRUE(makeFolders(fresh, {}));
    struct stat info {};
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((dir.dir() + ".local").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    EXPECT_TRUE(makeFolders(fresh, {}));
    EXPECT_TRUE(makeFolders(dir.dir() + "there", {}));
    EXPECT_FALSE(makeFolders(dir.dir() + "file", {}));
    EXPECT_FALSE(makeFolders(dir.dir() + "file/duplora", {}));
    EXPECT_FALSE(makeFolders("", {}));
}

TEST(SystemRandom, WordsBecomeNumbersBelowOne)
{
    // The largest word must not round up to 1.0, as a conversion of all 32 bits to float would.
    EXPECT_EQ(SystemRandom::toUnit(0xFFFFFFFFu), 1.0f - 0x1p-24f);
    EXPECT_LT(SystemRandom::toUnit(0xFFFFFFFFu), 1.0f);
    EXPECT_EQ(SystemRandom::toUnit(0x80000000u), 0.5f);
    EXPECT_EQ(SystemRandom::toUnit(0x00000100u), 0x1p-24f);
    EXPECT_EQ(SystemRandom::toUnit(0x000000FFu), 0.0f);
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

}  // namespace
