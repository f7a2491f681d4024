// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The help text file as the help window shows it: its bytes cut into lines, each line cut to a
// width and decoded from the old desktop's code page.
#include "HelpText.h"

#include "game/Cp1252.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view Separator = "\r\n";

char16_t shownCharacter(char byte)
{
    const char16_t character = cp1252Character(static_cast<unsigned char>(byte));
    const bool control = character < 0x20 || (character >= 0x7F && character < 0xA0);
    return control ? HelpText::ControlMark : character;
}

}  // namespace

HelpText::HelpText(std::string bytes) : bytes_(std::move(bytes))
{
    const std::string_view text(bytes_);
    std::size_t start = 0;
    for (;;) {
        if (marks_.empty() || lineCount_ - marks_.back().line >= LinesPerMark || start - marks_.back().start >= BytesPerMark)
            marks_.push_back({lineCount_, start});
        ++lineCount_;
        const std::size_t found = text.find(Separator, start);
        const std::size_t end = found == std::string_view::npos ? text.size() : found;
        // The last line is the one whose break begins within the last four characters, or that has
        // none.
        if (end + 4 >= text.size())
            break;
        start = end + Separator.size();
    }
    marks_.shrink_to_fit();
}

std::size_t HelpText::startOf(std::size_t i) const
{
    const auto after = std::upper_bound(marks_.begin(), marks_.end(), i,
                                        [](std::size_t line, const Mark& mark) { return line < mark.line; });
    const Mark& mark = *std::prev(after);
    const std::string_view text(bytes_);
    std::size_t start = mark.start;
    // Every line before the last one ends with a break.
    for (std::size_t line = mark.line; line < i; ++line)
        start = text.find(Separator, start) + Separator.size();
    return start;
}

std::u16string HelpText::line(std::size_t i) const
{
    // Only as much of the line as is shown is looked at, however long it is.
    const std::string_view shown = std::string_view(bytes_).substr(startOf(i), MaxLineCharacters + 1);
    const std::string_view bytes = shown.substr(0, std::min(shown.find(Separator), MaxLineCharacters));
    std::u16string characters(bytes.size(), u'\0');
    std::transform(bytes.begin(), bytes.end(), characters.begin(), shownCharacter);
    return characters;
}

void HelpText::visitLines(std::size_t from, bool wrap, std::size_t characters,
                          const std::function<bool(std::size_t, std::u16string_view)>& take) const
{
    const std::string_view text(bytes_);
    characters = std::min(characters, MaxLineCharacters);
    std::u16string shown;
    // True once `take` has answered true.
    const auto walk = [&](std::size_t first, std::size_t end) {
        if (first >= end)
            return false;
        std::size_t start = startOf(first);
        for (std::size_t i = first; i < end; ++i) {
            const std::size_t found = text.find(Separator, start);
            const std::size_t lineEnd = found == std::string_view::npos ? text.size() : found;
            const std::string_view bytes = text.substr(start, std::min(lineEnd - start, characters));
            shown.resize(bytes.size());
            std::transform(bytes.begin(), bytes.end(), shown.begin(), shownCharacter);
            if (take(i, shown))
                return true;
            start = lineEnd + Separator.size();
        }
        return false;
    };
    if (!walk(from, lineCount_) && wrap)
        walk(0, std::min(from, lineCount_));
}
