// Writes a picture as a GIF file; Qt reads GIF but cannot write it.
#pragma once

#include <QImage>
#include <QString>

// Saves the image with a palette of at most 256 colours, uncompressed LZW. False on a write error.
bool writeGif(const QImage& image, const QString& path);
