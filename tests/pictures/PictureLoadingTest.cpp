// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Loading face pictures from files that may be hostile: each decodes within the memory budget and
// the scan limit, or is passed over; the pool of workers never waits for ever on one file.
#include "pictures/DecodeBudget.h"
#include "pictures/ExifOrientation.h"
#include "GifWriter.h"
#include "HandClock.h"
#include "HeldReads.h"
#include "JpegFixtures.h"
#include "pictures/DecodePool.h"
#include "pictures/FacePicture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <fstream>
#include <future>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class PictureLoadingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void eachFileDecodesOrIsPassedOver_data();
    void eachFileDecodesOrIsPassedOver();
    void aFifoInPlaceOfAPictureIsPassedOverAtOnce();
    void decodesShareTheBudget();
    void aPictureFitsTheBudgetToTheLastByte_data();
    void aPictureFitsTheBudgetToTheLastByte();
    void aLatePictureIsPassedOverWithoutHoldingUpTheOthers();
    void aHeldPictureIsPassedOverTenSecondsAfterItsReadBegan();
    void windowEventsRunWhileAPictureIsAwaited();
    void onlyAsManyPicturesAsWantedAreDecoded_data();
    void onlyAsManyPicturesAsWantedAreDecoded();
    void aDecodeStopsWhenTheLoadingIsGivenUp();
    void aReadUnderWayStopsWhenThePoolGoes();
    void aPicturePassedOverIsToldToStop();
    void aDecodeThatDoesNotFitBesideItsFileWaitsForTheWhole();
    void transparentPartsShowTheBackgroundGiven_data();
    void transparentPartsShowTheBackgroundGiven();
    void theCamerasOrientationIsReadFromTheExifBlock_data();
    void theCamerasOrientationIsReadFromTheExifBlock();

private:
    std::string write(const char* name, const std::string& bytes);
    std::string folder() const;
    QImage decode(const std::string& path);

    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

constexpr int Pixels = 81;

