// Writes a picture as a GIF file; Qt reads GIF but cannot write it.
#include "GifWriter.h"

#include <QFile>

#include <cstdint>
#include <vector>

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

}  // namespace

bool writeGif(const QImage& image, const QString& path)
{
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QList<QRgb> palette = indexed.colorTable();
    palette.resize(256, qRgb(0, 0, 0));

    QByteArray out("GIF89a");
    putWord(out, indexed.width());
    putWord(out, indexed.height());
    out.append(static_cast<char>(0xF7));  // global colour table of 256 entries
    out.append('\0');
    out.append('\0');
    for (const QRgb colour : palette) {
        out.append(static_cast<char>(qRed(colour)));
        out.append(static_cast<char>(qGreen(colour)));
        out.append(static_cast<char>(qBlue(colour)));
    }
    out.append(',');
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, indexed.width());
    putWord(out, indexed.height());
    out.append('\0');
    out.append(static_cast<char>(8));  // LZW minimum code size

    // Only literal codes, with a clear code often enough that the code size never grows past 9 bits.
    constexpr unsigned Clear = 256;
    constexpr unsigned End = 257;
    CodeStream codes;
    int sinceClear = 0;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar* line = indexed.constScanLine(y);
        for (int x = 0; x < indexed.width(); ++x) {
            if (sinceClear == 0)
                codes.put(Clear);
            codes.put(line[x]);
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
    out.append(';');

    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}
