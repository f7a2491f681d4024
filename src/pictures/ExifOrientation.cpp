// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a camera recorded in a JPEG's EXIF block, read in place, without copying it.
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

// One directory's entries, as many as the block holds of those it claims.
class Directory {
public:
    Directory(const TiffReader& reader, std::optional<std::uint32_t> at) : reader_(reader), at_(at)
    {
        if (at_)
            entries_ = reader.read(*at_, 2).value_or(0);
    }

    // The value of the first entry with the tag, of `bytes` bytes in place.
    std::optional<std::uint32_t> value(std::uint32_t tag, std::size_t bytes) const
    {
        for (std::uint32_t i = 0; at_ && i < entries_; ++i) {
            const std::size_t entry = std::size_t{*at_} + 2 + 12 * std::size_t{i};
            const auto found = reader_.read(entry, 2);
            if (!found)
                return std::nullopt;
            if (*found == tag)
                return reader_.read(entry + 8, bytes);
        }
        return std::nullopt;
    }

    // A number of the entry, read as its type says: a short or a long.
    std::optional<std::uint32_t> number(std::uint32_t tag) const
    {
        for (std::uint32_t i = 0; at_ && i < entries_; ++i) {
            const std::size_t entry = std::size_t{*at_} + 2 + 12 * std::size_t{i};
            const auto found = reader_.read(entry, 2);
            if (!found)
                return std::nullopt;
            if (*found != tag)
                continue;
            const auto type = reader_.read(entry + 2, 2);
            if (type == 3u)
                return reader_.read(entry + 8, 2);
            if (type == 4u)
                return reader_.read(entry + 8, 4);
            return std::nullopt;
        }
        return std::nullopt;
    }

    // Where the next directory is: the word after the last entry.
    std::optional<std::uint32_t> next() const
    {
        if (!at_)
            return std::nullopt;
        const auto link = reader_.read(std::size_t{*at_} + 2 + 12 * std::size_t{entries_}, 4);
        return link && *link != 0 && *link != *at_ ? link : std::nullopt;
    }

private:
    const TiffReader& reader_;
    std::optional<std::uint32_t> at_;
    std::uint32_t entries_ = 0;
};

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

// The facts of an EXIF block (the TIFF structure after "Exif\0\0"), which begins at `blockAt` in
// the file.
ExifFacts factsOf(std::string_view tiff, std::size_t blockAt)
{
    ExifFacts facts;
    if (tiff.substr(0, 2) != "MM" && tiff.substr(0, 2) != "II")
        return facts;
    const TiffReader reader(tiff);
    const Directory first(reader, reader.read(4, 4));
    if (const auto orientation = first.value(0x0112, 2))
        facts.turn = fromExif(*orientation);
    if (const auto exifAt = first.number(0x8769)) {
        // A link to an EXIF directory that is not there hides the size the camera wrote: nothing
        // then says the preview still shows this photo, and it is not used.
        if (!reader.read(*exifAt, 2))
            return facts;
        const Directory exif(reader, exifAt);
        facts.pixelWidth = exif.number(0xA002);
        facts.pixelHeight = exif.number(0xA003);
    }
    const Directory second(reader, first.next());
    const auto previewAt = second.number(0x0201);
    const auto previewLength = second.number(0x0202);
    if (previewAt && previewLength && *previewAt <= tiff.size() && *previewLength <= tiff.size() - *previewAt) {
        facts.previewAt = blockAt + *previewAt;
        facts.previewLength = *previewLength;
    }
    return facts;
}

}  // namespace

ExifFacts exifFacts(std::string_view jpeg)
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
        if (marker == 0xE1 && body.substr(0, 6) == std::string_view("Exif\0\0", 6))
            return factsOf(body.substr(6), at + 4 + 6);
        at += 2 + length;
    }
    return {};
}

QImageIOHandler::Transformations exifOrientation(std::string_view jpeg)
{
    return exifFacts(jpeg).turn;
}
