// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a JPEG held in memory with libjpeg-turbo, scaled down while it decodes, within a memory
// limit and a limit on the number of scans.
#pragma once

#include <QImage>

#include <cstddef>
#include <memory>
#include <stop_token>
#include <string_view>

class JpegDecoder {
public:
    // Real encoders write at most 18 scans (libjpeg's progressive script for four components; ten
    // for colour photos), so more than this is no picture but a way to keep a core busy: on a
    // 64-megapixel picture every scan costs about 40 ms even at an eighth of its size.
    static constexpr int MaxScans = 20;
    // A picture of more pixels than this (16384 x 16384) is passed over: arithmetic coding can
    // describe a flat picture of 65500 x 65500 in a few bytes, and so can a file cut short, whose
    // missing part decodes as grey: decoding it would take seconds however small the file. The
    // largest camera photos have about a fifth of this.
    static constexpr unsigned long long MaxPixels = 1ULL << 28;

    // What a progressive file's decode reads when the picture is decoded at an eighth of its size:
    // each 8 x 8 block of a component shown at that scale is one pixel, its DC coefficient alone,
    // so the entropy-coded data of that component's AC scans can be left out. `All` reads every
    // scan, for comparison. `FirstDcScans` is for bytes that end after a progressive file's first
    // scans of DC coefficients: nothing is made up for the coefficients that are not there (libjpeg
    // would otherwise smooth the blocks, their DC values too, as it does for a file cut short).
    enum class Scans { WhatTheScaleShows, All, FirstDcScans };

    JpegDecoder(std::string_view bytes, std::stop_token stop, Scans scans = Scans::WhatTheScaleShows);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    static bool looksLikeJpeg(std::string_view bytes);

    // Reads the header and picks the smallest scale at which the picture still covers a square of
    // the given pixels. False when there is no header that libjpeg accepts.
    bool readHeader(int pixels);
    // What the decode will hold: libjpeg's own memory (above all the whole picture's coefficients
    // for a progressive file, whatever the scale) and the scaled picture.
    std::size_t memoryNeeded() const;
    // Whether readHeader() found AC data that the decode leaves out.
    bool leavesOutAcData() const;
    // The picture at the scale picked; libjpeg is held to memoryNeeded(). A file whose data ends
    // early or meets a marker inside it gives the part it holds and grey for the rest. Null when
    // it does not decode, needs more memory, has too many scans or a stop is requested meanwhile.
    QImage decode();

private:
    // libjpeg's state and callbacks, kept out of this header.
    class Library;
    std::unique_ptr<Library> library_;
};
