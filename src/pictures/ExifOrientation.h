// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a camera recorded in a JPEG's EXIF block: which way up the photo is, its size, and where its
// own small JPEG of the photo (its preview) is. Read in place, without copying the block.
#pragma once

#include <QImageIOHandler>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct ExifFacts {
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
    // The photo's size as the camera wrote it, where the block gives it.
    std::optional<std::uint32_t> pixelWidth;
    std::optional<std::uint32_t> pixelHeight;
    // The preview's place in the bytes given, inside the block; no length when there is none.
    std::size_t previewAt = 0;
    std::size_t previewLength = 0;
};

// The first EXIF block among the markers before the first scan. Every offset and count in it is
// bounded by the block; a number that points outside it is taken as absent. Only the directories
// a camera writes are read (the first, its EXIF directory, the second with the preview), each
// found from the first, so a link that points back leads nowhere.
ExifFacts exifFacts(std::string_view jpeg);

// The turn that shows the picture upright; none when the file says nothing or nothing readable.
// Only the markers before the first scan are walked, and only the first EXIF block is read.
QImageIOHandler::Transformations exifOrientation(std::string_view jpeg);
