// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A progressive JPEG decoded at an eighth of its size from its DC scans (and the AC scans of the
// components it still needs) gives the very pixels of the whole file's decode; the walk over the
// markers that picks those scans stays inside the file and gives up on anything unsound.
#include "JpegFixtures.h"
#include "pictures/JpegDcScans.h"
#include "pictures/JpegDecoder.h"
#include "pictures/JpegLayout.h"

#include <QImage>
#include <QtTest>

#include <cstdint>
#include <numeric>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class JpegDcScansTest : public QObject {
    Q_OBJECT

private slots:
    void decodesAsTheWholeFileDoes_data();
    void decodesAsTheWholeFileDoes();
    void readsTheWholeFileWhenTheScaleShowsMore();
    void aCutFileGetsNoPlanAndDecodesAsBefore();
    void unsoundLayoutsGetNoPlan_data();
    void unsoundLayoutsGetNoPlan();
    void theScanLimitCountsTheFilesOwnScans();
    void aCancelledDecodeStops();
    void theFirstDcScansEndWhereEveryComponentHasItsDc_data();
    void theFirstDcScansEndWhereEveryComponentHasItsDc();
};

namespace {

// Scan scripts: each scan is {components..., Ss, Se, Ah, Al}.
struct Scan {
    std::vector<int> components;
    int ss, se, ah, al;
};
using Script = std::vector<Scan>;

struct Photo {
    int width = 203;
    int height = 157;
    int components = 3;
    int lumaH = 2;  // sampling of the first component; the others are 1 x 1
    int lumaV = 2;
    std::optional<Script> script;  // none: baseline; empty: libjpeg's own progressive script
    int restartRows = 0;
    int restartBlocks = 0;
};

// Colour ramps under a fine grain, so that every AC band carries data.
std::string encode(const Photo& photo)
{
    std::vector<jpeg_scan_info> scans;
    if (photo.script) {
        for (const Scan& scan : *photo.script) {
            jpeg_scan_info s{};
            s.comps_in_scan = static_cast<int>(scan.components.size());
            for (std::size_t c = 0; c < scan.components.size(); ++c)
                s.component_index[c] = scan.components[c];
            s.Ss = scan.ss;
            s.Se = scan.se;
            s.Ah = scan.ah;
            s.Al = scan.al;
            scans.push_back(s);
        }
    }
    std::uint32_t grain = 2026;
    return compressJpeg(
        photo.width, photo.height, photo.components, 92,
        [&](jpeg_compress_struct& info) {
            info.comp_info[0].h_samp_factor = photo.lumaH;
            info.comp_info[0].v_samp_factor = photo.lumaV;
            info.restart_in_rows = photo.restartRows;
            info.restart_interval = static_cast<unsigned int>(photo.restartBlocks);
            if (photo.script && photo.script->empty()) {
                jpeg_simple_progression(&info);
            } else if (photo.script) {
                info.scan_info = scans.data();
                info.num_scans = static_cast<int>(scans.size());
            }
        },
        [&](int y, unsigned char* row) {
            const std::size_t samples = static_cast<std::size_t>(photo.width) * static_cast<std::size_t>(photo.components);
            for (std::size_t i = 0; i < samples; ++i) {
                grain = grain * 1664525u + 1013904223u;
                const int x = static_cast<int>(i) / photo.components;
                const int ramp =
                    static_cast<int>(i % 3 == 0 ? x * 255 / photo.width : i % 3 == 1 ? y * 255 / photo.height : (x + y) % 256);
                row[i] = static_cast<unsigned char>(std::clamp(ramp + static_cast<int>(grain >> 27) - 16, 0, 255));
            }
        });
}

struct Decoded {
    QImage image;
    bool leftOut = false;
    std::size_t memory = 0;
};

// The picture decoded for a square of `pixels`: 8 picks an eighth of these photos' size.
Decoded decode(const std::string& bytes, JpegDecoder::Scans scans, int pixels = 8, bool cancelled = false)
{
    std::stop_source stop;
    if (cancelled)
        stop.request_stop();
    JpegDecoder decoder(bytes, stop.get_token(), scans);
    Decoded result;
    if (!decoder.readHeader(pixels))
        return result;
    result.leftOut = decoder.leavesOutAcData();
    result.memory = decoder.memoryNeeded();
    result.image = decoder.decode();
    return result;
}

std::vector<int> allComponents()
{
    return {1, 2, 3};
}

// DC of every component in one scan, then the AC bands of each component, without successive
// approximation.
const Script spectralOnly = {{{0, 1, 2}, 0, 0, 0, 0}, {{0}, 1, 9, 0, 0},  {{0}, 10, 63, 0, 0},
                             {{1}, 1, 63, 0, 0},      {{2}, 1, 63, 0, 0}};
// DC of each component in a scan of its own, refined later; AC by successive approximation.
const Script dcPerComponent = {{{0}, 0, 0, 0, 2},  {{1}, 0, 0, 0, 1},  {{2}, 0, 0, 0, 1},  {{0}, 1, 63, 0, 1},
                               {{2}, 1, 63, 0, 0}, {{0}, 0, 0, 2, 1},  {{1}, 1, 63, 0, 0}, {{0}, 0, 0, 1, 0},
                               {{1}, 0, 0, 1, 0},  {{2}, 0, 0, 1, 0},  {{0}, 1, 63, 1, 0}};
// The luma's AC never finished: the whole file's decode smooths its blocks.
const Script unfinishedLuma = {{{0, 1, 2}, 0, 0, 0, 0}, {{0}, 1, 5, 0, 1}, {{1}, 1, 63, 0, 0}, {{2}, 1, 63, 0, 0}};
const Script unfinishedChroma = {{{0, 1, 2}, 0, 0, 0, 1}, {{0}, 1, 63, 0, 1}, {{1}, 1, 63, 0, 1}, {{2}, 1, 63, 0, 1},
                                 {{0}, 1, 63, 1, 0}};
const Script grayScript = {{{0}, 0, 0, 0, 1}, {{0}, 1, 5, 0, 2}, {{0}, 6, 63, 0, 2}, {{0}, 1, 63, 2, 1},
                           {{0}, 0, 0, 1, 0}, {{0}, 1, 63, 1, 0}};

std::string segment(unsigned char code, const std::string& body)
{
    const std::size_t length = body.size() + 2;
    return std::string{'\xFF', static_cast<char>(code), static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + body;
}

// The file with `insert` put in just before the marker of its n-th scan (counting from 0).
std::string beforeScan(const std::string& jpeg, int n, const std::string& insert)
{
    std::size_t at = findMarker(jpeg, 0xDA);
    for (int i = 0; i < n; ++i)
        at = findMarker(jpeg, 0xDA, at + 2);
    return jpeg.substr(0, at) + insert + jpeg.substr(at);
}

// Where the data of the scan whose header starts at `scan` ends: at the next marker.
std::size_t scanDataEnd(const std::string& jpeg, std::size_t scan)
{
    std::size_t at = scan + 2 + (static_cast<std::size_t>(static_cast<unsigned char>(jpeg[scan + 2])) << 8 |
                                 static_cast<unsigned char>(jpeg[scan + 3]));
    for (;; ++at) {
        const auto next = static_cast<unsigned char>(jpeg.at(at + 1));
        if (static_cast<unsigned char>(jpeg[at]) == 0xFF && next != 0x00 && (next < 0xD0 || next > 0xD7))
            return at;
    }
}

// The file with its n-th scan (counting from 1), and the tables written just before it, written
// `times` more times right after it.
std::string withScanRepeated(const std::string& jpeg, int n, int times)
{
    std::size_t scan = findMarker(jpeg, 0xDA);
    std::size_t previousEnd = 0;
    for (int i = 1; i < n; ++i) {
        previousEnd = scanDataEnd(jpeg, scan);
        scan = findMarker(jpeg, 0xDA, previousEnd);
    }
    const std::size_t end = scanDataEnd(jpeg, scan);
    std::string repeated = jpeg.substr(0, end);
    for (int i = 0; i < times; ++i)
        repeated += jpeg.substr(previousEnd, end - previousEnd);
    return repeated + jpeg.substr(end);
}

// The file with `insert` put in right after the data of its n-th scan (counting from 1).
std::string afterScanData(const std::string& jpeg, int n, const std::string& insert)
{
    std::size_t scan = findMarker(jpeg, 0xDA);
    for (int i = 1; i < n; ++i)
        scan = findMarker(jpeg, 0xDA, scanDataEnd(jpeg, scan));
    const std::size_t end = scanDataEnd(jpeg, scan);
    return jpeg.substr(0, end) + insert + jpeg.substr(end);
}

// The file with all but the first tenth of its n-th scan's data (counting from 1) taken out.
std::string withScanDataCut(const std::string& jpeg, int n)
{
    std::size_t scan = findMarker(jpeg, 0xDA);
    for (int i = 1; i < n; ++i)
        scan = findMarker(jpeg, 0xDA, scanDataEnd(jpeg, scan));
    const std::size_t begin = scan + 2 + (static_cast<std::size_t>(static_cast<unsigned char>(jpeg[scan + 2])) << 8 |
                                          static_cast<unsigned char>(jpeg[scan + 3]));
    const std::size_t end = scanDataEnd(jpeg, scan);
    return jpeg.substr(0, begin + (end - begin) / 10) + jpeg.substr(end);
}

}  // namespace

void JpegDcScansTest::decodesAsTheWholeFileDoes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("leavesOut");

