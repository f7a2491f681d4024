// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a JPEG shows once it is a face: a file cut short or broken by a marker shows what it holds
// and grey for the rest; a camera's orientation turns the picture upright; the decoder's scale
// keeps a small picture whole.
#include "JpegFixtures.h"
#include "pictures/DecodeBudget.h"
#include "pictures/JpegDecoder.h"
#include "pictures/DecodePool.h"
#include "pictures/FacePicture.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

class JpegDecodeTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void aDamagedJpegShowsWhatItHolds_data();
    void aDamagedJpegShowsWhatItHolds();
    void eachOrientationTurnsThePictureUpright_data();
    void eachOrientationTurnsThePictureUpright();
    void theScaleIsTheSmallestThatCoversTheSlot_data();
    void theScaleIsTheSmallestThatCoversTheSlot();

private:
    QImage decode(const std::string& bytes, int pixels);

    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

constexpr int Pixels = 81;
constexpr int RampSize = 256;

// Where the entropy-coded data of the first scan begins: right after its header.
std::size_t firstScanData(const std::string& jpeg)
{
    const std::size_t scan = findMarker(jpeg, 0xDA);
    if (scan == std::string::npos)
        throw std::runtime_error("no scan");
    return scan + 2 + (static_cast<std::size_t>(static_cast<unsigned char>(jpeg[scan + 2])) << 8) +
           static_cast<unsigned char>(jpeg[scan + 3]);
}

// Where the first scan's data ends: at the next marker that is no stuffed 0xFF and no restart.
std::size_t firstScanEnd(const std::string& jpeg)
{
    for (std::size_t i = firstScanData(jpeg); i + 1 < jpeg.size(); ++i) {
        const auto next = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && next != 0x00 && (next < 0xD0 || next > 0xD7))
            return i;
    }
    throw std::runtime_error("no end of scan");
}

// Halfway through the first scan's data, moved off a 0xFF so that nothing is put inside a pair.
std::size_t halfwayThroughFirstScan(const std::string& jpeg)
{
    std::size_t at = (firstScanData(jpeg) + firstScanEnd(jpeg)) / 2;
    while (static_cast<unsigned char>(jpeg[at - 1]) == 0xFF || static_cast<unsigned char>(jpeg[at]) == 0xFF)
        ++at;
    return at;
}

std::string withInserted(const std::string& jpeg, std::size_t at, const std::string& bytes)
{
    return jpeg.substr(0, at) + bytes + jpeg.substr(at);
}

// The ramp photo's colour at a face's pixel: red grows to the right, green downwards.
QColor rampAt(int x, int y)
{
    return QColor(x * 255 / (Pixels - 1), y * 255 / (Pixels - 1), 96);
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A picture of four coloured quarters: red, green above; blue, yellow below.
const QColor Quarters[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};

std::string quartersJpeg()
{
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixelColor(x, y, Quarters[(y / 32) * 2 + x / 32]);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes.toStdString();
}

// The same file with an EXIF block, as a camera writes it, right after its start marker.
std::string withOrientation(const std::string& jpeg, int value)
{
    const std::string tiff = std::string("MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19) +
                             static_cast<char>(value) + std::string("\0\0\0\0\0\0", 6);
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = body.size() + 2;
    const std::string segment =
        std::string{'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + body;
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

}  // namespace

void JpegDecodeTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

QImage JpegDecodeTest::decode(const std::string& bytes, int pixels)
{
    const std::string path = QFile::encodeName(dir->path()).toStdString() + "/picture.jpg";
    std::ofstream(path, std::ios::binary) << bytes;
    DecodeBudget budget(DecodePool::BudgetBytes);
    return decodeFacePicture(path, pixels, Qt::white, budget, {});
}

void JpegDecodeTest::aDamagedJpegShowsWhatItHolds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Face rows above `shownTo` show the photo, rows from `greyFrom` on are grey; -1: no face.
    QTest::addColumn<int>("shownTo");
    QTest::addColumn<int>("greyFrom");

    const std::string baseline = encodeJpeg({RampSize, RampSize, false, true});
    const std::string progressive = encodeJpeg({RampSize, RampSize, true, true});
    const std::size_t half = halfwayThroughFirstScan(baseline);
    const auto row = [](const char* name, const std::string& bytes, int shownTo, int greyFrom) {
        QTest::newRow(name) << QByteArray::fromStdString(bytes) << shownTo << greyFrom;
    };
    row("baseline, whole", baseline, Pixels, Pixels);
    row("baseline without its end marker", baseline.substr(0, baseline.size() - 2), Pixels, Pixels);
    row("baseline cut halfway through its data", baseline.substr(0, half), Pixels / 4, 3 * Pixels / 4);
    row("baseline with an end marker halfway through its data", withInserted(baseline, half, "\xFF\xD9"), Pixels / 4,
        3 * Pixels / 4);
    row("baseline with a restart marker halfway through its data", withInserted(baseline, half, "\xFF\xD0"),
        Pixels / 4, 3 * Pixels / 4);
    // Its first scan holds every component's average colour of every block.
    row("progressive cut halfway through its first scan",
        progressive.substr(0, halfwayThroughFirstScan(progressive)), Pixels / 4, 3 * Pixels / 4);
    row("progressive cut after its first scan", progressive.substr(0, firstScanEnd(progressive)), Pixels, Pixels);
    row("progressive without its end marker", progressive.substr(0, progressive.size() - 2), Pixels, Pixels);
    // A few bytes of data under a header claiming the largest picture allowed: the first rows of
    // blocks, less than a face's row, and grey for the rest. A progressive one would keep the
    // coefficients of all of it, more than the budget.
    const std::string bytes2k = encodeJpeg({512, 512, false, true}).substr(0, 2048);
    row("2 KB of baseline claiming 16384 x 16384", claimingSize(bytes2k, 16384, 16384), 0, 1);
    row("2 KB of progressive claiming 16384 x 16384",
        claimingSize(encodeJpeg({512, 512, true, true}).substr(0, 2048), 16384, 16384), -1, -1);
    row("cut before its first scan", baseline.substr(0, findMarker(baseline, 0xDA)), -1, -1);
    row("cut inside its first scan's header", baseline.substr(0, findMarker(baseline, 0xDA) + 6), -1, -1);
}

void JpegDecodeTest::aDamagedJpegShowsWhatItHolds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, shownTo);
    QFETCH(int, greyFrom);

    const QImage face = decode(bytes.toStdString(), Pixels);
    if (shownTo < 0) {
        QVERIFY(face.isNull());
        return;
    }
    QCOMPARE(face.size(), QSize(Pixels, Pixels));
    for (int y = 0; y < Pixels; ++y) {
        for (int x = 0; x < Pixels; x += 8) {
            const QColor colour = face.pixelColor(x, y);
            if (y < shownTo && !near(colour, rampAt(x, y), 24))
                QFAIL(qPrintable(QStringLiteral("(%1, %2) is %3, not the photo").arg(x).arg(y).arg(colour.name())));
            if (y >= greyFrom && !near(colour, QColor(128, 128, 128), 3))
                QFAIL(qPrintable(QStringLiteral("(%1, %2) is %3, not grey").arg(x).arg(y).arg(colour.name())));
        }
    }
}

