// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The help text file as the help window shows it: its bytes cut into lines, each line cut to a
// width and decoded from the old desktop's code page.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Lines end at carriage return + line feed only. The cut stops at the first line break that begins
// within the last four characters, or after a last line without one, so one or two characters after
// the last break are not shown. Each byte is one character of Windows-1252.
//
// The bytes are held once, with the start of one line in every few: a line is found and decoded
// only when asked for, so a text of millions of short lines costs a fraction of a byte a line.
class HelpText {
public:
    // A line is shown up to this many characters, many times the list's width: a list entry of
    // megabytes would take seconds at every repaint.
    static constexpr std::size_t MaxLineCharacters = 4096;
    // What a control character of a line is shown as (a lone line feed or carriage return, a tab,
    // a zero byte ...): a list entry is one line high, and a control character drawn as it is would
    // break it, move the rest of the line out of sight or show nothing at all.
    static constexpr char16_t ControlMark = u'\u25A1';

    explicit HelpText(std::string bytes);

    std::size_t lineCount() const { return lineCount_; }
    // Line i (0 <= i < lineCount()) as shown: at most MaxLineCharacters characters.
    std::u16string line(std::size_t i) const;

    // Gives `take` the number and the first `characters` characters as shown of each line from
    // `from` to the last, and then, with `wrap`, of each line before `from`, until `take` answers
    // true. The text is read once, line after line, and no line is decoded beyond those characters:
    // a search through millions of lines costs a pass over the bytes.
    void visitLines(std::size_t from, bool wrap, std::size_t characters,
                    const std::function<bool(std::size_t, std::u16string_view)>& take) const;

private:
    // A line whose start is kept. One is kept every LinesPerMark lines, and at the first line that
    // starts BytesPerMark or more after the last one kept: finding a line then reads at most that
    // many lines and that many bytes.
    struct Mark {
        std::size_t line;
        std::size_t start;
    };
    static constexpr std::size_t LinesPerMark = 64;
    static constexpr std::size_t BytesPerMark = std::size_t{64} << 10;

    std::size_t startOf(std::size_t i) const;

    std::string bytes_;
    std::size_t lineCount_ = 0;
    std::vector<Mark> marks_;
};
