// Loading a face picture from a file, decoded straight to the size it is shown at.
#include "PictureLoader.h"

#include "Artwork.h"

#include <QImageReader>
#include <QPainter>

QPixmap loadFacePicture(const QString& path, int logicalSize, qreal devicePixelRatio)
{
    const int pixels = qRound(logicalSize * devicePixelRatio);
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
    painter.end();

    QPixmap picture = QPixmap::fromImage(shown);
    picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}
