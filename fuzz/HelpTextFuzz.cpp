// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the help file's way into the help window: the lines as they are shown.
#include "game/HelpText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const HelpText text(std::string(reinterpret_cast<const char*>(data), size));
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.lineCount(); ++i) {
        const std::u16string line = text.line(i);
        // A line never holds its own separator, is never wider than the cut and never reaches past
        // the file.
        if (line.find(u"\r\n") != std::u16string::npos || line.size() > HelpText::MaxLineCharacters || line.size() > size)
            std::abort();
        shown += line.size();
    }
    if (shown > size)
        std::abort();
    return 0;
}
