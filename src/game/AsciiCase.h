// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Upper case for the ASCII letters only: names are bytes in no known encoding, so no other byte
// has a case.
#pragma once

#include <string>
#include <string_view>

inline char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string asciiUpper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = asciiUpper(c);
    return upper;
}
