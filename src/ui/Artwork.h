// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures the program draws itself: its icon, the back of a tile and the dialogs' icon.
#pragma once

#include <QColor>
#include <QImage>

namespace Artwork {

inline const QColor BoardColour(128, 255, 255);

// A board of light grey tiles, some with small pictures, and a red "?". At 32 x 32 it is drawn
// in 16 colours; larger sizes are the same design drawn smooth.
QImage programIcon(int size = 32);
// 54 x 54: a raised yellow tile with its corners in the board's colour.
QImage backPicture();
// 32 x 32: three overlapping circles, cyan at the top, yellow at the left, red at the right.
QImage dialogIcon();

}  // namespace Artwork
