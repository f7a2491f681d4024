// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Which way up a camera recorded a JPEG, read from its EXIF block in place, without copying it.
#pragma once

#include <QImageIOHandler>

#include <string_view>

// The turn that shows the picture upright; none when the file says nothing or nothing readable.
// Only the markers before the first scan are walked, and only the first EXIF block is read.
QImageIOHandler::Transformations exifOrientation(std::string_view jpeg);
