// Loading a face picture from a file, decoded straight to the size it is shown at.
#pragma once

#include <QPixmap>
#include <QString>

// The picture stretched to a square of the given logical size at the given device pixel ratio,
// turned upright as the camera recorded it, transparent parts in the board's colour. A null
// pixmap when the file is not a picture that can be decoded.
QPixmap loadFacePicture(const QString& path, int logicalSize, qreal devicePixelRatio);