std::string bitmapHeader(int width, int height)
{
    QByteArray header("BM");
    QDataStream out(&header, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint32(54) << quint32(0) << quint32(54) << quint32(40) << qint32(width) << qint32(height) << quint16(1)
        << quint16(32) << quint32(0) << quint32(0) << quint32(2835) << quint32(2835) << quint32(0) << quint32(0);
    return header.toStdString();
}

std::string gifHeader(int width, int height)
{
    std::string header = "GIF89a";
    header += static_cast<char>(width & 0xFF);
    header += static_cast<char>(width >> 8);
    header += static_cast<char>(height & 0xFF);
    header += static_cast<char>(height >> 8);
    header += std::string("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 9);
    return header;
}

// A header claiming 65500 x 65500 pixels of one component, arithmetic-coded, and no entropy-coded
// data at all: the scan is closed by the end marker at once.
std::string arithmeticHeaderWithoutData()
{
    const auto segment = [](unsigned char code, const std::string& body) {
        const std::size_t length = body.size() + 2;
        return std::string{'\xFF', static_cast<char>(code), static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} +
               body;
    };
    const std::string quantisation = segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
    const std::string frame = segment(0xC9, std::string("\x08\xFF\xDC\xFF\xDC\x01\x01\x11\x00", 9));
    const std::string scan = segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
    return "\xFF\xD8" + quantisation + frame + scan + "\xFF\xD9";
}

// An APP1 segment holding an EXIF block whose first directory has the given entries; cut, the block
// ends with the entry's value.
std::string exifSegment(bool bigEndian, std::uint16_t entryCount, std::uint16_t tag, std::uint16_t value, bool cut = false)
{
    const auto number = [bigEndian](std::uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
            out += static_cast<char>((v >> shift) & 0xFF);
        }
        return out;
    };
    std::string tiff = std::string(bigEndian ? "MM" : "II") + number(42, 2) + number(8, 4) + number(entryCount, 2);
    tiff += number(tag, 2) + number(3, 2) + number(1, 4) + number(value, 2) + (cut ? "" : number(0, 2));
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = body.size() + 2;
    return std::string{'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + body;
}

std::string png()
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::shared_ptr<const std::vector<std::string>> namesOf(std::vector<std::string> names)
{
    return std::make_shared<const std::vector<std::string>>(std::move(names));
}

// The middle of a face of the ramp photo: half red, half green, the blue of the photo.
bool showsTheRamp(const QImage& face)
{
    const QColor middle = face.pixelColor(face.width() / 2, face.height() / 2);
    return std::abs(middle.red() - 128) < 20 && std::abs(middle.green() - 128) < 20 && std::abs(middle.blue() - 96) < 20;
}

}  // namespace

void PictureLoadingTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

std::string PictureLoadingTest::write(const char* name, const std::string& bytes)
{
    const std::string path = QFile::encodeName(dir->path()).toStdString() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string PictureLoadingTest::folder() const
{
    return QFile::encodeName(dir->path()).toStdString() + "/";
}

QImage PictureLoadingTest::decode(const std::string& path)
{
    DecodeBudget budget(DecodePool::BudgetBytes);
    return decodeFacePicture(path, Pixels, Qt::white, budget, {});
}

void PictureLoadingTest::eachFileDecodesOrIsPassedOver_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("decodes");

    const std::string small = encodeJpeg({640, 480, true, true});
    const auto row = [](const char* name, const std::string& bytes, bool decodes) {
        QTest::newRow(name) << QByteArray::fromStdString(bytes) << decodes;
    };
    row("a progressive photo", small, true);
    row("a photo of 50 megapixels, progressive 4:2:0", encodeJpeg({8688, 5792, true, true}), true);
    row("a photo of 50 megapixels, progressive 4:4:4", encodeJpeg({8688, 5792, true, false}), true);
    // The whole picture's coefficients would not fit the budget, whatever the scale.
    row("a progressive header claiming 16000 x 16000", claimingSize(small, 16000, 16000), false);
    row("a progressive header claiming 46000 x 46000", claimingSize(small, 46000, 46000), false);
    // Ten scans of its own, and copies of the first one.
    row("a progressive photo of 20 scans", withFirstScanRepeated(small, 10), true);
    row("a progressive photo of 21 scans", withFirstScanRepeated(small, 11), false);
    row("a progressive photo of 1010 scans", withFirstScanRepeated(small, 1000), false);
    row("a baseline header claiming 65000 x 65000", claimingSize(encodeJpeg({64, 48}), 65000, 65000), false);
    row("a photo cut off halfway", small.substr(0, small.size() / 2), true);
    row("an arithmetic-coded header claiming 65500 x 65500 and no data", arithmeticHeaderWithoutData(), false);
    row("a bitmap header claiming 30000 x 30000", bitmapHeader(30000, 30000), false);
    row("a GIF header claiming 65535 x 65535", gifHeader(65535, 65535), false);
    row("a PNG", png(), false);
    row("text", "no picture at all", false);
    row("nothing", "", false);
}

void PictureLoadingTest::eachFileDecodesOrIsPassedOver()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, decodes);

    const QImage face = decode(write("picture.jpg", bytes.toStdString()));

    QCOMPARE(!face.isNull(), decodes);
    if (decodes) {
        QCOMPARE(face.size(), QSize(Pixels, Pixels));
        QVERIFY(showsTheRamp(face));
    }
}

