// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Where things are in the first bytes of a JPEG: its frame header, and the end of the scans that
// carry every component's DC coefficient.
#include "JpegLayout.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char EndOfImage = 0xD9;
constexpr unsigned char StartOfScan = 0xDA;

JpegWalk found(JpegWalk::Found what, std::size_t at)
{
    return {what, at};
}

class Segments {
public:
    explicit Segments(std::string_view bytes) : bytes_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {}

    unsigned char at(std::size_t i) const { return bytes_[i]; }
    std::size_t size() const { return size_; }
    std::size_t length(std::size_t i) const { return std::size_t{bytes_[i]} << 8 | bytes_[i + 1]; }

    // Steps over the fill bytes before a marker at `at`: the place of its code, or what the walk
    // found instead (Place stands for "go on").
    JpegWalk marker(std::size_t& at) const
    {
        if (at >= size_)
            return found(JpegWalk::Found::NeedsMore, at + 4);
        if (bytes_[at] != 0xFF)
            return found(JpegWalk::Found::Broken, at);
        while (at < size_ && bytes_[at] == 0xFF)
            ++at;
        if (at + 3 > size_)
            return found(JpegWalk::Found::NeedsMore, at + 3);
        return found(JpegWalk::Found::Place, at);
    }

    // Entropy-coded data runs to the first 0xFF (or run of them) followed by neither a stuffed 0x00
    // nor a restart marker; 0 when the bytes end first.
    std::size_t entropyDataEnd(std::size_t from) const
    {
        std::size_t at = from;
        while (at < size_) {
            const void* found = std::memchr(bytes_ + at, 0xFF, size_ - at);
            if (found == nullptr)
                return 0;
            const auto marker = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes_);
            std::size_t next = marker + 1;
            while (next < size_ && bytes_[next] == 0xFF)
                ++next;
            if (next >= size_)
                return 0;
            const unsigned char code = bytes_[next];
            if (code != 0x00 && (code < 0xD0 || code > 0xD7))
                return marker;
            at = next + 1;
        }
        return 0;
    }

private:
    const unsigned char* bytes_;
    std::size_t size_;
};

bool isFrameHeader(unsigned char code)
{
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

}  // namespace

JpegWalk jpegFrame(std::string_view start, JpegFrame& frame)
{
    const Segments bytes(start);
    if (bytes.size() < 2 || bytes.at(0) != 0xFF || bytes.at(1) != 0xD8)
        return found(JpegWalk::Found::Broken, 0);
    std::size_t at = 2;
    for (;;) {
        if (const JpegWalk walk = bytes.marker(at); walk.found != JpegWalk::Found::Place)
            return walk;
        const unsigned char code = bytes.at(at++);
        if (code == StartOfScan || code == EndOfImage || (code >= 0xD0 && code <= 0xD8))
            return found(JpegWalk::Found::Broken, at);
        const std::size_t length = bytes.length(at);
        if (length < 2)
            return found(JpegWalk::Found::Broken, at);
        const std::size_t end = at + length;
        if (!isFrameHeader(code)) {
            at = end;
            continue;
        }
        if (end > bytes.size())
            return found(JpegWalk::Found::NeedsMore, end);
        // P, Y, X, Nf, then Nf triples of identifier, sampling and table.
        if (length < 8)
            return found(JpegWalk::Found::Broken, at);
        const std::size_t components = bytes.at(at + 7);
        if (components == 0 || length != 8 + 3 * components)
            return found(JpegWalk::Found::Broken, at);
        frame.height = static_cast<int>(bytes.length(at + 3));
        frame.width = static_cast<int>(bytes.length(at + 5));
        frame.progressive = code == 0xC2;
        frame.components.clear();
        for (std::size_t c = 0; c < components; ++c)
            frame.components.push_back(bytes.at(at + 8 + 3 * c));
        frame.end = end;
        return found(JpegWalk::Found::Place, end);
    }
}

JpegWalk jpegDcScansEnd(std::string_view start, const JpegFrame& frame)
{
    const Segments bytes(start);
    std::vector<int> waiting = frame.components;
    std::size_t at = frame.end;
    while (!waiting.empty()) {
        if (const JpegWalk walk = bytes.marker(at); walk.found != JpegWalk::Found::Place)
            return walk;
        const unsigned char code = bytes.at(at++);
        if (code == EndOfImage || (code >= 0xD0 && code <= 0xD8) || isFrameHeader(code))
            return found(JpegWalk::Found::Broken, at);
        const std::size_t length = bytes.length(at);
        if (length < 2)
            return found(JpegWalk::Found::Broken, at);
        const std::size_t end = at + length;
        if (code != StartOfScan) {
            at = end;
            continue;
        }
        if (end > bytes.size())
            return found(JpegWalk::Found::NeedsMore, end);
        // Ns, then Ns pairs of component identifier and tables, then Ss, Se and Ah/Al.
        const std::size_t components = length >= 3 ? bytes.at(at + 2) : 0;
        if (components == 0 || length != 6 + 2 * components)
            return found(JpegWalk::Found::Broken, at);
        const int spectralStart = bytes.at(at + 3 + 2 * components);
        const int approximationLow = bytes.at(at + 5 + 2 * components) & 0x0F;
        const std::size_t dataEnd = bytes.entropyDataEnd(end);
        if (dataEnd == 0)
            return found(JpegWalk::Found::NeedsMore, bytes.size() + 1);
        // The scan brings its components' DC coefficients down to their last bit but one at least.
        if (spectralStart == 0 && approximationLow <= 1) {
            for (std::size_t c = 0; c < components; ++c) {
                const int id = bytes.at(at + 3 + 2 * c);
                waiting.erase(std::remove(waiting.begin(), waiting.end(), id), waiting.end());
            }
        }
        at = dataEnd;
    }
    return found(JpegWalk::Found::Place, at);
}
