// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a face picture from a file straight to the size it is shown at.
#pragma once

#include "platform/Limits.h"

#include <QColor>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>

class DecodeBudget;

// A picture file larger than this is passed over unread.
inline constexpr std::size_t MaxPictureFileBytes = Limits::MaxPictureFileBytes;

// What a face was shown from, and the bytes of its file that were read for it.
struct FaceSource {
    // The camera's own small JPEG of the photo in its EXIF block; the first scans of a progressive
    // photo, which carry its DC coefficients; or the whole file.
    enum class From { Nothing, Preview, DcScans, WholeFile };
    From from = From::Nothing;
    std::uint64_t bytesRead = 0;
    std::uint64_t ranges = 0;  // the ranges of the file asked for
};

// The picture in the file (raw byte path) stretched to a square of the given pixels, turned upright
// as the camera recorded it, transparent parts in the background colour. GIF, JPEG and BMP are told
// apart by their first bytes. The file's bytes and the decoder's memory are held within the budget;
// a null image when the file is no picture that decodes within it, or a stop was requested meanwhile.
// Only the bytes the face needs are read: a JPEG's EXIF preview when it covers the face and is
// faithful to its photo, a progressive photo's first DC scans when an eighth of it covers the
// face, otherwise the whole file. What it was shown from goes to `source` when one is given.
// Safe to call from any thread.
QImage decodeFacePicture(const std::string& path, int pixels, const QColor& background, DecodeBudget& budget,
                         std::stop_token stop, FaceSource* source = nullptr);