    const auto row = [](const char* name, const Photo& photo, bool leavesOut) {
        QTest::newRow(name) << QByteArray::fromStdString(encode(photo)) << leavesOut;
    };
    row("4:2:0, libjpeg's script", {.script = Script{}}, true);
    row("4:2:2, libjpeg's script", {.lumaH = 2, .lumaV = 1, .script = Script{}}, true);
    row("4:4:4, libjpeg's script", {.lumaH = 1, .lumaV = 1, .script = Script{}}, true);
    row("4:1:1, libjpeg's script", {.lumaH = 4, .lumaV = 1, .script = Script{}}, true);
    row("4:4:0, libjpeg's script", {.lumaH = 1, .lumaV = 2, .script = Script{}}, true);
    row("grey, libjpeg's script", {.components = 1, .lumaH = 1, .lumaV = 1, .script = Script{}}, true);
    row("grey, its DC refined last", {.components = 1, .lumaH = 1, .lumaV = 1, .script = grayScript}, true);
    row("4:2:0, DC interleaved, no successive approximation", {.script = spectralOnly}, true);
    row("4:4:4, DC interleaved, no successive approximation", {.lumaH = 1, .lumaV = 1, .script = spectralOnly}, true);
    row("4:2:0, DC per component, refined", {.script = dcPerComponent}, true);
    row("4:4:4, DC per component, refined", {.lumaH = 1, .lumaV = 1, .script = dcPerComponent}, true);
    // libjpeg smooths blocks when some AC coefficient never gets its last bit, and how it smooths
    // depends on which scans ran short of data: such files are read whole.
    row("4:2:0, the luma's AC never finished", {.script = unfinishedLuma}, false);
    row("4:2:0, the chroma's AC never finished, the luma's last", {.script = unfinishedChroma}, false);
    row("4:2:0, a restart every row", {.script = Script{}, .restartRows = 1}, true);
    row("4:4:4, a restart every 3 blocks", {.lumaH = 1, .lumaV = 1, .script = dcPerComponent, .restartBlocks = 3}, true);
    row("a photo 64 pixels wide", {.width = 64, .height = 300, .script = Script{}}, true);
    row("only DC scans: nothing to leave out", {.script = Script{{{{0, 1, 2}, 0, 0, 0, 1}, {{0, 1, 2}, 0, 0, 1, 0}}}}, false);
    row("baseline", {}, false);
    QTest::newRow("20 scans, its first repeated") << QByteArray::fromStdString(withFirstScanRepeated(encode({.script = Script{}}), 10))
                                                  << true;
    QTest::newRow("fill bytes before each marker")
        << QByteArray::fromStdString(beforeScan(beforeScan(encode({.script = Script{}}), 3, "\xFF\xFF"), 1, "\xFF")) << true;
    QTest::newRow("a stray restart marker after a scan's data")
        << QByteArray::fromStdString(afterScanData(encode({.lumaH = 1, .lumaV = 1, .script = Script{}}), 2, "\xFF\xD0")) << true;
    // Damage in data that the picture does not show passes it over neither way.
    QTest::newRow("the luma's AC data cut short") << QByteArray::fromStdString(withScanDataCut(encode({.script = Script{}}), 2)) << true;
    QTest::newRow("tables and a comment between scans")
        << QByteArray::fromStdString(beforeScan(encode({.script = Script{}}), 2, segment(0xFE, "a comment") + segment(0xDD, std::string("\0\0", 2))))
        << true;
}

