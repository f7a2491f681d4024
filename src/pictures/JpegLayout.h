// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Where things are in the first bytes of a JPEG: its frame header, and the end of the scans that
// carry every component's DC coefficient. Each walk works on as much of the file as has been read,
// and says how much more it needs when that is not enough.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

struct JpegFrame {
    int width = 0;
    int height = 0;
    bool progressive = false;  // progressive with Huffman coding: the only kind whose DC scans come first
    std::vector<int> components;  // their identifiers
    std::size_t end = 0;  // just past the frame header
};

// What a walk over the first bytes found: the place it looked for, that it needs the file up to
// `at` at least to go on, or that the bytes are not laid out as a sound JPEG.
struct JpegWalk {
    enum class Found { Place, NeedsMore, Broken } found = Found::Broken;
    std::size_t at = 0;
};

// The frame header, which stands after the segments at the start of the file. `frame` is filled
// when it is found.
JpegWalk jpegFrame(std::string_view start, JpegFrame& frame);

// The end of the entropy-coded data of the first scans of a progressive file that give every
// component its DC coefficient to all but its lowest bit at most, walked from the frame's end.
JpegWalk jpegDcScansEnd(std::string_view start, const JpegFrame& frame);
