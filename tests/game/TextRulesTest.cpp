// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The help file's line rule and the picture-name rule, as tables.
#include "game/HelpLines.h"
#include "game/PictureName.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

struct HelpCase {
    const char* what;
    std::string text;
    Lines lines;
    friend void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.what; }
};

class HelpFileEnds : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpFileEnds, GiveTheseEntries)
{
    EXPECT_EQ(splitHelpLines(GetParam().text), GetParam().lines) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HelpFileEnds,
    ::testing::Values(
        HelpCase{"every line ends with a break", "uno\r\ndue\r\ntre\r\n", {"uno", "due", "tre"}},
        HelpCase{"two breaks after the last line", "uno\r\ndue\r\n\r\n", {"uno", "due"}},
        HelpCase{"three breaks after the last line", "uno\r\ndue\r\n\r\n\r\n", {"uno", "due", ""}},
        HelpCase{"five breaks after the last line", "uno\r\n\r\n\r\n\r\n\r\n", {"uno", "", "", ""}},
        HelpCase{"one character after the last break", "uno\r\ndue\r\nx", {"uno", "due"}},
        HelpCase{"two characters after the last break", "uno\r\ndue\r\nxy", {"uno", "due"}},
        HelpCase{"three characters after the last break", "uno\r\ndue\r\nxyz", {"uno", "due", "xyz"}},
        HelpCase{"four characters and no break at the end", "uno\r\nfine", {"uno", "fine"}},
        HelpCase{"a blank line inside", "uno\r\n\r\ndue\r\n", {"uno", "", "due"}},
        HelpCase{"no line break at all", "solo una riga", {"solo una riga"}},
        HelpCase{"only one line break", "\r\n", {""}},
        HelpCase{"an empty file", "", {""}},
        HelpCase{"lone CR and LF stay inside a line", "a\rb\nc\r\nd\n\re\r\n", {"a\rb\nc", "d\n\re"}}));

struct NameCase {
    const char* name;
    bool picture;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }
};

class PictureNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PictureNames, MatchOnTheirLastFourCharacters)
{
    EXPECT_EQ(isPictureName(GetParam().name), GetParam().picture) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, PictureNames,
                         ::testing::Values(NameCase{"gatto.gif", true}, NameCase{"gatto.jpg", true},
                                           NameCase{"gatto.bmp", true}, NameCase{"GATTO.GIF", true},
                                           NameCase{"Gatto.JpG", true}, NameCase{"gatto.Bmp", true},
                                           NameCase{".gif", true}, NameCase{"gatto.jpeg", false},
                                           NameCase{"gatto.png", false}, NameCase{"gatto.gif.txt", false},
                                           NameCase{"gatto.gifx", false}, NameCase{"gif", false},
                                           NameCase{"", false}, NameCase{"gattogif", false},
                                           NameCase{"gatto.jpg ", false}));

}  // namespace
