// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a face picture from a file straight to the size it is shown at.
#pragma once

#include <QImage>
#include <QString>

// The picture stretched to a square of the given pixels, turned upright as the camera recorded it,
// transparent parts in the board's colour; a null image when the file is no picture that decodes.
// Safe to call from any thread.
QImage decodeFacePicture(const QString& path, int pixels);
