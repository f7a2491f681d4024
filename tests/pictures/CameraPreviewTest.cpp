// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A face from the fewest bytes of its file: a camera's EXIF preview when it is faithful to its
// photo, a progressive photo's first DC scans, and the photo itself whenever either would show
// something else.
#include "JpegFixtures.h"
#include "pictures/DecodeBudget.h"
#include "pictures/DecodePool.h"
#include "pictures/FacePicture.h"
#include "pictures/JpegDecoder.h"
#include "pictures/JpegLayout.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <future>
#include <mutex>

class CameraPreviewTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void theSourceShownIsThePhotosOwn_data();
    void theSourceShownIsThePhotosOwn();
    void thePreviewTurnsAsThePhoto_data();
    void thePreviewTurnsAsThePhoto();
    void aPreviewThatDoesNotDecodeGivesWayToThePhoto();
    void aPreviewThatDoesNotDecodeWhileMemoryIsShortGivesWayToThePhoto();
    void theDcScansTurnAsTheBlockAfterTheFrameHeaderSays();
    void dcScansFarIntoTheFileAreReachedInFewRanges();
    void aCraftedExifBlockLeadsToThePhoto_data();
    void aCraftedExifBlockLeadsToThePhoto();
    void facesFromPreviewsAndFromDcScansLookLikeThePhotos_data();
    void facesFromPreviewsAndFromDcScansLookLikeThePhotos();

private:
    std::string write(const std::string& bytes);
    QImage decode(const std::string& bytes, int pixels, FaceSource& source);

    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

constexpr int TileAtScale1 = 81;
constexpr int TileAtScale2 = 162;

// A JPEG of the picture, written by libjpeg.
std::string jpegOf(const QImage& picture, bool progressive = false, int quality = 90)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    return compressJpeg(
        rgb.width(), rgb.height(), 3, quality,
        [progressive](jpeg_compress_struct& info) {
            if (progressive)
                jpeg_simple_progression(&info);
        },
        [&rgb](int y, unsigned char* row) { std::memcpy(row, rgb.constScanLine(y), static_cast<std::size_t>(rgb.width()) * 3); });
}

// A photo of one colour with a little noise, so that its file is as large as a real one's.
QImage plain(int width, int height, QColor colour)
{
    QImage picture(width, height, QImage::Format_RGB888);
    quint32 state = 2026;
    for (int y = 0; y < height; ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 26) - 32;
            row[3 * x] = static_cast<uchar>(std::clamp(colour.red() + noise, 0, 255));
            row[3 * x + 1] = static_cast<uchar>(std::clamp(colour.green() + noise, 0, 255));
            row[3 * x + 2] = static_cast<uchar>(std::clamp(colour.blue() + noise, 0, 255));
        }
    }
    return picture;
}

// A photo drawn with gradients and shapes, different for each seed.
QImage drawn(int width, int height, int seed)
{
    QImage picture(width, height, QImage::Format_RGB888);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor::fromHsv((seed * 70) % 360, 180, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 70 + 150) % 360, 200, 90));
    painter.fillRect(picture.rect(), sky);
    for (int i = 0; i < 12; ++i) {
        const int hue = (seed * 37 + i * 53) % 360;
        painter.setBrush(QColor::fromHsv(hue, 220, 60 + (i * 17) % 190));
        painter.setPen(QPen(QColor::fromHsv((hue + 180) % 360, 255, 255), width / 200.0));
        const QRectF shape(width * ((i * 29 + seed * 11) % 80) / 100.0, height * ((i * 43 + seed * 7) % 80) / 100.0,
                           width * (0.1 + (i % 5) * 0.05), height * (0.1 + ((i + seed) % 4) * 0.06));
        if (i % 2 == 0)
            painter.drawEllipse(shape);
        else
            painter.drawRect(shape);
    }
    return picture;
}

