// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes loading one picture file into a face holder: the file's bytes as a GIF, a JPEG or a BMP.
#include "ui/DecodeBudget.h"
#include "ui/PictureLoader.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    application();
    if (size == 0)
        return 0;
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
    static DecodeBudget budget(std::size_t{512} << 20);
    const std::atomic<bool> cancel{false};
    const QImage picture = decodeFacePicture(QFile::encodeName(path).toStdString(), 81, budget, cancel);
    if (!picture.isNull() && picture.size() != QSize(81, 81))
        std::abort();
    QFile::remove(path);
    return 0;
}
