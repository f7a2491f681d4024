// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Which way up a camera recorded a JPEG, read from its EXIF block in place, without copying it.
#include "ExifOrientation.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

// Numbers of the EXIF block, read in its own byte order; empty past its end.
class TiffReader {
public:
    explicit TiffReader(std::string_view tiff) : tiff_(tiff), bigEndian_(tiff.substr(0, 2) == "MM") {}

    std::optional<std::uint32_t> read(std::size_t at, std::size_t bytes) const
    {
        if (at > tiff_.size() || bytes > tiff_.size() - at)
            return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const auto byte = static_cast<unsigned char>(tiff_[at + (bigEndian_ ? i : bytes - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    std::string_view tiff_;
    bool bigEndian_;
};

// The orientation tag (0x0112) of the first directory, 1 to 8.
std::optional<std::uint32_t> orientationTag(std::string_view tiff)
{
    if (tiff.substr(0, 2) != "MM" && tiff.substr(0, 2) != "II")
        return std::nullopt;
    const TiffReader reader(tiff);
    const auto directory = reader.read(4, 4);
    const auto entries = directory ? reader.read(*directory, 2) : std::nullopt;
    if (!entries)
        return std::nullopt;
    for (std::uint32_t i = 0; i < *entries; ++i) {
        const std::size_t entry = *directory + 2 + 12 * std::size_t{i};
        const auto tag = reader.read(entry, 2);
        if (!tag)
            return std::nullopt;
        if (*tag == 0x0112)
            return reader.read(entry + 8, 2);
    }
    return std::nullopt;
}

QImageIOHandler::Transformations fromExif(std::uint32_t orientation)
{
    switch (orientation) {
    case 2: return QImageIOHandler::TransformationMirror;
    case 3: return QImageIOHandler::TransformationRotate180;
    case 4: return QImageIOHandler::TransformationFlip;
    case 5: return QImageIOHandler::TransformationFlipAndRotate90;
    case 6: return QImageIOHandler::TransformationRotate90;
    case 7: return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8: return QImageIOHandler::TransformationRotate270;
    default: return QImageIOHandler::TransformationNone;
    }
}

}  // namespace

QImageIOHandler::Transformations exifOrientation(std::string_view jpeg)
{
    std::size_t at = 2;  // after the start marker
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)  // the first scan, or the end
            break;
        const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8 |
                                   static_cast<unsigned char>(jpeg[at + 3]);
        if (length < 2)
            break;
        const std::string_view body = jpeg.substr(at + 4, length - 2);
        if (marker == 0xE1 && body.substr(0, 6) == std::string_view("Exif\0\0", 6)) {
            const auto orientation = orientationTag(body.substr(6));
            return orientation ? fromExif(*orientation) : QImageIOHandler::TransformationNone;
        }
        at += 2 + length;
    }
    return QImageIOHandler::TransformationNone;
}
