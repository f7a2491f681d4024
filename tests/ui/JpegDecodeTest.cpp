// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a JPEG shows once it is a face: a file cut short or broken by a marker shows what it holds
// and grey for the rest.
#include "JpegFixtures.h"
#include "ui/DecodeBudget.h"
#include "ui/PictureDecoder.h"
#include "ui/PictureLoader.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fstream>

class JpegDecodeTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void aDamagedJpegShowsWhatItHolds_data();
    void aDamagedJpegShowsWhatItHolds();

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
    DecodeBudget budget(PictureDecoder::BudgetBytes);
    const std::atomic<bool> cancel{false};
    return decodeFacePicture(path, pixels, budget, cancel);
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

QTEST_MAIN(JpegDecodeTest)
#include "JpegDecodeTest.moc"
