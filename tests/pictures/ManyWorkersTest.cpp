// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The pool of a many-core machine on a machine of two: sixteen workers reading sixteen large
// pictures that the memory budget lets decode one at a time. The workers that wait for memory keep
// the file helper's threads waiting to send, which is no reason to end the helper: every picture
// comes.
#include "FileHelperProcess.h"
#include "platform/FileAgent.h"
#include "pictures/DecodePool.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

class ManyWorkersTest : public QObject {
    Q_OBJECT

private slots:
    void sixteenWorkersUnderATightBudgetDecodeEveryPicture();
};

namespace {

constexpr int Side = 1200;

// A 32-bit BMP of one colour, of Side × Side pixels: 5.5 MB of file, 12 MB to decode.
std::string largeBitmap(int shade)
{
    QByteArray bytes("BM");
    QDataStream out(&bytes, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 pixels = quint32(Side) * quint32(Side) * 4;
    out << quint32(54 + pixels) << quint32(0) << quint32(54) << quint32(40) << qint32(Side) << qint32(Side) << quint16(1)
        << quint16(32) << quint32(0) << quint32(pixels) << quint32(2835) << quint32(2835) << quint32(0) << quint32(0);
    std::string file = bytes.toStdString();
    const char pixel[4] = {static_cast<char>(shade), static_cast<char>(255 - shade), 0x40, 0};
    file.reserve(file.size() + pixels);
    for (quint32 i = 0; i < pixels / 4; ++i)
        file.append(pixel, 4);
    return file;
}

}  // namespace

void ManyWorkersTest::sixteenWorkersUnderATightBudgetDecodeEveryPicture()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/";
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i) {
        names.push_back("foto" + std::to_string(10 + i) + ".bmp");
        std::ofstream(folder + names.back(), std::ios::binary) << largeBitmap(i * 15);
    }
    const auto listed = listPictureNames(folder, {});
    QVERIFY(listed);
    QCOMPARE(*listed, names);
    const int helper = fileHelperProcess();
    QVERIFY(helper > 0);

    DecodePool::Limits limits;
    limits.workers = 16;
    // Room for one picture's file and decode at a time, not two.
    limits.budgetBytes = std::size_t{24} << 20;
    // Each picture waits behind the others' decodes; this is no test of their speed.
    limits.overdue = std::chrono::minutes(5);
    DecodePool pool(folder, std::make_shared<const std::vector<std::string>>(names), 81, Qt::white, 16, limits);
    int decoded = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!pool.take(i).isNull())
            ++decoded;
    }
    QCOMPARE(decoded, 16);
    QCOMPARE(fileHelperProcess(), helper);
}

QTEST_MAIN(ManyWorkersTest)
#include "ManyWorkersTest.moc"
