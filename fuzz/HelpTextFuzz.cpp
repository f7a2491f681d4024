// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the help file's way into the help window: the line rule.
#include "game/HelpLines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t shown = 0;
    for (const std::string& line : splitHelpLines(text)) {
        // A line never holds its own separator and never reaches past the file.
        if (line.find("\r\n") != std::string::npos || line.size() > size)
            std::abort();
        shown += line.size();
    }
    if (shown > size)
        std::abort();
    return 0;
}
