// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a board's pictures from a slow share: the bytes read and the time until every face has
// decoded, reading each file whole (as the game did before it read by range) and reading what each
// face needs. Run by bench/throttled-share.sh, which serves the photos through a throttled mount.
// Usage: duplora_share_load make FOLDER | duplora_share_load load FOLDER PIXELS
//        duplora_share_load compare FOLDER PIXELS   (the faces from few bytes against whole decodes)
#include "JpegFixtures.h"
#include "pictures/DecodeBudget.h"
#include "pictures/DecodePool.h"
#include "pictures/FacePicture.h"
#include "pictures/JpegDecoder.h"
#include "platform/FileAgent.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A camera photo of 4032 x 3024: gradients, a few shapes and a grain that makes its file as large
// as a real one's, at quality 90.
QImage cameraPhoto(int seed)
{
    // In RGB888 each row's pixel data is width * 3 bytes, which both the grain loop and jpegOf's
    // row copy rely on.
    QImage photo(4032, 3024, QImage::Format_RGB888);
    QPainter painter(&photo);
    QLinearGradient light(0, 0, 4032, 3024);
    // The hues shift with the seed, e.g. seed 3 gives 120 at the top left and 280 at the bottom
    // right.
    light.setColorAt(0, QColor::fromHsv((seed * 40) % 360, 150, 230));
    light.setColorAt(1, QColor::fromHsv((seed * 40 + 160) % 360, 200, 70));
    painter.fillRect(photo.rect(), light);
    for (int i = 0; i < 10; ++i) {
        painter.setBrush(QColor::fromHsv((seed * 31 + i * 47) % 360, 200, 90 + (i * 23) % 160));
        // The modulo keeps each shape's top-left corner inside the photo.
        painter.drawEllipse(QRect((i * 397 + seed * 131) % 3400, (i * 251 + seed * 89) % 2500, 300 + i * 40, 200 + i * 30));
    }
    painter.end();
    // Seeding with the photo's index makes the grain the same each time a given photo is made.
    std::mt19937 grain(static_cast<unsigned>(seed));
    for (int y = 0; y < photo.height(); ++y) {
        uchar* row = photo.scanLine(y);
        for (int x = 0; x < photo.width() * 3; ++x)
            row[x] = static_cast<uchar>(std::clamp(row[x] + static_cast<int>(grain() % 25) - 12, 0, 255));
    }
    return photo;
}

std::string jpegOf(const QImage& picture, bool progressive)
{
    // Encodes three components at quality 90. The first callback adjusts the compression settings;
    // the second copies row y into libjpeg's row buffer.
    return compressJpeg(
        picture.width(), picture.height(), 3, 90,
        [progressive](jpeg_compress_struct& info) {
            // jpeg_simple_progression sets libjpeg's standard progressive scan script.
            if (progressive)
                jpeg_simple_progression(&info);
        },
        [&picture](int y, unsigned char* row) { std::memcpy(row, picture.constScanLine(y), static_cast<std::size_t>(picture.width()) * 3); });
}

void make(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/Fotocamera"));
    QDir().mkpath(folder + QStringLiteral("/Progressive"));
    // Sixteen baseline photos go into Fotocamera, and the first eight are also written progressive
    // into Progressive. Only the baseline files carry a preview.
    for (int i = 0; i < 16; ++i) {
        const QImage photo = cameraPhoto(i);
        // Half the cameras write a preview of 160 x 120, half one of 640 x 480.
        const QSize previewSize = i % 2 == 0 ? QSize(160, 120) : QSize(640, 480);
        const std::string preview =
            jpegOf(photo.scaled(previewSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), false);
        // The full photo is encoded as baseline JPEG and wrapped with camera Exif that holds the
        // preview.
        const std::string bytes = withCameraExif(jpegOf(photo, false), {preview, 1, 4032, 3024, false});
        std::ofstream(QFile::encodeName(folder + QStringLiteral("/Fotocamera/foto-%1.jpg").arg(i, 2, 10, QLatin1Char('0'))).toStdString(),
                      std::ios::binary)
            << bytes;
        if (i < 8) {
            std::ofstream(QFile::encodeName(folder + QStringLiteral("/Progressive/foto-%1.jpg").arg(i, 2, 10, QLatin1Char('0'))).toStdString(),
                          std::ios::binary)
                << jpegOf(photo, true);
        }
    }
}

std::uint64_t served(const QString& share)
{
    // The share keeps a count of served bytes in .servito. A file that is missing or cannot be
    // opened reads as 0.
    QFile count(share + QStringLiteral("/.servito"));
    return count.open(QIODevice::ReadOnly) ? count.readAll().trimmed().toULongLong() : 0;
}

