// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The help text file as the help window shows it: its bytes cut into lines, each line cut to a
// width and decoded from the old desktop's code page.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Lines end at carriage return + line feed only. The cut stops at the first line break that begins
// within the last four characters, or after a last line without one, so one or two characters after
// the last break are not shown. Each byte is one character of Windows-1252.
//
// The bytes are held once and a line is decoded only when asked for, so a text of millions of
// short lines costs a few bytes a line.
class HelpText {
public:
    // A line is shown up to this many characters, many times the list's width: a list entry of
    // megabytes would take seconds at every repaint.
    static constexpr std::size_t MaxLineCharacters = 4096;

    explicit HelpText(std::string bytes);

    std::size_t lineCount() const { return lines_.size(); }
    // Line i (0 <= i < lineCount()) as shown: at most MaxLineCharacters characters.
    std::u16string line(std::size_t i) const;

private:
    struct Span {
        std::size_t start;
        std::size_t length;
    };

    std::string bytes_;
    std::vector<Span> lines_;
};
