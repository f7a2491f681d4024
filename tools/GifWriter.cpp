// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a picture as a GIF file; Qt reads GIF but cannot write it.
#include "GifWriter.h"

#include <QFile>

#include <algorithm>

namespace {

// Packs 9-bit codes least significant bit first, as GIF's LZW stream wants them.
class CodeStream {
public:
    void put(unsigned code)
    {
        buffer_ |= code << bits_;
        bits_ += 9;
        while (bits_ >= 8) {
            bytes_.push_back(static_cast<char>(buffer_ & 0xFF));
            buffer_ >>= 8;
            bits_ -= 8;
        }
    }
    QByteArray finish()
    {
        if (bits_ > 0)
            bytes_.push_back(static_cast<char>(buffer_ & 0xFF));
        return bytes_;
    }

private:
    QByteArray bytes_;
    unsigned buffer_ = 0;
    int bits_ = 0;
};

void putWord(QByteArray& out, int value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

void appendFrame(QByteArray& out, const QImage& frame)
{
    // Index 255 is kept for transparent pixels.
    QImage opaque = frame.convertToFormat(QImage::Format_RGB32);
    const QImage indexed = opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QList<QRgb> palette = indexed.colorTable().mid(0, 255);
    palette.resize(256, qRgb(0, 0, 0));
    const QImage alpha = frame.convertToFormat(QImage::Format_ARGB32);

    out.append("\x21\xF9\x04\x09", 4);  // graphic control: restore background, transparent index
    putWord(out, 10);                    // delay in hundredths of a second
    out.append(static_cast<char>(255));
    out.append('\0');

    out.append(',');
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, indexed.width());
    putWord(out, indexed.height());
    out.append(static_cast<char>(0x87));  // local colour table of 256 entries
    for (const QRgb colour : palette) {
        out.append(static_cast<char>(qRed(colour)));
        out.append(static_cast<char>(qGreen(colour)));
        out.append(static_cast<char>(qBlue(colour)));
    }
    out.append(static_cast<char>(8));  // LZW minimum code size

    // Only literal codes, with a clear code often enough that the code size never grows past 9 bits.
    constexpr unsigned Clear = 256;
    constexpr unsigned End = 257;
    CodeStream codes;
    int sinceClear = 0;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar* line = indexed.constScanLine(y);
        const auto* alphaLine = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
        for (int x = 0; x < indexed.width(); ++x) {
            if (sinceClear == 0)
                codes.put(Clear);
            codes.put(qAlpha(alphaLine[x]) == 0 ? 255u : std::min<unsigned>(line[x], 254u));
            sinceClear = (sinceClear + 1) % 250;
        }
    }
    codes.put(End);
    const QByteArray data = codes.finish();
    for (qsizetype offset = 0; offset < data.size(); offset += 255) {
        const QByteArray block = data.mid(offset, 255);
        out.append(static_cast<char>(block.size()));
        out.append(block);
    }
    out.append('\0');
}

}  // namespace

bool writeGif(const QList<QImage>& frames, const QString& path)
{
    if (frames.isEmpty())
        return false;
    QByteArray out("GIF89a");
    putWord(out, frames.first().width());
    putWord(out, frames.first().height());
    out.append("\0\0\0", 3);  // no global colour table
    for (const QImage& frame : frames)
        appendFrame(out, frame);
    out.append(';');

    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}