QImage scaled(const QImage& picture, int width, int height)
{
    return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool near(QColor shown, QColor expected)
{
    return std::abs(shown.red() - expected.red()) < 24 && std::abs(shown.green() - expected.green()) < 24 &&
           std::abs(shown.blue() - expected.blue()) < 24;
}

// The mean difference per channel of two faces of the same size, in 1/255.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage first = a.convertToFormat(QImage::Format_RGB888);
    const QImage second = b.convertToFormat(QImage::Format_RGB888);
    double total = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width() * 3; ++x)
            total += std::abs(first.constScanLine(y)[x] - second.constScanLine(y)[x]);
    }
    return total / (first.width() * first.height() * 3.0);
}

const QColor PhotoColour(200, 40, 40);
const QColor PreviewColour(40, 60, 210);

// The memory each wait of a decode asks for, from its line in the pictures log, in the order asked.
class MemoryWaits {
public:
    MemoryWaits()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("duplora.pictures.debug=true"));
        previous = qInstallMessageHandler(&MemoryWaits::seen);
    }
    ~MemoryWaits()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        const std::lock_guard lock(mutex);
        asked.clear();
    }
    MemoryWaits(const MemoryWaits&) = delete;
    MemoryWaits& operator=(const MemoryWaits&) = delete;

    std::vector<std::size_t> seenSoFar() const
    {
        const std::lock_guard lock(mutex);
        return asked;
    }

private:
    static void seen(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        static const QRegularExpression wait(QStringLiteral("waits for (\\d+) bytes"));
        const QRegularExpressionMatch match = wait.match(message);
        if (match.hasMatch()) {
            const std::lock_guard lock(mutex);
            asked.push_back(match.captured(1).toULongLong());
        }
        previous(type, context, message);
    }

    static inline QtMessageHandler previous = nullptr;
    static inline std::mutex mutex;
    static inline std::vector<std::size_t> asked;
};

}  // namespace

void CameraPreviewTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

std::string CameraPreviewTest::write(const std::string& bytes)
{
    static int written = 0;
    const std::string path = QFile::encodeName(dir->path()).toStdString() + "/foto-" + std::to_string(++written) + ".jpg";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

QImage CameraPreviewTest::decode(const std::string& bytes, int pixels, FaceSource& source)
{
    DecodeBudget budget(DecodePool::BudgetBytes);
    return decodeFacePicture(write(bytes), pixels, Qt::white, budget, {}, &source);
}

void CameraPreviewTest::theSourceShownIsThePhotosOwn_data()
{
    // The preview is blue, the photo red: a face of the wrong colour came from the wrong source.
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<QSize>("preview");
    QTest::addColumn<QSize>("exifSize");  // empty: the block gives none
    QTest::addColumn<bool>("cutShort");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("fromPreview");
    const QSize photo(1600, 1200);
    QTest::newRow("faithful, at scale 2") << photo << QSize(320, 240) << photo << false << TileAtScale2 << true;
    QTest::newRow("faithful, no EXIF size") << photo << QSize(320, 240) << QSize() << false << TileAtScale2 << true;
    QTest::newRow("160 x 120 at scale 1") << photo << QSize(160, 120) << photo << false << TileAtScale1 << true;
    QTest::newRow("within 1 % of its shape") << photo << QSize(322, 240) << photo << false << TileAtScale2 << true;
    QTest::newRow("160 x 120 at scale 2: too small") << photo << QSize(160, 120) << photo << false << TileAtScale2 << false;
    QTest::newRow("a 16:9 photo, a 4:3 preview") << QSize(1600, 900) << QSize(320, 240) << QSize(1600, 900) << false
                                                 << TileAtScale2 << false;
    QTest::newRow("2 % off its shape") << photo << QSize(326, 240) << photo << false << TileAtScale2 << false;
    QTest::newRow("EXIF written for another size") << photo << QSize(320, 240) << QSize(3200, 2400) << false
                                                   << TileAtScale2 << false;
    QTest::newRow("no end marker") << photo << QSize(320, 240) << photo << true << TileAtScale2 << false;
}

void CameraPreviewTest::theSourceShownIsThePhotosOwn()
{
    QFETCH(QSize, photo);
    QFETCH(QSize, preview);
    QFETCH(QSize, exifSize);
    QFETCH(bool, cutShort);
    QFETCH(int, pixels);
    QFETCH(bool, fromPreview);
    std::string file = withCameraExif(jpegOf(plain(photo.width(), photo.height(), PhotoColour)),
                                      {jpegOf(plain(preview.width(), preview.height(), PreviewColour)), 1,
                                       exifSize.width(), exifSize.height(), false});
    if (cutShort)
        file.resize(file.size() - 1000);

    FaceSource source;
    const QImage face = decode(file, pixels, source);

    QVERIFY(!face.isNull());
    QCOMPARE(face.size(), QSize(pixels, pixels));
    const QColor middle = face.pixelColor(pixels / 2, pixels / 2);
    QVERIFY2(near(middle, fromPreview ? PreviewColour : PhotoColour), qPrintable(middle.name()));
    QCOMPARE(source.from, fromPreview ? FaceSource::From::Preview : FaceSource::From::WholeFile);
    // The preview is read, and no more than a few bytes around it; the photo is read whole.
    if (fromPreview)
        QVERIFY2(source.bytesRead < file.size() / 10, qPrintable(QStringLiteral("%1 of %2").arg(source.bytesRead).arg(file.size())));
    else
        QVERIFY2(source.bytesRead >= file.size(), qPrintable(QStringLiteral("%1 of %2").arg(source.bytesRead).arg(file.size())));
}

void CameraPreviewTest::thePreviewTurnsAsThePhoto_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("bigEndian");
    QTest::newRow("upright") << 1 << false;
    QTest::newRow("6, II") << 6 << false;
    QTest::newRow("6, MM") << 6 << true;
    QTest::newRow("8, II") << 8 << false;
    QTest::newRow("8, MM") << 8 << true;
}

