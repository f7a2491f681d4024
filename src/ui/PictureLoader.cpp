// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a face picture from a file straight to the size it is shown at.
#include "PictureLoader.h"

#include "Artwork.h"

#include <QImageReader>
#include <QPainter>

QImage decodeFacePicture(const QString& path, int pixels)
{
    const QSize size(pixels, pixels);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A JPEG is decoded at a fraction of its size; a photo never costs its full size in memory.
    reader.setScaledSize(size);
    const QImage image = reader.read();
    if (image.isNull())
        return {};

    QImage shown(size, QImage::Format_RGB32);
    shown.fill(Artwork::BoardColour);
    QPainter painter(&shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shown.rect(), image);
    return shown;
}
