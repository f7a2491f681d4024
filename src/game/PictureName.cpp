// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Which files of a subject folder are face pictures.
#include "PictureName.h"

#include <string>

bool isPictureName(std::string_view name)
{
    std::string ending(name.substr(name.size() >= 4 ? name.size() - 4 : 0));
    for (char& c : ending) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return ending == ".gif" || ending == ".jpg" || ending == ".bmp";
}