void CameraPreviewTest::thePreviewTurnsAsThePhoto()
{
    // The top half red, the bottom half green, in the photo and in its preview alike.
    QFETCH(int, orientation);
    QFETCH(bool, bigEndian);
    QImage photo = plain(1600, 1200, Qt::green);
    QPainter(&photo).fillRect(0, 0, 1600, 600, QColor(Qt::red));
    const std::string preview = jpegOf(scaled(photo, 320, 240));
    const std::string photoBytes = jpegOf(photo);

    FaceSource fromPreview;
    const QImage turned = decode(withCameraExif(photoBytes, {preview, orientation, 1600, 1200, bigEndian}), TileAtScale2, fromPreview);
    FaceSource fromPhoto;
    const QImage photoTurned =
        decode(withCameraExif(photoBytes, {preview, orientation, 3200, 2400, bigEndian}), TileAtScale2, fromPhoto);

    QCOMPARE(fromPreview.from, FaceSource::From::Preview);
    QCOMPARE(fromPhoto.from, FaceSource::From::WholeFile);
    // Where the top of the photo goes: turned right for 6, left for 8.
    const int c = TileAtScale2 / 2;
    const int q = TileAtScale2 / 4;
    const QPoint top = orientation == 6 ? QPoint(c + q, c) : orientation == 8 ? QPoint(c - q, c) : QPoint(c, c - q);
    const QPoint bottom = QPoint(2 * c, 2 * c) - top;
    for (const QImage& face : {turned, photoTurned}) {
        QVERIFY2(near(face.pixelColor(top), Qt::red), qPrintable(face.pixelColor(top).name()));
        QVERIFY2(near(face.pixelColor(bottom), Qt::green), qPrintable(face.pixelColor(bottom).name()));
    }
}