void PictureLoadingTest::aFifoInPlaceOfAPictureIsPassedOverAtOnce()
{
    // A picture swapped for a FIFO after the folder was listed: opening it must not wait for a
    // writer that never comes. The pool's clock stands still, so the FIFO is never late: only the
    // read's own answer can end the wait for it, and it must come at once, not after a limit.
    write("a.jpg", encodeJpeg({}));
    const std::string fifo = folder() + "b.jpg";
    QCOMPARE(mkfifo(fifo.c_str(), 0600), 0);
    write("c.jpg", encodeJpeg({}));
    const auto stoppedClock = std::make_shared<HandClock>();
    DecodePool pool(folder(), namesOf({"a.jpg", "b.jpg", "c.jpg"}), Pixels, Qt::white, 3, measuredOn(stoppedClock));

    QVERIFY(!pool.take(0).isNull());
    QElapsedTimer waiting;
    waiting.start();
    const std::optional<QImage> answer = pool.take(1, [&] { return waiting.hasExpired(5000); });
    // A read stuck in the open is let go by a writer that opens and closes at once.
    if (const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
        close(writer);
    QVERIFY2(answer.has_value(), "the FIFO held its read");
    QVERIFY(answer->isNull());
    QVERIFY(!pool.take(2).isNull());
    QVERIFY(decode(fifo).isNull());
}

void PictureLoadingTest::decodesShareTheBudget()
{
    const std::stop_token never;
    DecodeBudget budget(100);
    QVERIFY(!budget.reserve(101, never));
    QVERIFY(budget.reserve(60, never));
    QVERIFY(!budget.tryReserve(41));

    // A decode that does not fit waits until another gives its memory back.
    auto waiting = std::async(std::launch::async, [&] { return budget.reserve(80, never); });
    QCOMPARE(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    budget.release(60);
    QVERIFY(waiting.get());

    // A wait ends when the loading is given up.
    std::stop_source givenUp;
    auto abandoned = std::async(std::launch::async, [&] { return budget.reserve(80, givenUp.get_token()); });
    givenUp.request_stop();
    QVERIFY(!abandoned.get());
}

void PictureLoadingTest::aPictureFitsTheBudgetToTheLastByte_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("fits");
    QTest::newRow("the whole budget, nothing held") << 0 << 100 << true;
    QTest::newRow("exactly what is left") << 60 << 40 << true;
    QTest::newRow("one byte more than is left") << 60 << 41 << false;
    QTest::newRow("nothing left, nothing asked") << 100 << 0 << true;
}

void PictureLoadingTest::aPictureFitsTheBudgetToTheLastByte()
{
    // A decode whose need is exactly what the budget has left goes ahead at once, whether it asks
    // for its memory in one go or adds it to the bytes of its file.
    QFETCH(int, held);
    QFETCH(int, asked);
    QFETCH(bool, fits);
    const std::stop_token never;
    DecodeBudget growing(100);
    QVERIFY(growing.reserve(static_cast<std::size_t>(held), never));
    QCOMPARE(growing.tryReserve(static_cast<std::size_t>(asked)), fits);
    if (!fits)
        return;

    DecodeBudget waiting(100);
    QVERIFY(waiting.reserve(static_cast<std::size_t>(held), never));
    std::stop_source late;
    auto reserved = std::async(std::launch::async, [&] { return waiting.reserve(static_cast<std::size_t>(asked), late.get_token()); });
    const bool answered = reserved.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    late.request_stop();  // a wait that should not be is given up, as a late picture's is
    QVERIFY2(answered, "a need that fits exactly waits");
    QVERIFY(reserved.get());
}

void PictureLoadingTest::aLatePictureIsPassedOverWithoutHoldingUpTheOthers()
{
    // One worker, stuck on picture 1 until the test lets it go.
    std::promise<void> letGo;
    const std::shared_future<void> stuck = letGo.get_future().share();
    std::atomic<int> decoded{0};
    {
        DecodePool pool(
            4, 3,
            [&, stuck](std::size_t i, std::stop_token) {
                if (i == 1)
                    stuck.wait();
                ++decoded;
                QImage picture(1, 1, QImage::Format_RGB32);
                picture.fill(static_cast<uint>(i));
                return picture;
            },
            {std::chrono::milliseconds(200), 1});

        QCOMPARE(pool.take(0).pixel(0, 0) & 0xFFFFFF, 0u);
        QVERIFY(pool.take(1).isNull());
        QCOMPARE(pool.take(2).pixel(0, 0) & 0xFFFFFF, 2u);
        QCOMPARE(pool.take(3).pixel(0, 0) & 0xFFFFFF, 3u);
    }
    // The worker left behind finishes on its own after the loading is over.
    letGo.set_value();
    QTRY_COMPARE(decoded.load(), 4);
}

void PictureLoadingTest::aHeldPictureIsPassedOverTenSecondsAfterItsReadBegan()
{
    // The read of b is held for as long as the test runs; a, c and d read at once. Each turn of the
    // wait for b moves the pool's clock half a second on, once b's read has begun.
    for (const char* name : {"a.bmp", "b-ferma.bmp", "c.bmp", "d.bmp"}) {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(QFile::decodeName(QByteArray::fromStdString(folder() + name)), "BMP"));
    }
    const Stall held("-ferma");
    const auto clock = std::make_shared<HandClock>();
    DecodePool pool(folder(), namesOf({"a.bmp", "b-ferma.bmp", "c.bmp", "d.bmp"}), Pixels, Qt::white, 3, measuredOn(clock, 2));

    QVERIFY(!pool.take(0).isNull());
    const std::optional<QImage> b = pool.take(1, [&] {
        if (clock->readBegan(1))
            clock->moveOn(std::chrono::milliseconds(500));
        return clock->sinceReadBegan(1) > std::chrono::seconds(11);  // given up: well past the limit
    });

    QVERIFY2(b.has_value(), "b was still awaited 11 s after its read began");
    QVERIFY(b->isNull());
    QVERIFY2(clock->sinceReadBegan(1) >= std::chrono::seconds(9),
             qPrintable(QStringLiteral("passed over %1 ms after its read began").arg(clock->sinceReadBegan(1).count())));
    // The pictures after it were read while it was held.
    QVERIFY(!pool.take(2).isNull());
    QVERIFY(!pool.take(3).isNull());
}

