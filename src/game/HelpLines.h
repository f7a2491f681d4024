// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How the help text file is cut into the lines of the help window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Lines end at carriage return + line feed only. The cut stops at the first line break that begins
// within the last four characters, or after a last line without one, so one or two characters after
// the last break are not shown.
std::vector<std::string> splitHelpLines(std::string_view text);

// Where each of those lines lies in the text.
struct HelpLineSpan {
    std::size_t start;
    std::size_t length;
};
std::vector<HelpLineSpan> helpLineSpans(std::string_view text);
