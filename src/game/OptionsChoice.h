// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the options dialog gives back once a subject was picked and its pictures loaded.
#pragma once

#include <string>

struct OptionsChoice {
    std::string subject;  // the subject folder's name, byte for byte as listed
    int chosenTiles = 0;  // the tile count confirmed
    int gameTiles = 0;    // tiles the loaded pictures fill: fewer when the folder had too few
};
