// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The help text as the window shows it, the code page and the picture-name rule, as tables.
#include "game/Cp1252.h"
#include "game/HelpText.h"
#include "game/PictureName.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

// The lines of the help text as the window shows them.
Lines shownLines(const std::string& bytes)
{
    const HelpText text(bytes);
    Lines lines;
    for (std::size_t i = 0; i < text.lineCount(); ++i)
        lines.push_back(text.line(i));
    return lines;
}

struct HelpCase {
    const char* what;
    std::string text;
    Lines lines;
    friend void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.what; }
};

class HelpFile : public ::testing::TestWithParam<HelpCase> {};

std::string namedByWhat(const ::testing::TestParamInfo<HelpCase>& info)
{
    return caseName(info.param.what);
}

TEST_P(HelpFile, GivesTheseEntries)
{
    EXPECT_EQ(shownLines(GetParam().text), GetParam().lines) << GetParam().what;
}

// A search goes through the same lines, from any line on and round to it, each line's start as
// shown: the characters asked for, or the whole line when it is shorter.
TEST_P(HelpFile, IsSearchedLineByLineAsShown)
{
    const HelpText text(GetParam().text);
    const Lines& lines = GetParam().lines;
    for (std::size_t from = 0; from < lines.size(); ++from) {
        for (const bool wrap : {false, true}) {
            for (const std::size_t characters : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{5000}}) {
                std::vector<std::pair<std::size_t, std::u16string>> expected;
                for (std::size_t i = from; i < lines.size(); ++i)
                    expected.emplace_back(i, lines[i].substr(0, characters));
                for (std::size_t i = 0; wrap && i < from; ++i)
                    expected.emplace_back(i, lines[i].substr(0, characters));
                std::vector<std::pair<std::size_t, std::u16string>> visited;
                text.visitLines(from, wrap, characters, [&](std::size_t i, std::u16string_view shown) {
                    visited.emplace_back(i, std::u16string(shown));
                    return false;
                });
                EXPECT_EQ(visited, expected) << "from line " << from << (wrap ? ", round" : "") << ", " << characters << " characters";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, HelpFile,
    ::testing::Values(
        HelpCase{"every line ends with a break", "uno\r\ndue\r\ntre\r\n", {u"uno", u"due", u"tre"}},
        HelpCase{"two breaks after the last line", "uno\r\ndue\r\n\r\n", {u"uno", u"due"}},
        HelpCase{"three breaks after the last line", "uno\r\ndue\r\n\r\n\r\n", {u"uno", u"due", u""}},
        HelpCase{"five breaks after the last line", "uno\r\n\r\n\r\n\r\n\r\n", {u"uno", u"", u"", u""}},
        HelpCase{"one character after the last break", "uno\r\ndue\r\nx", {u"uno", u"due"}},
        HelpCase{"two characters after the last break", "uno\r\ndue\r\nxy", {u"uno", u"due"}},
        HelpCase{"three characters after the last break", "uno\r\ndue\r\nxyz", {u"uno", u"due", u"xyz"}},
        HelpCase{"four characters and no break at the end", "uno\r\nfine", {u"uno", u"fine"}},
        HelpCase{"a blank line inside", "uno\r\n\r\ndue\r\n", {u"uno", u"", u"due"}},
        HelpCase{"no line break at all", "solo una riga", {u"solo una riga"}},
        HelpCase{"only one line break", "\r\n", {u""}},
        HelpCase{"an empty file", "", {u""}},
        HelpCase{"lone CR and LF stay inside a line", "a\rb\nc\r\nd\n\re\r\n", {u"a\u25A1b\u25A1c", u"d\u25A1\u25A1e"}}),
    namedByWhat);

INSTANTIATE_TEST_SUITE_P(
    Characters, HelpFile,
    ::testing::Values(
        HelpCase{"accented letters of the code page", "perch\xE8 \xE0\r\nc'\xE8 pi\xF9\r\n", {u"perch\u00E8 \u00E0", u"c'\u00E8 pi\u00F9"}},
        HelpCase{"the code page's own signs between 0x80 and 0x9F", "\x80 \x92\x93\x94 \x9F\r\n",
                 {u"\u20AC \u2019\u201C\u201D \u0178"}},
        // A control character is shown as a mark, which a list entry draws on its one line.
        HelpCase{"control characters are marked", std::string("a\0b\tc\x1B\x7F\x81\x9D\xA0\r\n", 12),
                 {u"a\u25A1b\u25A1c\u25A1\u25A1\u25A1\u25A1\u00A0"}},
        HelpCase{"a line is cut at its width", std::string(4097, 'x') + "\r\nfine\r\n",
                 {std::u16string(HelpText::MaxLineCharacters, u'x'), u"fine"}},
        HelpCase{"a line of exactly the width is whole", std::string(4096, 'y') + "\r\n",
                 {std::u16string(4096, u'y')}},
        HelpCase{"the cut counts bytes, one a character", "\xE8" + std::string(4100, 'z') + "\r\n",
                 {u"\u00E8" + std::u16string(4095, u'z')}}),
    namedByWhat);

// A line is found from the nearest line whose start is kept: every line of a text whose marks fall
// every 64 lines and after a long stretch of bytes, with lines of every length between them.
TEST(HelpText, FindsEveryLineBetweenItsMarks)
{
    std::string bytes;
    Lines expected;
    for (int i = 0; i < 1000; ++i) {
        // Every 97th line is longer than the stretch after which a mark is kept, and cut when shown.
        const std::string line = i % 97 == 5 ? std::string(70'000, static_cast<char>('a' + i % 26))
                                             : "riga " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), '.');
        bytes += line + "\r\n";
        const std::string shown = line.substr(0, HelpText::MaxLineCharacters);
        expected.emplace_back(shown.begin(), shown.end());
    }
    EXPECT_EQ(shownLines(bytes), expected);

    // A search from any line stops at the first line it is told to, past any number of marks.
    const HelpText text(bytes);
    for (const std::size_t from : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{500}, std::size_t{999}}) {
        std::size_t visits = 0;
        std::size_t stoppedAt = 0;
        text.visitLines(from, true, 8, [&](std::size_t i, std::u16string_view shown) {
            ++visits;
            EXPECT_EQ(std::u16string(shown), expected[i].substr(0, 8)) << "line " << i;
            stoppedAt = i;
            return shown == u"riga 300";
        });
        EXPECT_EQ(stoppedAt, 300u) << "from line " << from;
        EXPECT_EQ(visits, (300 + 1000 - from) % 1000 + 1) << "from line " << from;
    }
}

TEST(Cp1252, GivesEveryByteOneCharacter)
{
    const struct {
        unsigned char byte;
        char16_t character;
    } cases[] = {
        {0x00, 0x0000}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x92, 0x2019}, {0x9F, 0x0178}, {0xA0, 0x00A0},
        {0xE0, 0x00E0}, {0xE8, 0x00E8}, {0xFF, 0x00FF},
        // The five bytes the code page leaves unassigned.
        {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp1252Character(c.byte), c.character) << int{c.byte};
}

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
                                           NameCase{"gatto.jpg ", false}),
                         [](const auto& info) { return caseName(info.param.name); });

}  // namespace