void JpegDcScansTest::decodesAsTheWholeFileDoes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, leavesOut);

    const Decoded whole = decode(bytes.toStdString(), JpegDecoder::Scans::All);
    const Decoded fast = decode(bytes.toStdString(), JpegDecoder::Scans::WhatTheScaleShows);

    QVERIFY(!whole.image.isNull());
    QCOMPARE(fast.leftOut, leavesOut);
    QCOMPARE(fast.image.format(), whole.image.format());
    QCOMPARE(fast.image.size(), whole.image.size());
    QVERIFY(fast.image == whole.image);
    // The decode still holds the whole picture's coefficients, and the budget counts them.
    QCOMPARE(fast.memory, whole.memory);
    if (leavesOut) {
        // The ranges read stay inside the file, in order, and end with its end marker.
        const std::string jpeg = bytes.toStdString();
        const int frameComponents = jpeg[findMarker(jpeg, 0xC2) + 9];
        std::vector<int> ids(static_cast<std::size_t>(frameComponents));
        std::iota(ids.begin(), ids.end(), 1);
        const std::optional<JpegDcPlan> plan = jpegDcPlan(jpeg, JpegDecoder::MaxScans, {1}, ids);
        QVERIFY(plan.has_value());
        std::size_t from = plan->firstScanData;
        std::size_t kept = 0;
        for (const JpegByteRange& range : plan->ranges) {
            QVERIFY(range.begin >= from && range.end > range.begin);
            kept += range.end - range.begin;
            from = range.end;
        }
        QCOMPARE(from, static_cast<std::size_t>(bytes.size()));
        QVERIFY(kept < static_cast<std::size_t>(bytes.size()) - plan->firstScanData);
    }
}

