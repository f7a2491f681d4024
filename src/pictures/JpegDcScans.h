// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of a progressive JPEG that a decode needs when some components show only their DC
// coefficients: every marker segment and scan header kept, the entropy-coded data of those
// components' AC scans left out.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

struct JpegByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct JpegDcPlan {
    // Where the first scan's entropy-coded data begins: the decoder has read the file up to here.
    std::size_t firstScanData = 0;
    // The ranges of the file to read from there on, in order, the end marker last.
    std::vector<JpegByteRange> ranges;
};

// The walk over the file's markers, bounded by its length; the components named by their
// identifiers in `dcOnlyComponents` show only their DC coefficient, `allComponents` names those of
// the frame. No plan when nothing would be left out, when the file has more than `maxScans` scans,
// when some AC coefficient is never sent to its last bit (the decoder then smooths blocks), or when anything in it is not laid out as a sound JPEG is (bytes
// between segments, a segment running past the end, no end marker, a marker that does not belong
// there): the decoder then reads the file whole, as it reads any other.
std::optional<JpegDcPlan> jpegDcPlan(std::string_view jpeg, int maxScans, const std::vector<int>& dcOnlyComponents,
                                     const std::vector<int>& allComponents);
