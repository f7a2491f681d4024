// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures the program draws itself: its icon, the back of a tile and the dialogs' icon.
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace {

// The sixteen colours of the classic VGA palette.
QList<QRgb> vgaPalette()
{
    // The order of this list gives each colour its index in the 8-bit image that the 32-pixel icon
    // is reduced to.
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// Draws one of three pictures inside a 7 by 7 tile whose top-left corner is at left, top; any kind
// other than 0 or 1 gives the diamond.
void drawSmallPicture(QPainter& painter, int left, int top, int kind)
{
    switch (kind) {
    case 0:  // a flower: red centre, yellow petals
        painter.fillRect(left + 2, top + 1, 3, 5, QColor(255, 255, 0));
        painter.fillRect(left + 1, top + 2, 5, 3, QColor(255, 255, 0));
        painter.fillRect(left + 3, top + 3, 1, 1, QColor(255, 0, 0));
        break;
    case 1:  // a blue and green flag
        painter.fillRect(left + 1, top + 1, 5, 2, QColor(0, 0, 255));
        painter.fillRect(left + 1, top + 3, 5, 2, QColor(0, 128, 0));
        break;
    default:  // a magenta diamond
        painter.setPen(QColor(255, 0, 255));
        painter.drawPolygon(QPolygon({QPoint(left + 3, top + 1), QPoint(left + 5, top + 3),
                                      QPoint(left + 3, top + 5), QPoint(left + 1, top + 3)}));
        break;
    }
}

}  // namespace

namespace Artwork {

// Everything is drawn in a 32 by 32 space that the scale stretches to size. Only at exactly 32 is
// antialiasing turned off and the result reduced to the sixteen colours, so the small icon keeps
// hard pixel edges.
QImage programIcon(int size)
{
    const bool classic = size == 32;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 128));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, !classic);
    painter.scale(size / 32.0, size / 32.0);
    // Four tiles of 7 units with a 1-unit gap before each: the last column starts at 1 + 3 * 8 =
    // 25 and ends at the edge, 32.
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const int left = 1 + column * 8;
            const int top = 1 + row * 8;
            painter.fillRect(left, top, 7, 7, QColor(192, 192, 192));
            // Tiles are numbered down each column first; tiles 0, 6, 11 and 13 give kinds 0, 0, 2
            // and 1, so two flowers, a diamond and a flag.
            const int tile = column * 4 + row;
            if (tile == 0 || tile == 6 || tile == 11 || tile == 13)
                drawSmallPicture(painter, left, top, tile % 3);
        }
    }
    QFont font("DejaVu Sans");
    font.setStyleHint(QFont::SansSerif, classic ? QFont::NoAntialias : QFont::PreferAntialias);
    font.setPixelSize(30);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 0, 0));
    // The rectangle is in the scaled space, so the question mark is centred over the whole icon at
    // every size.
    painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("?"));
    painter.end();
    // ThresholdDither maps each pixel to a single palette colour, without mixing neighbouring
    // pixels.
    return classic ? image.convertToFormat(QImage::Format_Indexed8, vgaPalette(), Qt::ThresholdDither) : image;
}

QImage backPicture()
{
    constexpr int size = 54;
    constexpr int bevel = 4;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(BoardColour);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 5, 5);
    painter.setClipPath(tile);
    // This grey stays as the lower-right, shaded half of the bevel, where the triangle below does
    // not reach; outside the rounded corners BoardColour shows.
    painter.fillRect(image.rect(), QColor(128, 128, 128));
    // The light falls from the top left: the upper-left half of the bevel is pale yellow.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 128));
    painter.drawPolygon(QPolygon({QPoint(0, 0), QPoint(size, 0), QPoint(0, size)}));
    // Without clipping or antialiasing the yellow face is a sharp 46 by 46 square at 4, 4, leaving
    // a 4-pixel bevel on every side.
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(bevel, bevel, size - 2 * bevel, size - 2 * bevel, QColor(255, 255, 0));
    return image;
}

// Three circles of radius 9.5 at alpha 200 on a transparent ground; where they overlap the colours
// blend, and all three fit within the 32 pixels.
QImage dialogIcon()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const struct {
        QPointF centre;
        QColor colour;
    } circles[] = {{{16, 10.5}, QColor(0, 255, 255, 200)},
                   {{10.5, 20.5}, QColor(255, 255, 0, 200)},
                   {{21.5, 20.5}, QColor(255, 0, 0, 200)}};
    for (const auto& circle : circles) {
        painter.setBrush(circle.colour);
        painter.drawEllipse(circle.centre, 9.5, 9.5);
    }
    return image;
}

}  // namespace Artwork
