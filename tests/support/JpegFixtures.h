// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG files made while a test runs, with libjpeg itself: photos of any size and sampling, and the
// same files damaged on purpose.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

struct JpegPhoto {
    int width = 64;
    int height = 48;
    bool progressive = false;
    bool subsampled = true;  // 4:2:0; otherwise 4:4:4
};

// A JPEG made row by row by libjpeg's compressor: `configure` sets what the photo needs on top of
// libjpeg's defaults at the quality given, `fillRow` writes row y of width x components samples.
inline std::string compressJpeg(int width, int height, int components, int quality,
                                const std::function<void(jpeg_compress_struct&)>& configure,
                                const std::function<void(int y, unsigned char* row)>& fillRow)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    configure(info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(components));
    while (info.next_scanline < info.image_height) {
        fillRow(static_cast<int>(info.next_scanline), row.data());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

// A photo of smooth colour ramps: red grows to the right, green downwards, blue is constant.
inline std::string encodeJpeg(const JpegPhoto& photo)
{
    return compressJpeg(
        photo.width, photo.height, 3, 85,
        [&photo](jpeg_compress_struct& info) {
            const int factor = photo.subsampled ? 2 : 1;
            info.comp_info[0].h_samp_factor = factor;
            info.comp_info[0].v_samp_factor = factor;
            if (photo.progressive)
                jpeg_simple_progression(&info);
        },
        [&photo](int y, unsigned char* row) {
            for (int x = 0; x < photo.width; ++x) {
                row[3 * x] = static_cast<unsigned char>(x * 255 / std::max(1, photo.width - 1));
                row[3 * x + 1] = static_cast<unsigned char>(y * 255 / std::max(1, photo.height - 1));
                row[3 * x + 2] = 96;
            }
        });
}

// The place of the first marker with the given code, or npos.
inline std::size_t findMarker(const std::string& jpeg, unsigned char code, std::size_t from = 0)
{
    for (std::size_t i = from; i + 1 < jpeg.size(); ++i) {
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == code)
            return i;
    }
    return std::string::npos;
}

// The same file with a frame header that claims another size; its data stays what it was.
inline std::string claimingSize(std::string jpeg, int width, int height)
{
    std::size_t frame = findMarker(jpeg, 0xC2);
    if (frame == std::string::npos)
        frame = findMarker(jpeg, 0xC0);
    if (frame == std::string::npos)
        throw std::runtime_error("no frame header");
    jpeg[frame + 5] = static_cast<char>(height >> 8);
    jpeg[frame + 6] = static_cast<char>(height & 0xFF);
    jpeg[frame + 7] = static_cast<char>(width >> 8);
    jpeg[frame + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

// The same progressive file with its first scan written `times` more times right after it: each
// copy decodes again to the same values, so the file stays whole while its scans multiply.
inline std::string withFirstScanRepeated(const std::string& jpeg, int times)
{
    const std::size_t first = findMarker(jpeg, 0xDA);
    if (first == std::string::npos)
        throw std::runtime_error("no scan");
    std::size_t end = first + 2;
    // The scan ends at the next marker that is neither a stuffed 0xFF nor a restart marker.
    for (;; ++end) {
        if (end + 1 >= jpeg.size())
            throw std::runtime_error("no end of scan");
        const auto next = static_cast<unsigned char>(jpeg[end + 1]);
        if (static_cast<unsigned char>(jpeg[end]) == 0xFF && next != 0x00 && (next < 0xD0 || next > 0xD7))
            break;
    }
    const std::string scan = jpeg.substr(first, end - first);
    std::string repeated = jpeg.substr(0, end);
    for (int i = 0; i < times; ++i)
        repeated += scan;
    return repeated + jpeg.substr(end);
}

// What a camera writes in its EXIF block: which way up the photo is, its size (none when 0), and
// its own small JPEG of the photo.
struct CameraExif {
    std::string preview;
    int orientation = 1;
    int pixelWidth = 0;
    int pixelHeight = 0;
    bool bigEndian = false;
};

// The photo with an EXIF block after its start marker: the first directory with the orientation
// and a link to the EXIF directory (the photo's size), the second directory with the preview.
inline std::string withCameraExif(const std::string& photo, const CameraExif& exif)
{
    const auto number = [&exif](std::uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (exif.bigEndian ? bytes - 1 - i : i);
            out += static_cast<char>((v >> shift) & 0xFF);
        }
        return out;
    };
    const auto entry = [&number](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        return number(tag, 2) + number(type, 2) + number(1, 4) + (type == 3 ? number(value, 2) + number(0, 2) : number(value, 4));
    };
    const bool sized = exif.pixelWidth > 0;
    const std::uint32_t first = 8;
    const std::uint32_t exifDirectory = first + 2 + 12 * (sized ? 2 : 1) + 4;
    const std::uint32_t second = exifDirectory + (sized ? 2 + 24 + 4 : 0);
    const std::uint32_t preview = second + 2 + 36 + 4;
    std::string tiff = std::string(exif.bigEndian ? "MM" : "II") + number(42, 2) + number(first, 4);
    tiff += number(sized ? 2 : 1, 2) + entry(0x0112, 3, static_cast<std::uint32_t>(exif.orientation));
    if (sized)
        tiff += entry(0x8769, 4, exifDirectory);
    tiff += number(second, 4);
    if (sized) {
        tiff += number(2, 2) + entry(0xA002, 4, static_cast<std::uint32_t>(exif.pixelWidth)) +
                entry(0xA003, 3, static_cast<std::uint32_t>(exif.pixelHeight)) + number(0, 4);
    }
    tiff += number(3, 2) + entry(0x0103, 3, 6) + entry(0x0201, 4, preview) +
            entry(0x0202, 4, static_cast<std::uint32_t>(exif.preview.size())) + number(0, 4);
    tiff += exif.preview;
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = body.size() + 2;
    if (length > 0xFFFF)
        throw std::runtime_error("an EXIF block longer than a segment");
    const std::string segment = std::string{'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + body;
    return photo.substr(0, 2) + segment + photo.substr(2);
}
