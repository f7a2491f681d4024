// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How the help text file is cut into the lines of the help window.
#include "HelpLines.h"

std::vector<HelpLineSpan> helpLineSpans(std::string_view text)
{
    constexpr std::string_view separator = "\r\n";
    const auto length = static_cast<long long>(text.size());
    std::vector<HelpLineSpan> lines;
    // Positions count characters from 1.
    long long start = 1;
    for (;;) {
        const auto found = text.find(separator, static_cast<std::size_t>(start - 1));
        const long long position = found == std::string_view::npos ? length + 1 : static_cast<long long>(found) + 1;
        lines.push_back({static_cast<std::size_t>(start - 1), static_cast<std::size_t>(position - start)});
        if (position >= length - 3)
            break;
        start = position + 2;
    }
    return lines;
}

std::vector<std::string> splitHelpLines(std::string_view text)
{
    std::vector<std::string> lines;
    for (const HelpLineSpan& line : helpLineSpans(text))
        lines.emplace_back(text.substr(line.start, line.length));
    return lines;
}
