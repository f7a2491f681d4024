// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of a progressive JPEG that a decode needs when some components show only their DC
// coefficients: every marker segment and scan header kept, the entropy-coded data of those
// components' AC scans left out.
#include "JpegDcScans.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char StartOfImage = 0xD8;
constexpr unsigned char EndOfImage = 0xD9;
constexpr unsigned char StartOfScan = 0xDA;

struct Scan {
    std::size_t dataBegin = 0;
    std::size_t dataEnd = 0;  // the first byte of the marker that ends the data
    int components = 0;
    int firstComponentId = 0;
    int spectralStart = 0;
    int spectralEnd = 0;
    int approximationLow = 0;
};

struct Layout {
    std::vector<Scan> scans;
    std::size_t end = 0;  // just past the end marker
};

class Walk {
public:
    explicit Walk(std::string_view jpeg) : bytes_(reinterpret_cast<const unsigned char*>(jpeg.data())), size_(jpeg.size()) {}

    std::optional<Layout> layout(int maxScans)
    {
        if (size_ < 2 || bytes_[0] != 0xFF || bytes_[1] != StartOfImage)
            return std::nullopt;
        Layout layout;
        std::size_t at = 2;
        for (;;) {
            // Fill bytes of 0xFF may stand before a marker; anything else between segments may not.
            if (at >= size_ || bytes_[at] != 0xFF)
                return std::nullopt;
            while (at < size_ && bytes_[at] == 0xFF)
                ++at;
            if (at >= size_)
                return std::nullopt;
            const unsigned char code = bytes_[at++];
            if (code == EndOfImage) {
                if (layout.scans.empty())
                    return std::nullopt;
                layout.end = at;
                return layout;
            }
            if (!segmentAllowed(code, layout.scans.empty()) || at + 2 > size_)
                return std::nullopt;
            const std::size_t length = std::size_t{bytes_[at]} << 8 | bytes_[at + 1];
            if (length < 2 || length > size_ - at)
                return std::nullopt;
            const std::size_t segmentEnd = at + length;
            if (code != StartOfScan) {
                at = segmentEnd;
                continue;
            }
            if (layout.scans.size() >= static_cast<std::size_t>(maxScans))
                return std::nullopt;
            // Ns, then Ns pairs of component identifier and tables, then Ss, Se and Ah/Al.
            if (length < 3)
                return std::nullopt;
            const std::size_t components = bytes_[at + 2];
            if (components == 0 || length != 6 + 2 * components)
                return std::nullopt;
            Scan scan;
            scan.components = static_cast<int>(components);
            scan.firstComponentId = bytes_[at + 3];
            scan.spectralStart = bytes_[at + 3 + 2 * components];
            scan.spectralEnd = bytes_[at + 4 + 2 * components];
            scan.approximationLow = bytes_[at + 5 + 2 * components] & 0x0F;
            scan.dataBegin = segmentEnd;
            const std::optional<std::size_t> dataEnd = entropyDataEnd(segmentEnd);
            if (!dataEnd)
                return std::nullopt;
            scan.dataEnd = *dataEnd;
            layout.scans.push_back(scan);
            at = scan.dataEnd;
        }
    }

private:
    // The segments that carry a length and may stand where they are; a frame header only before
    // the first scan. Any other marker there makes libjpeg stop or read it another way.
    static bool segmentAllowed(unsigned char code, bool beforeFirstScan)
    {
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        const bool tables = code == 0xC4 || code == 0xCC || code == 0xDB || code == 0xDD;
        const bool appOrComment = (code >= 0xE0 && code <= 0xEF) || code == 0xFE;
        return code == StartOfScan || tables || appOrComment || (frame && beforeFirstScan);
    }

    // Entropy-coded data runs to the first 0xFF (or run of them) followed by neither a stuffed 0x00
    // nor a restart marker. No end when the file ends first.
    std::optional<std::size_t> entropyDataEnd(std::size_t from) const
    {
        std::size_t at = from;
        while (at < size_) {
            const void* found = std::memchr(bytes_ + at, 0xFF, size_ - at);
            if (found == nullptr)
                return std::nullopt;
            const auto marker = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes_);
            std::size_t next = marker + 1;
            while (next < size_ && bytes_[next] == 0xFF)
                ++next;
            if (next >= size_)
                return std::nullopt;
            const unsigned char code = bytes_[next];
            if (code != 0x00 && (code < 0xD0 || code > 0xD7))
                return marker;
            at = next + 1;
        }
        return std::nullopt;
    }

    const unsigned char* bytes_;
    std::size_t size_;
};

// Whether every AC coefficient of every component ends with its last bit: libjpeg then smooths no
// block. Otherwise it guesses the missing values, and how depends on which scans ran short of
// data, which leaving data out would change.
bool everyAcCoefficientComplete(const Layout& layout, const std::vector<int>& components)
{
    for (const int id : components) {
        std::vector<int> lastBit(64, -1);
        for (const Scan& scan : layout.scans) {
            if (scan.components != 1 || scan.firstComponentId != id || scan.spectralStart == 0)
                continue;
            for (int k = scan.spectralStart; k <= std::min(scan.spectralEnd, 63); ++k)
                lastBit[static_cast<std::size_t>(k)] = scan.approximationLow;
        }
        if (std::any_of(lastBit.begin() + 1, lastBit.end(), [](int bit) { return bit != 0; }))
            return false;
    }
    return true;
}

}  // namespace

std::optional<JpegDcPlan> jpegDcPlan(std::string_view jpeg, int maxScans, const std::vector<int>& dcOnlyComponents,
                                     const std::vector<int>& allComponents)
{
    const std::optional<Layout> layout = Walk(jpeg).layout(maxScans);
    if (!layout || !everyAcCoefficientComplete(*layout, allComponents))
        return std::nullopt;
    JpegDcPlan plan;
    plan.firstScanData = layout->scans.front().dataBegin;
    std::size_t from = plan.firstScanData;
    for (const Scan& scan : layout->scans) {
        // An AC scan holds one component; its data is left out when that component shows its DC
        // coefficient alone. The scan's header stays, so the decoder still counts and checks it.
        const bool unseen = scan.components == 1 && scan.spectralStart > 0 &&
                            std::find(dcOnlyComponents.begin(), dcOnlyComponents.end(), scan.firstComponentId) !=
                                dcOnlyComponents.end();
        if (!unseen || scan.dataBegin == scan.dataEnd)
            continue;
        if (from < scan.dataBegin)
            plan.ranges.push_back({from, scan.dataBegin});
        from = scan.dataEnd;
    }
    if (from == plan.firstScanData)
        return std::nullopt;
    plan.ranges.push_back({from, layout->end});
    return plan;
}
