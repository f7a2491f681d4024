// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The help text file as the help window shows it: its bytes cut into lines, each line cut to a
// width and decoded from the old desktop's code page.
#include "HelpText.h"

#include "game/Cp1252.h"

#include <algorithm>
#include <string_view>
#include <utility>

HelpText::HelpText(std::string bytes) : bytes_(std::move(bytes))
{
    constexpr std::string_view separator = "\r\n";
    const std::string_view text(bytes_);
    const auto length = static_cast<long long>(text.size());
    // Positions count characters from 1.
    long long start = 1;
    for (;;) {
        const auto found = text.find(separator, static_cast<std::size_t>(start - 1));
        const long long position = found == std::string_view::npos ? length + 1 : static_cast<long long>(found) + 1;
        lines_.push_back({static_cast<std::size_t>(start - 1), static_cast<std::size_t>(position - start)});
        if (position >= length - 3)
            break;
        start = position + 2;
    }
}

std::u16string HelpText::line(std::size_t i) const
{
    const Span& span = lines_[i];
    const std::string_view bytes = std::string_view(bytes_).substr(span.start, std::min(span.length, MaxLineCharacters));
    std::u16string shown(bytes.size(), u'\0');
    std::transform(bytes.begin(), bytes.end(), shown.begin(),
                   [](char byte) { return cp1252Character(static_cast<unsigned char>(byte)); });
    return shown;
}
