// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A file that grows between the length the file system gives and the read: read whole up to the
// limit, refused beyond it, never returned cut.
#include "TempDir.h"
#include "platform/FileRead.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

namespace {

struct Growth {
    const char* name;
    std::size_t atOpen;  // the file's length when it is opened
    std::size_t atRead;  // its length when it is read
    std::size_t limit;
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
    ReadOnlyFile file(dir.dir() + "cresce.jpg");
    ASSERT_TRUE(file.isOpen());
    ASSERT_EQ(file.size(), growth.atOpen);
    std::ofstream(dir.path() / "cresce.jpg", std::ios::app | std::ios::binary) << all.substr(growth.atOpen);

    const std::optional<std::string> read = file.readAll(growth.limit);

    if (growth.whole)
        EXPECT_EQ(read, all);
    else
        EXPECT_EQ(read, std::nullopt) << "read " << (read ? read->size() : 0) << " bytes";
}

constexpr std::size_t Mb = std::size_t{1} << 20;

INSTANTIATE_TEST_SUITE_P(
    FileRead, FileGrowth,
    testing::Values(Growth{"NotGrowingExactlyAtTheLimit", 8, 8, 8, true},
                    Growth{"GrowingBelowTheLimit", 3, 7, 8, true},
                    Growth{"GrowingToExactlyTheLimit", 3, 8, 8, true},
                    Growth{"GrowingOneBytePastTheLimit", 3, 9, 8, false},
                    Growth{"GrowingFarPastTheLimit", 3, 1000, 8, false},
                    Growth{"EmptyGrowingToExactlyTheLimit", 0, 8, 8, true},
                    Growth{"EmptyGrowingOneBytePastTheLimit", 0, 9, 8, false},
                    Growth{"ALargeFileGrowingToExactlyTheLimit", 10, Mb, Mb, true},
                    Growth{"ALargeFileGrowingOneBytePastTheLimit", 10, Mb + 1, Mb, false},
                    Growth{"ALargeFileGrowingFarPastTheLimit", Mb / 2, 3 * Mb, Mb, false}),
    [](const testing::TestParamInfo<Growth>& info) { return std::string(info.param.name); });
