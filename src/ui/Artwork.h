// The pictures the program draws itself: its icon, the back of a tile and the dialogs' icon.
#pragma once

#include <QColor>
#include <QImage>

namespace Artwork {

inline const QColor BoardColour(128, 255, 255);

// 32 x 32 in 16 colours: a board of light grey tiles, some with small pictures, and a red "?".
QImage programIcon();
// 54 x 54: a raised yellow tile with its corners in the board's colour.
QImage backPicture();
// 32 x 32: three overlapping circles, cyan at the top, yellow at the left, red at the right.
QImage dialogIcon();

}  // namespace Artwork