void PictureLoadingTest::windowEventsRunWhileAPictureIsAwaited()
{
    // The picture decodes only once a window event has run.
    std::atomic<bool> eventRan{false};
    QTimer::singleShot(0, [&] { eventRan = true; });
    DecodePool pool(
        1, 1,
        [&](std::size_t, std::stop_token stop) {
            while (!eventRan && !stop.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return eventRan ? QImage(1, 1, QImage::Format_RGB32) : QImage();
        },
        {std::chrono::seconds(5), 1});

    QVERIFY(!pool.take(0).isNull());
}

void PictureLoadingTest::onlyAsManyPicturesAsWantedAreDecoded_data()
{
    QTest::addColumn<int>("everyNth");
    QTest::addColumn<int>("started");
    // Three pictures wanted of a hundred files, one worker, so the count is exact.
    QTest::newRow("every file a picture") << 1 << 3;
    QTest::newRow("every other file no picture") << 2 << 5;  // pictures 0, 2 and 4
    QTest::newRow("one file in three a picture") << 3 << 7;  // pictures 0, 3 and 6
}

void PictureLoadingTest::onlyAsManyPicturesAsWantedAreDecoded()
{
    QFETCH(int, everyNth);
    QFETCH(int, started);
    std::atomic<int> decodes{0};
    DecodePool pool(
        100, 3,
        [&](std::size_t i, std::stop_token) {
            ++decodes;
            return i % static_cast<std::size_t>(everyNth) == 0 ? QImage(1, 1, QImage::Format_RGB32) : QImage();
        },
        {std::chrono::seconds(5), 1});
    for (std::size_t i = 0; i <= 2 * static_cast<std::size_t>(everyNth); ++i)
        QCOMPARE(pool.take(i).isNull(), i % static_cast<std::size_t>(everyNth) != 0);

    // Counted once the worker has ended of itself: the pool is still there to stop it.
    QVERIFY(DecodePool::waitForAllWorkers(std::chrono::seconds(10)));
    QCOMPARE(decodes.load(), started);
}

void PictureLoadingTest::aDecodeStopsWhenTheLoadingIsGivenUp()
{
    // Its memory fits at once, so only the decode itself can notice that the loading was given up.
    const std::string path = write("photo.jpg", encodeJpeg({8688, 5792, true, true}));
    DecodeBudget budget(DecodePool::BudgetBytes);
    std::stop_source givenUp;
    givenUp.request_stop();
    QVERIFY(decodeFacePicture(path, Pixels, Qt::white, budget, givenUp.get_token()).isNull());
    QVERIFY(budget.tryReserve(DecodePool::BudgetBytes));
}

void PictureLoadingTest::aReadUnderWayStopsWhenThePoolGoes()
{
    // The one picture's read is held, as on a mount that stops answering: when the player stops the
    // load or closes the game, the pool goes, and its worker must end without the read's answer.
    write("a-ferma.bmp", "BM");
    const Stall held("-ferma");
    {
        DecodePool pool(folder(), namesOf({"a-ferma.bmp"}), Pixels, Qt::white, 1);
        bool asked = false;
        QVERIFY(!pool.take(0, [&] { return std::exchange(asked, true); }).has_value());  // "Interrompi"
    }
    QVERIFY2(DecodePool::waitForAllWorkers(std::chrono::seconds(5)), "a worker still waits for the held read");
}

void PictureLoadingTest::aPicturePassedOverIsToldToStop()
{
    // Picture 0 decodes until it is told to stop; passed over, it must be told while the loading
    // goes on, so that it gives back its core and its memory.
    std::atomic<bool> stopped{false};
    DecodePool pool(
        2, 1,
        [&](std::size_t i, std::stop_token givenUp) {
            while (i == 0 && !givenUp.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            stopped = stopped || i == 0;
            return i == 0 ? QImage() : QImage(1, 1, QImage::Format_RGB32);
        },
        {std::chrono::milliseconds(100), 1});

    QVERIFY(pool.take(0).isNull());
    QVERIFY(!pool.take(1).isNull());
    QTRY_VERIFY(stopped);
}

void PictureLoadingTest::aDecodeThatDoesNotFitBesideItsFileWaitsForTheWhole()
{
    // Another decode holds all but 10 MB: a 50-megapixel progressive photo's file fits, its
    // decode does not; once the other lets go, the photo decodes.
    const std::string path = write("photo.jpg", encodeJpeg({8688, 5792, true, true}));
    DecodeBudget budget(DecodePool::BudgetBytes);
    const std::stop_token never;
    QVERIFY(budget.reserve(DecodePool::BudgetBytes - (10u << 20), never));
    auto face = std::async(std::launch::async, [&] { return decodeFacePicture(path, Pixels, Qt::white, budget, never); });
    QCOMPARE(face.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // While it waits it holds nothing, not even its file's bytes: the 10 MB are all free.
    const auto tenMegabytesFree = [&budget] {
        if (!budget.tryReserve(10u << 20))
            return false;
        budget.release(10u << 20);
        return true;
    };
    QTRY_VERIFY(tenMegabytesFree());
    budget.release(DecodePool::BudgetBytes - (10u << 20));
    const QImage picture = face.get();
    QVERIFY(!picture.isNull());
    QVERIFY(showsTheRamp(picture));
    // Everything it held is given back.
    QVERIFY(budget.tryReserve(DecodePool::BudgetBytes));
}

void PictureLoadingTest::transparentPartsShowTheBackgroundGiven_data()
{
    QTest::addColumn<QColor>("background");
    QTest::newRow("the board's colour") << QColor(128, 255, 255);
    QTest::newRow("another") << QColor(Qt::darkRed);
}

void PictureLoadingTest::transparentPartsShowTheBackgroundGiven()
{
    QFETCH(QColor, background);
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x)
            picture.setPixelColor(x, y, Qt::green);
    const QString path = dir->filePath(QStringLiteral("trasparente.gif"));
    QVERIFY(writeGif(picture, path));
    DecodeBudget budget(DecodePool::BudgetBytes);

    const QImage face = decodeFacePicture(QFile::encodeName(path).toStdString(), Pixels, background, budget, {});

    QCOMPARE(face.pixelColor(3, 3), background);
    QCOMPARE(face.pixelColor(Pixels / 2, Pixels / 2), QColor(Qt::green));
}

void PictureLoadingTest::theCamerasOrientationIsReadFromTheExifBlock_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("turn");
    const std::string start("\xFF\xD8", 2);
    const std::string scan("\xFF\xDA\x00\x02", 4);
    using T = QImageIOHandler;
    const auto row = [](const char* name, const std::string& bytes, QImageIOHandler::Transformations turn) {
        QTest::newRow(name) << QByteArray::fromStdString(bytes) << static_cast<int>(turn);
    };
    const QImageIOHandler::Transformations turns[] = {T::TransformationNone, T::TransformationNone,
                                                      T::TransformationMirror, T::TransformationRotate180,
                                                      T::TransformationFlip, T::TransformationFlipAndRotate90,
                                                      T::TransformationRotate90, T::TransformationMirrorAndRotate90,
                                                      T::TransformationRotate270};
    for (std::uint16_t value = 1; value <= 8; ++value) {
        for (bool bigEndian : {true, false}) {
            const QByteArray name = QStringLiteral("%1, %2").arg(value).arg(bigEndian ? "MM" : "II").toLatin1();
            row(name.constData(), start + exifSegment(bigEndian, 1, 0x0112, value) + scan, turns[value]);
        }
    }
    for (bool bigEndian : {true, false}) {
        row(bigEndian ? "the value ending the block, MM" : "the value ending the block, II",
            start + exifSegment(bigEndian, 1, 0x0112, 6, true) + scan, T::TransformationRotate90);
    }
    row("no EXIF block", start + scan, T::TransformationNone);
    row("another tag only", start + exifSegment(true, 1, 0x010F, 6) + scan, T::TransformationNone);
    row("a directory claiming 65535 entries", start + exifSegment(true, 0xFFFF, 0x010F, 6) + scan, T::TransformationNone);
    row("an unknown value", start + exifSegment(true, 1, 0x0112, 9) + scan, T::TransformationNone);
    row("the block after the first scan", start + scan + exifSegment(true, 1, 0x0112, 6), T::TransformationNone);
    row("a segment running past the end", start + exifSegment(true, 1, 0x0112, 6).substr(0, 20), T::TransformationNone);
}

void PictureLoadingTest::theCamerasOrientationIsReadFromTheExifBlock()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, turn);
    QCOMPARE(static_cast<int>(exifOrientation(std::string_view(jpeg.constData(), static_cast<std::size_t>(jpeg.size())))), turn);
}

QTEST_MAIN(PictureLoadingTest)
#include "PictureLoadingTest.moc"