void JpegDcScansTest::readsTheWholeFileWhenTheScaleShowsMore()
{
    const std::string jpeg = encode({.width = 400, .height = 300, .script = Script{}});
    // 2/8 and more: no component's block is a single pixel.
    const Decoded quarter = decode(jpeg, JpegDecoder::Scans::WhatTheScaleShows, 100);
    QVERIFY(quarter.image.width() >= 100);
    QVERIFY(!quarter.leftOut);
}

void JpegDcScansTest::aCutFileGetsNoPlanAndDecodesAsBefore()
{
    const std::string jpeg = encode({.width = 64, .height = 48, .script = Script{}});
    QVERIFY(jpegDcPlan(jpeg, JpegDecoder::MaxScans, allComponents(), allComponents()).has_value());
    for (std::size_t length = 0; length + 1 < jpeg.size(); length += 7) {
        const std::string cut = jpeg.substr(0, length);
        QVERIFY2(!jpegDcPlan(cut, JpegDecoder::MaxScans, allComponents(), allComponents()), qPrintable(QString::number(length)));
        const Decoded whole = decode(cut, JpegDecoder::Scans::All);
        const Decoded fast = decode(cut, JpegDecoder::Scans::WhatTheScaleShows);
        QVERIFY(!fast.leftOut);
        QVERIFY(fast.image == whole.image);
    }
}

void JpegDcScansTest::unsoundLayoutsGetNoPlan_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const std::string jpeg = encode({.lumaH = 1, .lumaV = 1, .script = Script{}});
    const std::size_t secondScan = findMarker(jpeg, 0xDA, findMarker(jpeg, 0xDA) + 2);
    const auto row = [](const char* name, const std::string& bytes) { QTest::newRow(name) << QByteArray::fromStdString(bytes); };
    row("a byte between two scans", beforeScan(jpeg, 2, "\x01"));
    row("a reserved marker between two scans", beforeScan(jpeg, 2, segment(0x02, "ab")));
    row("a second frame header", beforeScan(jpeg, 2, segment(0xC2, std::string(15, '\x01'))));
    row("a second start of image", beforeScan(jpeg, 2, "\xFF\xD8"));
    row("a comment running past the end", jpeg.substr(0, secondScan) + "\xFF\xFE\xFF\xF0" + jpeg.substr(secondScan, 100));
    row("a scan header of no components", jpeg.substr(0, secondScan) + segment(0xDA, std::string("\0\0\0\0", 4)) + "\xFF\xD9");
    row("a scan header longer than its components", jpeg.substr(0, secondScan) + segment(0xDA, std::string("\x01\x01\x00\x01\x05\x00\x00", 7)) +
                                                        "\xFF\xD9");
    row("a scan header cut short by the end", jpeg.substr(0, secondScan) + "\xFF\xDA\x00");
    row("no end marker", jpeg.substr(0, jpeg.size() - 2));
    row("no start of image", jpeg.substr(2));
    row("a segment length below two", beforeScan(jpeg, 2, std::string("\xFF\xFE\x00\x01", 4)));
}

