// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A file that grows between the length the file system gives and the read: read whole up to the
// limit, refused beyond it, never returned cut. The file grows while the helper is still reading it:
// the caller is asked how much it allows once the length has come, and the helper, which reads no
// further ahead than the socket holds, has by then read less than a megabyte of it.
#include "TempDir.h"
#include "platform/FileAgent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

namespace {

struct Growth {
    const char* name;
    std::size_t atOpen;  // the file's length when it is opened
    std::size_t atRead;  // its length when it is read
    std::size_t limit;   // what the caller allows
    bool whole;  // read whole; otherwise refused
};

void PrintTo(const Growth& growth, std::ostream* out)
{
    *out << growth.name;
}

std::string bytesOf(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

class FileGrowth : public testing::TestWithParam<Growth> {};

}  // namespace

TEST_P(FileGrowth, IsReadWholeUpToTheLimitAndRefusedBeyondIt)
{
    const Growth& growth = GetParam();
    TempDir dir;
    const std::string all = bytesOf(growth.atRead);
    dir.write("cresce.jpg", all.substr(0, growth.atOpen));
    std::uint64_t given = 0;

    const std::optional<std::string> read = readFile(
        dir.dir() + "cresce.jpg",
        [&](std::uint64_t length) {
            given = length;
            std::ofstream(dir.path() / "cresce.jpg", std::ios::app | std::ios::binary) << all.substr(growth.atOpen);
            return growth.limit;
        },
        {}, growth.limit);

    EXPECT_EQ(given, growth.atOpen);
    if (growth.whole)
        EXPECT_EQ(read, all);
    else
        EXPECT_EQ(read, std::nullopt) << "read " << (read ? read->size() : 0) << " bytes";
}

constexpr std::size_t Mb = std::size_t{1} << 20;

INSTANTIATE_TEST_SUITE_P(
    FileRead, FileGrowth,
    testing::Values(Growth{"NotGrowingExactlyAtTheLimit", 4 * Mb, 4 * Mb, 4 * Mb, true},
                    Growth{"GrowingBelowTheLimit", 4 * Mb, 5 * Mb, 6 * Mb, true},
                    Growth{"GrowingToExactlyTheLimit", 4 * Mb, 6 * Mb, 6 * Mb, true},
                    Growth{"GrowingOneBytePastTheLimit", 4 * Mb, 6 * Mb + 1, 6 * Mb, false},
                    Growth{"GrowingFarPastTheLimit", 4 * Mb, 24 * Mb, 6 * Mb, false},
                    Growth{"GrowingPastALimitJustAboveItsFirstLength", 4 * Mb, 5 * Mb, 4 * Mb + 10, false}),
    [](const testing::TestParamInfo<Growth>& info) { return std::string(info.param.name); });

namespace {

// What happens to the file between the first range read and the next.
struct Between {
    const char* name;
    std::size_t lengthThen;  // its length before the next range; the same bytes as far as they go
    bool nextRead;           // the next range comes as asked
};

void PrintTo(const Between& between, std::ostream* out)
{
    *out << between.name;
}

class RangesOfAFile : public testing::TestWithParam<Between> {};

}  // namespace

TEST_P(RangesOfAFile, ComeAsAskedWhileTheFileKeepsItsLength)
{
    // A reader asks for the ranges it needs and reads no more; a file whose length changes between
    // two ranges is noticed, and the reader may still read it whole from its start.
    const Between& between = GetParam();
    TempDir dir;
    const std::string all = bytesOf(4 * Mb);
    dir.write("foto.jpg", all);
    FileReader file(dir.dir() + "foto.jpg", {}, 5 * Mb);
    ASSERT_TRUE(file.isOpen());
    ASSERT_EQ(file.size(), 4 * Mb);
    std::string first;
    ASSERT_TRUE(file.read(first, 1000, 20));
    EXPECT_EQ(first, all.substr(1000, 20));

    dir.write("foto.jpg", bytesOf(between.lengthThen));
    std::string next;
    EXPECT_EQ(file.read(next, 3 * Mb, 100), between.nextRead);
    if (between.nextRead) {
        EXPECT_EQ(next, all.substr(3 * Mb, 100));
    }
    EXPECT_EQ(file.bytesRead(), 20 + next.size());
    std::string whole;
    EXPECT_TRUE(file.readToEnd(whole, 0, 5 * Mb));
    EXPECT_TRUE(whole == bytesOf(between.lengthThen)) << "read " << whole.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(FileRead, RangesOfAFile,
                         testing::Values(Between{"KeepingItsLength", 4 * Mb, true}, Between{"CutShort", 2 * Mb, false},
                                         Between{"CutInsideTheRange", 3 * Mb + 50, false},
                                         Between{"Grown", 4 * Mb + 1, false}),
                         [](const testing::TestParamInfo<Between>& info) { return std::string(info.param.name); });