// Loads every picture of the folder on the pool, reading with `decode`; prints the figures.
void load(const QString& share, const QString& subject, int pixels, bool whole)
{
    const QString folder = share + QLatin1Char('/') + subject;
    std::vector<std::string> names;
    std::uint64_t fileBytes = 0;
    // Every file in the folder is counted, sorted by name, with its size added to the total.
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        names.push_back(QFile::encodeName(file.fileName()).toStdString());
        fileBytes += static_cast<std::uint64_t>(file.size());
    }
    const std::string base = QFile::encodeName(folder).toStdString() + "/";
    DecodePool::Limits limits;
    limits.overdue = std::chrono::minutes(5);
    // Whole-file mode reads each file up to MaxPictureFileBytes, giving up once a stop is
    // requested, and then decodes it for the face size.
    const auto decodeWhole = [&](std::size_t i, std::stop_token stop) {
        const std::optional<std::string> bytes = readFileUpTo(base + names[i], MaxPictureFileBytes, [&stop] { return !stop.stop_requested(); });
        if (!bytes)
            return QImage();
        JpegDecoder decoder(*bytes, stop);
        return decoder.readHeader(pixels) ? decoder.decode() : QImage();
    };
    // A single budget is shared by every face of this load.
    DecodeBudget budget(::Limits::DecodeBudgetBytes);
    // By-range mode leaves to decodeFacePicture what part of each file to read.
    const auto decodeFewest = [&](std::size_t i, std::stop_token stop) {
        return decodeFacePicture(base + names[i], pixels, Qt::white, budget, stop);
    };
    // Taking the counters here makes the read and served figures differences for this load alone.
    const std::uint64_t readBefore = bytesReadFromFiles();
    const std::uint64_t servedBefore = served(share);
    QElapsedTimer timer;
    timer.start();
    std::size_t shown = 0;
    {
        // The pool lives in its own scope, so its teardown finishes before the timer is read and
        // counts towards the time.
        DecodePool pool(names.size(), names.size(), whole ? DecodePool::DecodeOne(decodeWhole) : DecodePool::DecodeOne(decodeFewest), limits);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::optional<QImage> face = pool.take(i, [] { return false; });
            // A face counts as shown only when it is present and not null.
            shown += face && !face->isNull() ? 1 : 0;
        }
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const std::uint64_t read = bytesReadFromFiles() - readBefore;
    const std::uint64_t fromShare = served(share) - servedBefore;
    // The percentages are of the total file size, e.g. 5,000,000 bytes read of 50,000,000 prints
    // 10.0 %.
    std::printf("%-12s %3d px  %-11s %2zu of %2zu faces  %6.2f s  read %10llu of %10llu bytes (%5.1f %%), share served %10llu (%5.1f %%)\n",
                qPrintable(subject), pixels, whole ? "whole files" : "by range", shown, names.size(), seconds,
                static_cast<unsigned long long>(read), static_cast<unsigned long long>(fileBytes), 100.0 * read / fileBytes,
                static_cast<unsigned long long>(fromShare), 100.0 * fromShare / fileBytes);
    // Flushing makes each line appear as soon as its load ends, even when stdout is a pipe.
    std::fflush(stdout);
}

// A face as the game stretches a picture to one.
QImage asFace(const QImage& picture, int pixels)
{
    // The picture is stretched to a square, with its aspect ignored and smooth sampling.
    QImage face(pixels, pixels, QImage::Format_RGB32);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(face.rect(), picture);
    return face;
}

// The mean and the largest difference per channel between two faces, in 1/255.
std::pair<double, int> differences(const QImage& a, const QImage& b)
{
    // Both faces are converted to three bytes per pixel so the channels can be compared byte for
    // byte.
    const QImage first = a.convertToFormat(QImage::Format_RGB888);
    const QImage second = b.convertToFormat(QImage::Format_RGB888);
    double total = 0;
    int largest = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width() * 3; ++x) {
            const int difference = std::abs(first.constScanLine(y)[x] - second.constScanLine(y)[x]);
            total += difference;
            largest = std::max(largest, difference);
        }
    }
    // The mean is taken over every channel of every pixel; a 96 px face has 96 × 96 × 3 = 27,648
    // values.
    return {total / (first.width() * first.height() * 3.0), largest};
}

// How far each face made from few bytes is from the photo decoded with every scan.
void compare(const QString& folder, int pixels)
{
    DecodeBudget budget(::Limits::DecodeBudgetBytes);
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        const std::string path = QFile::encodeName(file.filePath()).toStdString();
        FaceSource source;
        // source reports whether the face came from the preview, the DC scans or the whole file.
        const QImage fewest = decodeFacePicture(path, pixels, Qt::white, budget, {}, &source);
        const std::optional<std::string> bytes = readFileUpTo(path, MaxPictureFileBytes, {});
        if (fewest.isNull() || !bytes)
            continue;
        // Scans::All decodes every scan, which gives the reference face.
        JpegDecoder all(*bytes, {}, JpegDecoder::Scans::All);
        if (!all.readHeader(pixels))
            continue;
        // The reference picture is stretched to a face in the same way before the two are
        // compared.
        const auto [mean, largest] = differences(fewest, asFace(all.decode(), pixels));
        std::printf("%s %3d px from %-14s: against every scan, mean %.2f/255, largest %d/255\n", qPrintable(file.fileName()),
                    pixels,
                    source.from == FaceSource::From::Preview ? "its preview" : source.from == FaceSource::From::DcScans ? "its DC scans" : "the whole file",
                    mean, largest);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "make") {
        make(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "load") {
        const QString share = QString::fromLocal8Bit(argv[2]);
        // atoi gives 0 for an argument that is not a number.
        const int pixels = std::atoi(argv[3]);
        // Each subject is loaded from whole files first and then by range, which prints four lines
        // in all.
        for (const QString& subject : {QStringLiteral("Fotocamera"), QStringLiteral("Progressive")}) {
            for (const bool whole : {true, false})
                load(share, subject, pixels, whole);
        }
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "compare") {
        for (const QString& subject : {QStringLiteral("Fotocamera"), QStringLiteral("Progressive")})
            compare(QString::fromLocal8Bit(argv[2]) + QLatin1Char('/') + subject, std::atoi(argv[3]));
        return 0;
    }
    std::fprintf(stderr, "usage: %s make FOLDER | %s load FOLDER PIXELS | %s compare FOLDER PIXELS\n", argv[0], argv[0], argv[0]);
    // Returns 2 when the arguments match none of the three forms.
    return 2;
}