void CameraPreviewTest::aPreviewThatDoesNotDecodeGivesWayToThePhoto()
{
    // The preview's frame header is sound, its scan header is not: libjpeg refuses it.
    std::string preview = jpegOf(plain(320, 240, PreviewColour));
    const std::size_t scan = findMarker(preview, 0xDA);
    QVERIFY(scan != std::string::npos);
    preview[scan + 4] = 9;  // nine components in the scan of a photo of three
    const std::string file = withCameraExif(jpegOf(plain(1600, 1200, PhotoColour)), {preview, 1, 1600, 1200, false});
    QLoggingCategory::setFilterRules(QStringLiteral("duplora.pictures.debug=true"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("not shown from its camera preview: the preview does not decode")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("shown from the whole file")));

    FaceSource source;
    const QImage face = decode(file, TileAtScale2, source);
    QLoggingCategory::setFilterRules(QString());

    QVERIFY(!face.isNull());
    QVERIFY2(near(face.pixelColor(TileAtScale2 / 2, TileAtScale2 / 2), PhotoColour),
             qPrintable(face.pixelColor(TileAtScale2 / 2, TileAtScale2 / 2).name()));
    QCOMPARE(source.from, FaceSource::From::WholeFile);
}

void CameraPreviewTest::aPreviewThatDoesNotDecodeWhileMemoryIsShortGivesWayToThePhoto()
{
    // Other decodes hold nearly all the memory, twice in turn: first the preview's decode has to
    // wait, then, once its preview fails, the photo's. Each wait ends when the others let go.
    // The preview's headers are sound, its scan asks for a Huffman table that is not there, so
    // libjpeg refuses it only once it decodes.
    std::string preview = jpegOf(plain(320, 240, PreviewColour));
    const std::size_t scan = findMarker(preview, 0xDA);
    QVERIFY(scan != std::string::npos);
    preview[scan + 6] = '\x33';
    const std::string file = withCameraExif(jpegOf(plain(1600, 1200, PhotoColour)), {preview, 1, 1600, 1200, false});
    const std::string path = write(file);
    const std::size_t fileBytes = file.size();
    DecodeBudget budget(DecodePool::BudgetBytes);
    std::size_t othersHold = DecodePool::BudgetBytes - fileBytes - 1;
    QVERIFY(budget.tryReserve(othersHold));
    const MemoryWaits waits;

    std::stop_source giveUp;
    auto face = std::async(std::launch::async, [&] {
        FaceSource source;
        const QImage shown = decodeFacePicture(path, TileAtScale2, Qt::white, budget, giveUp.get_token(), &source);
        return std::pair(shown, source.from);
    });
    // A failed check leaves no decode waiting for ever.
    const auto endTheWait = qScopeGuard([&giveUp] { giveUp.request_stop(); });
    // The others let go of just what the preview's decode waits for.
    QTRY_VERIFY_WITH_TIMEOUT(waits.seenSoFar().size() == 1, 30000);
    const std::size_t forThePreview = waits.seenSoFar()[0];
    QVERIFY(forThePreview > fileBytes + 1);
    budget.release(forThePreview - fileBytes - 1);
    othersHold -= forThePreview - fileBytes - 1;
    // The photo's decode needs more than that, and waits for it in turn.
    const auto decided = [&] { return waits.seenSoFar().size() == 2 || face.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    QTRY_VERIFY_WITH_TIMEOUT(decided(), 30000);
    QCOMPARE(waits.seenSoFar().size(), std::size_t{2});
    QVERIFY(waits.seenSoFar()[1] > forThePreview);
    budget.release(othersHold);

    const auto [shown, from] = face.get();
    QVERIFY(!shown.isNull());
    QVERIFY2(near(shown.pixelColor(TileAtScale2 / 2, TileAtScale2 / 2), PhotoColour),
             qPrintable(shown.pixelColor(TileAtScale2 / 2, TileAtScale2 / 2).name()));
    QCOMPARE(from, FaceSource::From::WholeFile);
    QCOMPARE(waits.seenSoFar().size(), std::size_t{2});
    QVERIFY(budget.tryReserve(DecodePool::BudgetBytes));
}

void CameraPreviewTest::theDcScansTurnAsTheBlockAfterTheFrameHeaderSays()
{
    // A progressive photo, top half red, bottom half green, whose EXIF block stands after its frame
    // header and 40 KB of comments: past the first bytes read, yet before the first scan, where the
    // whole file's decode reads its turn.
    QImage photo = plain(1600, 1200, Qt::green);
    QPainter(&photo).fillRect(0, 0, 1600, 600, QColor(Qt::red));
    std::string file = jpegOf(photo, true);
    const std::size_t frame = findMarker(file, 0xC2);
    QVERIFY(frame != std::string::npos);
    const std::size_t afterFrame = frame + 2 + (static_cast<std::size_t>(static_cast<unsigned char>(file[frame + 2])) << 8 |
                                                static_cast<unsigned char>(file[frame + 3]));
    const std::string comment = std::string{'\xFF', '\xFE', '\x4E', '\x22'} + std::string(20000, 'c');
    const std::string exif = withCameraExif(std::string("\xFF\xD8", 2), {std::string(), 6, 0, 0, false}).substr(2);
    file.insert(afterFrame, comment + comment + exif);

    for (const int pixels : {TileAtScale1, 400}) {
        // 400 pixels: no eighth of the photo covers them, and the whole file is read.
        FaceSource source;
        const QImage face = decode(file, pixels, source);
        QVERIFY(!face.isNull());
        QCOMPARE(source.from, pixels == TileAtScale1 ? FaceSource::From::DcScans : FaceSource::From::WholeFile);
        // Turned right: the top of the photo is on the right of the face.
        const QPoint right(pixels * 3 / 4, pixels / 2);
        const QPoint left(pixels / 4, pixels / 2);
        QVERIFY2(near(face.pixelColor(right), Qt::red), qPrintable(face.pixelColor(right).name()));
        QVERIFY2(near(face.pixelColor(left), Qt::green), qPrintable(face.pixelColor(left).name()));
    }
}

void CameraPreviewTest::dcScansFarIntoTheFileAreReachedInFewRanges()
{
    // The brightness's DC scan, then all of its AC scan, then each colour's DC and AC scans: the DC
    // scans end far into the file. Each range read on towards them walks the scans again from the
    // frame header, so ranges of a fixed size cost the square of the distance.
    static jpeg_scan_info scans[6] = {};
    for (int i = 0; i < 6; ++i) {
        scans[i].comps_in_scan = 1;
        scans[i].component_index[0] = i / 2;
        scans[i].Ss = i % 2 == 0 ? 0 : 1;
        scans[i].Se = i % 2 == 0 ? 0 : 63;
    }
    const std::string file = compressJpeg(
        2400, 1800, 3, 95,
        [](jpeg_compress_struct& info) {
            jpeg_simple_progression(&info);
            info.scan_info = scans;
            info.num_scans = 6;
        },
        [](int y, unsigned char* row) {
            quint32 state = 2026u + static_cast<quint32>(y);
            for (int x = 0; x < 2400 * 3; ++x) {
                state = state * 1664525u + 1013904223u;
                row[x] = static_cast<unsigned char>((state >> 25) + x / 40 + y / 20);
            }
        });

    FaceSource source;
    const QImage face = decode(file, TileAtScale2, source);

    QVERIFY(!face.isNull());
    QCOMPARE(source.from, FaceSource::From::DcScans);
    // Ranges that grow with what has been read reach any place in a few dozen at most.
    qInfo("%llu ranges, %llu of %zu bytes read", static_cast<unsigned long long>(source.ranges),
          static_cast<unsigned long long>(source.bytesRead), file.size());
    QVERIFY2(source.ranges <= 24, qPrintable(QString::number(source.ranges)));
    // And they read no more than a quarter past the end of the DC scans.
    JpegFrame frame;
    QCOMPARE(jpegFrame(file, frame).found, JpegWalk::Found::Place);
    const JpegWalk dcEnd = jpegDcScansEnd(file, frame);
    QCOMPARE(dcEnd.found, JpegWalk::Found::Place);
    QVERIFY2(source.bytesRead <= dcEnd.at + dcEnd.at / 4 + (64 << 10), qPrintable(QString::number(dcEnd.at)));
}

void CameraPreviewTest::aCraftedExifBlockLeadsToThePhoto_data()
{
    // Places in the block that withCameraExif writes for a photo with its EXIF size, counted from
    // the start of the TIFF structure, which stands 12 bytes into the file.
    QTest::addColumn<int>("at");
    QTest::addColumn<quint32>("value");
    QTest::newRow("the preview's offset past the block") << 90 << 0xFFFFFF00u;
    QTest::newRow("the preview's length past the block") << 102 << 0x7FFFFFFFu;
    QTest::newRow("the preview's offset on the block's own header") << 90 << 0u;
    QTest::newRow("the first directory linked to itself") << 34 << 8u;
    QTest::newRow("the first directory linked past the block") << 34 << 0xFFFFFFF0u;
    QTest::newRow("a preview of no bytes") << 102 << 0u;
    QTest::newRow("the preview's end one byte past the block") << 90 << 111u;  // it begins at 110
    QTest::newRow("the EXIF directory, with the photo's size, linked past the block") << 30 << 0xFFFFFF00u;
}

void CameraPreviewTest::aCraftedExifBlockLeadsToThePhoto()
{
    QFETCH(int, at);
    QFETCH(quint32, value);
    std::string file = withCameraExif(jpegOf(plain(1600, 1200, PhotoColour)), {jpegOf(plain(320, 240, PreviewColour)), 1, 1600, 1200, false});
    for (int i = 0; i < 4; ++i)
        file[static_cast<std::size_t>(12 + at + i)] = static_cast<char>((value >> (8 * i)) & 0xFF);

    FaceSource source;
    const QImage face = decode(file, TileAtScale2, source);

    QVERIFY(!face.isNull());
    QVERIFY2(near(face.pixelColor(TileAtScale2 / 2, TileAtScale2 / 2), PhotoColour),
             qPrintable(face.pixelColor(TileAtScale2 / 2, TileAtScale2 / 2).name()));
    QCOMPARE(source.from, FaceSource::From::WholeFile);
}

void CameraPreviewTest::facesFromPreviewsAndFromDcScansLookLikeThePhotos_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<bool>("progressive");
    for (int seed = 1; seed <= 3; ++seed) {
        QTest::newRow(qPrintable(QStringLiteral("drawing %1, its preview").arg(seed))) << seed << false;
        QTest::newRow(qPrintable(QStringLiteral("drawing %1, progressive").arg(seed))) << seed << true;
    }
}

