// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes loading one picture file into a face holder: the file's bytes as a GIF, a JPEG or a BMP;
// and a JPEG decoded at an eighth of its size both from all its scans and without the AC data it
// does not show, which must give the same picture or both fail.
#include "pictures/DecodeBudget.h"
#include "pictures/DecodePool.h"
#include "pictures/JpegDecoder.h"
#include "pictures/FacePicture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

QGuiApplication* application()
{
    static int argc = 1;
    static char name[] = "PictureFuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QGuiApplication(argc, argv);
    return app;
}

QImage decodeAtAnEighth(std::string_view bytes, JpegDecoder::Scans scans, bool& leftOut)
{
    JpegDecoder decoder(bytes, {}, scans);
    // A square of one pixel: every picture is decoded at an eighth of its size.
    if (!decoder.readHeader(1) || decoder.memoryNeeded() > (std::size_t{256} << 20))
        return {};
    leftOut = decoder.leavesOutAcData();
    return decoder.decode();
}

void compareTheTwoWays(std::string_view bytes)
{
    if (!JpegDecoder::looksLikeJpeg(bytes))
        return;
    bool leftOut = false;
    bool leftOutReadingAll = false;
    const QImage fast = decodeAtAnEighth(bytes, JpegDecoder::Scans::WhatTheScaleShows, leftOut);
    const QImage whole = decodeAtAnEighth(bytes, JpegDecoder::Scans::All, leftOutReadingAll);
    if (leftOutReadingAll || fast.isNull() != whole.isNull() || fast != whole)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    application();
    if (size == 0)
        return 0;
    compareTheTwoWays(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    // The first byte picks the name's ending; the format is told from the content.
    static const char* endings[] = {".gif", ".jpg", ".bmp"};
    const QString path = QDir::tempPath() + QStringLiteral("/duplora-fuzz-%1%2")
                                                 .arg(QCoreApplication::applicationPid())
                                                 .arg(QLatin1String(endings[data[0] % 3]));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    file.close();
    static DecodeBudget budget(DecodePool::BudgetBytes);
    const QImage picture = decodeFacePicture(QFile::encodeName(path).toStdString(), 81, Qt::white, budget, {});
    if (!picture.isNull() && picture.size() != QSize(81, 81))
        std::abort();
    QFile::remove(path);
    return 0;
}
