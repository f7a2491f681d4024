// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a picture as a GIF file; Qt reads GIF but cannot write it.
#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Saves the frames, all of one size, with a palette of at most 255 colours each, uncompressed LZW;
// fully transparent pixels stay transparent. False on a write error.
bool writeGif(const QList<QImage>& frames, const QString& path);
inline bool writeGif(const QImage& image, const QString& path) { return writeGif(QList<QImage>{image}, path); }
