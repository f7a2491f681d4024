// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Names for the cases of parameterised tests, made from what each case says it is.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

// GoogleTest would name a case by its row's index, and CTest would add the bytes of its value,
// addresses among them: a name made from the case's own words stays the same from build to build,
// so a case can be run alone by name. Words after a blank begin with a capital; any character but
// a letter or a digit becomes "_": "two breaks after" gives "twoBreaksAfter", "gatto.jpg " gives
// "gatto_jpg_", and nothing gives "nothing".
inline std::string caseName(std::string_view text)
{
    std::string name;
    bool capital = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ' && i + 1 < text.size()) {
            capital = true;
        } else if (std::isalnum(c)) {
            name += static_cast<char>(capital ? std::toupper(c) : c);
            capital = false;
        } else {
            name += '_';
            capital = false;
        }
    }
    return name.empty() ? "nothing" : name;
}