void JpegDecodeTest::eachOrientationTurnsThePictureUpright_data()
{
    QTest::addColumn<int>("orientation");
    // The quarters seen upright, top left, top right, bottom left, bottom right, by the letters of
    // the quarters as stored: a red, b green, c blue, d yellow.
    QTest::addColumn<QString>("upright");
    QTest::newRow("1, as stored") << 1 << "abcd";
    QTest::newRow("2, mirrored left to right") << 2 << "badc";
    QTest::newRow("3, turned half round") << 3 << "dcba";
    QTest::newRow("4, mirrored top to bottom") << 4 << "cdab";
    QTest::newRow("5, mirrored about the falling diagonal") << 5 << "acbd";
    QTest::newRow("6, turned a quarter clockwise") << 6 << "cadb";
    QTest::newRow("7, mirrored about the rising diagonal") << 7 << "dbca";
    QTest::newRow("8, turned a quarter anticlockwise") << 8 << "bdac";
}

void JpegDecodeTest::eachOrientationTurnsThePictureUpright()
{
    QFETCH(int, orientation);
    QFETCH(QString, upright);

    const QImage face = decode(withOrientation(quartersJpeg(), orientation), Pixels);
    QCOMPARE(face.size(), QSize(Pixels, Pixels));
    const QPoint centres[] = {{Pixels / 4, Pixels / 4}, {3 * Pixels / 4, Pixels / 4}, {Pixels / 4, 3 * Pixels / 4},
                              {3 * Pixels / 4, 3 * Pixels / 4}};
    for (int q = 0; q < 4; ++q) {
        const QColor expected = Quarters[upright.at(q).toLatin1() - 'a'];
        const QColor seen = face.pixelColor(centres[q]);
        if (!near(seen, expected, 40))
            QFAIL(qPrintable(QStringLiteral("quarter %1 is %2, not %3").arg(q).arg(seen.name(), expected.name())));
    }
}

void JpegDecodeTest::theScaleIsTheSmallestThatCoversTheSlot_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("decoded");
    // A slot of 81 pixels: a picture is decoded at the smallest eighth of its size that still
    // covers 81 x 81, and whole when no eighth does; it is never decoded smaller and stretched up.
    QTest::newRow("64 x 64, smaller than the slot") << QSize(64, 64) << QSize(64, 64);
    QTest::newRow("81 x 81, the slot's size") << QSize(81, 81) << QSize(81, 81);
    QTest::newRow("88 x 88, 7/8 of it too small") << QSize(88, 88) << QSize(88, 88);
    QTest::newRow("100 x 100 at 7/8") << QSize(100, 100) << QSize(88, 88);
    QTest::newRow("2000 x 90, the height decides") << QSize(2000, 90) << QSize(2000, 90);
    QTest::newRow("640 x 480 at 2/8") << QSize(640, 480) << QSize(160, 120);
    QTest::newRow("640 x 640 at 2/8, 1/8 is 80") << QSize(640, 640) << QSize(160, 160);
    QTest::newRow("647 x 647 at 1/8, rounded up to 81") << QSize(647, 647) << QSize(81, 81);
}

void JpegDecodeTest::theScaleIsTheSmallestThatCoversTheSlot()
{
    QFETCH(QSize, size);
    QFETCH(QSize, decoded);

    const std::string jpeg = encodeJpeg({size.width(), size.height(), false, true});
    JpegDecoder decoder(jpeg, {});
    QVERIFY(decoder.readHeader(Pixels));
    QCOMPARE(decoder.decode().size(), decoded);
}

QTEST_MAIN(JpegDecodeTest)
#include "JpegDecodeTest.moc"
