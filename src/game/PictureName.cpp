// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Which files of a subject folder are face pictures.
#include "PictureName.h"

#include "game/AsciiCase.h"

bool isPictureName(std::string_view name)
{
    const std::string ending = asciiUpper(name.substr(name.size() >= 4 ? name.size() - 4 : 0));
    return ending == ".GIF" || ending == ".JPG" || ending == ".BMP";
}