void CameraPreviewTest::facesFromPreviewsAndFromDcScansLookLikeThePhotos()
{
    QFETCH(int, seed);
    QFETCH(bool, progressive);
    const QImage photo = drawn(2000, 1500, seed);
    const std::string photoBytes = jpegOf(photo, progressive);
    const std::string preview = jpegOf(scaled(photo, 400, 300));
    FaceSource shortSource;
    const QImage fromFewBytes =
        decode(progressive ? photoBytes : withCameraExif(photoBytes, {preview, 1, 2000, 1500, false}), TileAtScale2, shortSource);
    // The photo decoded with every scan, stretched to the face as a face is.
    JpegDecoder whole(photoBytes, {}, JpegDecoder::Scans::All);
    QVERIFY(whole.readHeader(TileAtScale2));
    QImage fromWhole(TileAtScale2, TileAtScale2, QImage::Format_RGB32);
    {
        QPainter painter(&fromWhole);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(fromWhole.rect(), whole.decode());
    }

    QCOMPARE(shortSource.from, progressive ? FaceSource::From::DcScans : FaceSource::From::Preview);
    const double difference = meanDifference(fromFewBytes, fromWhole);
    qInfo("mean difference %.2f/255, %llu bytes read of %zu", difference,
          static_cast<unsigned long long>(shortSource.bytesRead), photoBytes.size());
    QVERIFY2(difference < 8.0, qPrintable(QString::number(difference)));
    QVERIFY(shortSource.bytesRead < photoBytes.size() / 2);
}

QTEST_MAIN(CameraPreviewTest)
#include "CameraPreviewTest.moc"