void JpegDcScansTest::unsoundLayoutsGetNoPlan()
{
    QFETCH(QByteArray, bytes);
    const std::string jpeg = bytes.toStdString();

    QVERIFY(!jpegDcPlan(jpeg, JpegDecoder::MaxScans, allComponents(), allComponents()));
    const Decoded whole = decode(jpeg, JpegDecoder::Scans::All);
    const Decoded fast = decode(jpeg, JpegDecoder::Scans::WhatTheScaleShows);
    QVERIFY(!fast.leftOut);
    QVERIFY(fast.image == whole.image);
}

void JpegDcScansTest::theScanLimitCountsTheFilesOwnScans()
{
    // libjpeg's script writes ten scans; its second is the luma's first AC band, whose data the
    // decode leaves out. Copies of it (with the tables before it) still count as scans.
    const std::string jpeg = encode({.script = Script{}});
    const std::string twenty = withScanRepeated(jpeg, 2, 10);
    const std::string twentyOne = withScanRepeated(jpeg, 2, 11);
    const Decoded fast = decode(twenty, JpegDecoder::Scans::WhatTheScaleShows);
    QVERIFY(fast.leftOut);
    QVERIFY(!fast.image.isNull());
    QVERIFY(fast.image == decode(twenty, JpegDecoder::Scans::All).image);
    QVERIFY(decode(twentyOne, JpegDecoder::Scans::All).image.isNull());
    QVERIFY(decode(twentyOne, JpegDecoder::Scans::WhatTheScaleShows).image.isNull());
    QVERIFY(!jpegDcPlan(twentyOne, JpegDecoder::MaxScans, allComponents(), allComponents()));
}

void JpegDcScansTest::aCancelledDecodeStops()
{
    const Decoded fast = decode(encode({.script = Script{}}), JpegDecoder::Scans::WhatTheScaleShows, 8, true);
    QVERIFY(fast.leftOut);
    QVERIFY(fast.image.isNull());
}

void JpegDcScansTest::theFirstDcScansEndWhereEveryComponentHasItsDc_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("scans");  // the scans read; 0: more of the file is needed
    const auto row = [](const char* name, const std::string& bytes, int scans) {
        QTest::newRow(name) << QByteArray::fromStdString(bytes) << scans;
    };
    const std::string ownScript = encode({.script = Script{}});
    row("libjpeg's own script: its first scan", ownScript, 1);
    row("every DC in one scan, without approximation", encode({.script = spectralOnly}), 1);
    // The luma's first DC scan leaves out two bits: its refinement to one bit, the sixth scan, is read.
    row("DC per component, the luma's refined late", encode({.script = dcPerComponent}), 6);
    row("one component", encode({.components = 1, .lumaH = 1, .lumaV = 1, .script = grayScript}), 1);
    row("cut inside the first scan", ownScript.substr(0, findMarker(ownScript, 0xDA) + 100), 0);
}

void JpegDcScansTest::theFirstDcScansEndWhereEveryComponentHasItsDc()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, scans);
    const std::string_view bytes(jpeg.constData(), static_cast<std::size_t>(jpeg.size()));
    JpegFrame frame;
    QCOMPARE(jpegFrame(bytes, frame).found, JpegWalk::Found::Place);
    QVERIFY(frame.progressive);

    const JpegWalk walk = jpegDcScansEnd(bytes, frame);

    if (scans == 0) {
        QCOMPARE(walk.found, JpegWalk::Found::NeedsMore);
        QVERIFY(walk.at > bytes.size());
        return;
    }
    QCOMPARE(walk.found, JpegWalk::Found::Place);
    // The data of the last scan read ends at the tables or the header of the next scan.
    const std::string all = jpeg.toStdString();
    std::size_t last = findMarker(all, 0xDA);
    for (int i = 1; i < scans; ++i)
        last = findMarker(all, 0xDA, last + 2);
    const std::size_t next = findMarker(all, 0xDA, last + 2);
    QVERIFY2(walk.at > last && walk.at <= next, qPrintable(QStringLiteral("%1 after %2, before %3").arg(walk.at).arg(last).arg(next)));
    const auto marker = static_cast<unsigned char>(all[walk.at + 1]);
    QVERIFY(all[walk.at] == '\xFF' && (marker == 0xC4 || marker == 0xDA));
    QCOMPARE(std::min(findMarker(all, 0xC4, last + 2), next), walk.at);
    // Those scans and an end marker decode.
    std::string dcScans(bytes.substr(0, walk.at));
    dcScans += "\xFF\xD9";
    QVERIFY(!decode(dcScans, JpegDecoder::Scans::FirstDcScans).image.isNull());
}

QTEST_MAIN(JpegDcScansTest)
#include "JpegDcScansTest.moc"
