// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks: loading a subject of large photos, start-up to the first paint, a whole game.
// Usage: duplora_bench [--subject DIR] [Google Benchmark flags]
#include "game/BoardWindow.h"
#include "GameFakes.h"
#include "JpegFixtures.h"
#include "Responsiveness.h"
#include "game/MemoryGame.h"
#include "game/PictureName.h"
#include "game/PauseClock.h"
#include "pictures/DecodePool.h"
#include "platform/SystemClock.h"
#include "platform/SystemRandom.h"
#include "ui/frmAiuto.h"
#include "ui/frmMemory.h"
#include "ui/frmOpzioni.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The subject folder the benchmarks load, taken from --subject or made by makePhotos. measurePeak
// and the end of main reassign it, so that the default arguments of confirmSubject and programDir
// point at another subject.
QString subjectDir;
// The subject's pictures as picturesIn lists them, at most sixteen. main stops when this is empty,
// which lets decodeOnWorkers take its first entry.
QStringList pictureFiles;
// The folder of the eight all-progressive photos. Its pictures are loaded and measured apart from
// the main subject.
QString progressiveDir;
QStringList progressiveFiles;

// 5120 x 2880 photos of gradients and noise, JPEG quality 90, made once and kept in a subject
// folder of a program directory of their own: sixteen with the first of them progressive, or
// eight all progressive.
QString makePhotos(bool allProgressive = false)
{
    // The two kinds of photos sit under different program folders, so making one kind never finds
    // or overwrites the other's files.
    const QString dir = QDir::tempPath() + (allProgressive ? QStringLiteral("/duplora-bench-5120x2880-p8/Progressive")
                                                           : QStringLiteral("/duplora-bench-5120x2880-p1/Foto"));
    QDir().mkpath(dir);
    // A fixed seed makes the grain repeat from run to run whenever the photos are made from
    // scratch.
    QRandomGenerator noise(2026);
    for (int i = 0; i < (allProgressive ? 8 : 16); ++i) {
        const QString path = dir + QStringLiteral("/foto-%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        // Files already on disk are kept, so only the first run pays for encoding, and a partly
        // made folder is completed.
        if (QFileInfo::exists(path))
            continue;
        QImage photo(5120, 2880, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                // bounded(24u) gives 0 to 23, so the grain runs from -12 to 11.
                const int grain = static_cast<int>(noise.bounded(24u)) - 12;
                // Red follows x, green follows y, and blue makes diagonal bands 40 px wide; red
                // and blue are shifted by the picture's index, and qBound clips the sums. Example:
                // x = 5119 and i = 15 give 5119 * 255 / 5120 = 254, plus 135, plus the grain,
                // which is clipped to 255.
                line[x] = qRgb(qBound(0, x * 255 / 5120 + grain + i * 9, 255), qBound(0, y * 255 / 2880 + grain, 255),
                               qBound(0, ((x + y) / 40 + i * 16) % 256 + grain, 255));
            }
        }
        QImageWriter writer(path, "jpeg");
        writer.setQuality(90);
        // Only photo 0 is progressive in the sixteen-photo subject; the eight-photo subject is
        // progressive throughout.
        writer.setProgressiveScanWrite(allProgressive || i == 0);
        writer.write(photo);
    }
    return dir;
}

// A subject of eight small pictures behind files made to take the game down: headers that claim
// huge sizes, a file of a thousand scans, a FIFO. Two of the files that claim a huge size are
// pictures cut short that fit the budget: they are shown, mostly grey, as a viewer shows them.
QString makeHostileSubject()
{
    const QString dir = QDir::tempPath() + QStringLiteral("/duplora-bench-hostile/Ostile");
    // z-7.jpg is written last, so finding it means every file of an earlier run is already there.
    if (QFileInfo::exists(dir + QStringLiteral("/z-7.jpg")))
        return dir;
    QDir().mkpath(dir);
    // A single small JPEG of 640 x 480 is the body of every file that merely claims a larger size.
    const std::string small = encodeJpeg({640, 480, true, true});
    const auto write = [&](const QString& name, const std::string& bytes) {
        std::ofstream(QFile::encodeName(dir + QLatin1Char('/') + name).toStdString(), std::ios::binary) << bytes;
    };
    write(QStringLiteral("a-16000.jpg"), claimingSize(small, 16000, 16000));
    write(QStringLiteral("b-46000.jpg"), claimingSize(small, 46000, 46000));
    // The two 8000 x 8000 files differ only in the last flag passed to encodeJpeg, and each
    // repeats its first scan a thousand times.
    write(QStringLiteral("c-8000-scans.jpg"), withFirstScanRepeated(encodeJpeg({8000, 8000, true, true}), 1000));
    write(QStringLiteral("d-8000-scans.jpg"), withFirstScanRepeated(encodeJpeg({8000, 8000, true, false}), 1000));
    write(QStringLiteral("e-12000.jpg"), claimingSize(small, 12000, 12000));
    write(QStringLiteral("f-12000.jpg"), claimingSize(small, 11000, 11000));
    // The eight real pictures are 320 x 240, and their "z-" names sort after every hostile file.
    for (int i = 0; i < 8; ++i)
        write(QStringLiteral("z-%1.jpg").arg(i), encodeJpeg({320, 240, i % 2 == 0, true}));
    // The eight z pictures plus the two cut-short ones that load give ten pictures, which
    // loadAmong checks as 20 tiles.
    return dir;
}

// A subject of 100,000 files that are no pictures, with eight pictures last in the listing.
QString makeCrowdedSubject()
{
    const QString dir = QDir::tempPath() + QStringLiteral("/duplora-bench-crowded/Affollato");
    // zz-7.jpg is written last, so its presence means an earlier run finished the folder.
    if (QFileInfo::exists(dir + QStringLiteral("/zz-7.jpg")))
        return dir;
    QDir().mkpath(dir);
    const std::string base = QFile::encodeName(dir).toStdString() + "/";
    // A hundred thousand files with picture names but text content. Their "a" names sort before
    // every "zz-" picture.
    for (int i = 0; i < 100000; ++i)
        std::ofstream(base + "a" + std::to_string(i) + ".jpg") << "no picture";
    for (int i = 0; i < 8; ++i)
        std::ofstream(base + "zz-" + std::to_string(i) + ".jpg", std::ios::binary) << encodeJpeg({320, 240});
    return dir;
}

QStringList picturesIn(const QString& dir)
{
    QStringList files;
    // The files are sorted by name and tested by isPictureName on the name alone; no content is
    // read here.
    for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name)) {
        if (isPictureName(QFile::encodeName(name).toStdString()))
            files << dir + QLatin1Char('/') + name;
    }
    // mid keeps at most the first sixteen names and returns the whole list when it is shorter.
    return files.mid(0, 16);
}

// What the player's "OK" does: the subject picked in the options dialog with 32 tiles, and its
// pictures loaded into the main window. The tiles they fill; -1 when the subject is not listed.
int confirmSubject(frmMemory& window, const QString& dir = subjectDir)
{
    frmOpzioni dialog(window.values(), window);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("List1"));
    // The list shows each subject by its folder's own name, so "/tmp/x/Foto" is sought as "Foto".
    const QList<QListWidgetItem*> items = list->findItems(QFileInfo(dir).fileName(), Qt::MatchExactly);
    if (items.isEmpty())
        return -1;
    list->setCurrentItem(items.first());
    dialog.findChild<QRadioButton*>(QStringLiteral("NumTess5"))->setChecked(true);
    // Clicking cmdEsci confirms the dialog. A missing choice afterwards gives -1, just as an
    // unlisted subject does.
    dialog.findChild<QPushButton*>(QStringLiteral("cmdEsci"))->click();
    return dialog.choice() ? dialog.choice()->gameTiles : -1;
}

std::string programDir(const QString& dir = subjectDir)
{
    // absolutePath gives the folder holding the subject, e.g. "/tmp/x" for "/tmp/x/Foto", and
    // frmMemory takes that as its program folder.
    return QFile::encodeName(QFileInfo(dir).absolutePath()).toStdString();
}

// Loading a subject whose pictures come after files that are no pictures or are made to hurt.
void loadAmong(benchmark::State& state, const QString& dir, double tiles)
{
    SystemRandom random;
    SystemClock clock;
    for (auto _ : state) {
        // Each iteration builds a new window, so no loaded pictures carry over from the iteration
        // before.
        frmMemory window(programDir(dir), random, clock);
        // tiles is 20 for the hostile subject and 16 for the crowded one. A -1 from confirmSubject
        // never matches either value.
        if (confirmSubject(window, dir) != tiles)
            state.SkipWithError("the subject did not load");
    }
}

void loadScaled(benchmark::State& state, const QString& dir, const QStringList& files)
{
    SystemRandom random;
    SystemClock clock;
    for (auto _ : state) {
        frmMemory window(programDir(dir), random, clock);
        // Every picture fills two tiles, so sixteen photos must give 32.
        if (confirmSubject(window, dir) != 2 * files.size())
            state.SkipWithError("the subject did not load");
    }
}

// The processor time of every thread of this process so far, in milliseconds.
double processCpuMs()
{
    timespec used{};
    // CLOCK_PROCESS_CPUTIME_ID counts every thread of the process, the pool's workers included.
    // Example: 1 s and 500,000,000 ns give 1500 ms.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

// The sixteen photos through the decode pool alone, on a given number of workers: a machine of two
// cores and one of sixteen load as fast, and lose no picture. The pictures a run lost are counted;
// the summary names any. The processor time of all the workers tells the work done from the share
// of a busy machine's cores that the workers got.
void decodeOnWorkers(benchmark::State& state, const QStringList& files)
{
    std::vector<std::string> names;
    for (const QString& file : files)
        names.push_back(QFile::encodeName(QFileInfo(file).fileName()).toStdString());
    // Every file is taken to be in the first file's folder, which holds for the lists picturesIn
    // makes. files must not be empty.
    const std::string folder = QFile::encodeName(QFileInfo(files.first()).absolutePath()).toStdString() + "/";
    DecodePool::Limits limits;
    // state.range(0) is the worker count registered with Arg(2) or Arg(16).
    limits.workers = static_cast<int>(state.range(0));
    double lost = 0;
    // This is read once, outside the loop. kAvgIterations then divides the total by the iteration
    // count, giving processor ms per load.
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        // The pool is built inside the loop, so its setup and teardown are timed together with the
        // decodes.
        DecodePool pool(folder, std::make_shared<const std::vector<std::string>>(names), 96, Qt::white, names.size(), limits);
        for (std::size_t i = 0; i < names.size(); ++i)
            lost += pool.take(i).isNull() ? 1 : 0;
    }
    state.counters["process_cpu_ms"] = benchmark::Counter(processCpuMs() - cpuBefore, benchmark::Counter::kAvgIterations);
    state.counters["pictures"] = static_cast<double>(names.size());
    state.counters["lost"] = lost;
}

// The reference: libjpeg-turbo's own djpeg, scaling by 1/8, on the same files one after another.
void djpegOneAfterAnother(benchmark::State& state, const QStringList& files)
{
    for (auto _ : state) {
        for (const QString& file : files) {
            QProcess djpeg;
            // djpeg writes to /dev/null, so each file costs a process start and a decode at 1/8
            // scale.
            djpeg.start(QStringLiteral("djpeg"), {QStringLiteral("-scale"), QStringLiteral("1/8"), QStringLiteral("-outfile"),
                                                  QStringLiteral("/dev/null"), file});
            // waitForFinished(-1) waits with no time limit. A process that never started returns
            // false here and marks the run as skipped.
            if (!djpeg.waitForFinished(-1) || djpeg.exitCode() != 0)
                state.SkipWithError("djpeg failed");
        }
    }
}

void loadFullThenScale(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& file : pictureFiles) {
            // Each photo is decoded at full size and then scaled smoothly to 81 x 81.
            // DoNotOptimize keeps the scaled image from being thrown away.
            const QImage full(file);
            benchmark::DoNotOptimize(full.scaled(81, 81, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    }
}

// The help window on a help text of 8 MiB in lines of two letters: two million entries.
void helpOfTwoMillionLines(benchmark::State& state)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/duplora-bench-help");
    QDir().mkpath(dir);
    {
        QFile text(dir + QStringLiteral("/DuploraAiuto.txt"));
        // "ab\r\n" is four bytes, repeated 2 << 20 = 2,097,152 times, which makes 8,388,608 bytes,
        // equal to 8 << 20. The file is written once per benchmark, outside the timed loop.
        if (!text.open(QIODevice::WriteOnly) || text.write(QByteArray("ab\r\n").repeated(2 << 20)) != (8 << 20))
            state.SkipWithError("no help text");
    }
    const std::string appDir = QFile::encodeName(dir).toStdString() + "/";
    for (auto _ : state) {
        frmAiuto help(appDir);
        if (!help.Form_Load())
            state.SkipWithError("the help text did not open");
    }
}

// Records whether the object it is installed on has received a paint event.
struct FirstPaint : QObject {
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        // Returning false lets the paint event reach the widget as usual.
        return false;
    }
};

void startupToFirstPaint(benchmark::State& state)
{
    SystemRandom random;
    SystemClock clock;
    for (auto _ : state) {
        FirstPaint watch;
        // The window is built and shown inside the timed loop, so its construction counts towards
        // the time to the first paint.
        frmMemory window(QDir::tempPath().toStdString(), random, clock);
        // The filter sits on the central widget, so a paint of the window frame alone does not end
        // the wait.
        window.centralWidget()->installEventFilter(&watch);
        window.show();
        // Each turn of the event loop runs for at most 5 ms, so the paint is noticed soon after it
        // happens.
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void dealAndWholeGame32(benchmark::State& state)
{
    SystemRandom random;
    // FakeClock keeps the game's timing from depending on the wall clock.
    FakeClock clock;
    for (auto _ : state) {
        ProgramValues values;
        RecordingWindow window;
        MemoryGame game(values, window, random, clock);
        game.Form_Load("/opt/duplora");
        // The subject and tile counts are set after Form_Load and before cmdNew_Click deals 32
        // tiles in 16 pairs.
        values.Subject = "Foto";
        values.ChosenTiles = 32;
        values.GameTiles = 32;
        values.GamePairs = 16;
        game.cmdNew_Click();
        // Tile indices are grouped by face. Clicking a face's first two tiles in turn makes every
        // move turn up a matching pair.
        std::map<int, std::vector<std::int16_t>> pairs;
        for (std::int16_t i = 0; i < 32; ++i)
            pairs[values.TileFace[static_cast<std::size_t>(i)]].push_back(i);
        for (const auto& [face, tiles] : pairs) {
            game.imgHidden_Click(tiles[0]);
            game.imgHidden_Click(tiles[1]);
        }
        // Keeps the move count, and with it the game, from being optimised away.
        benchmark::DoNotOptimize(game.Moves);
    }
}

long peakResidentKb()
{
    // Reads the Linux process status file, where VmHWM is the peak resident set in kB. The
    // function returns -1 when the line is not found.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Run in a process of its own, so that each way of loading has its own peak.
int measurePeak(const QString& mode, const QString& dir)
{
    SystemRandom random;
    SystemClock clock;
    // Setting the global makes programDir and confirmSubject default to the folder given on the
    // command line.
    subjectDir = dir;
    frmMemory window(programDir(), random, clock);
    // This is read after the window exists, so the window's own memory is counted in "before".
    const long before = peakResidentKb();
    // "scaled" and "hostile" load through the dialog. Any other mode decodes each file at full
    // size and then scales it, as loadFullThenScale does.
    if (mode == QLatin1String("scaled") || mode == QLatin1String("hostile")) {
        confirmSubject(window);
    } else {
        for (const QString& file : picturesIn(dir)) {
            const QImage full(file);
            benchmark::DoNotOptimize(full.scaled(81, 81));
        }
    }
    // Prints two kB figures on one line for peakInChild to parse.
    std::printf("%ld %ld\n", before, peakResidentKb());
    return 0;
}

std::pair<double, double> peakInChild(const QString& mode)
{
    QProcess child;
    // The child is this same program run with --peak, so each mode's peak starts from a new
    // process.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), mode, subjectDir});
    child.waitForFinished(-1);
    const QStringList numbers = QString::fromLatin1(child.readAllStandardOutput()).split(' ');
    // Output that is not two numbers, e.g. from a child that crashed, gives -1 for both.
    if (numbers.size() != 2)
        return {-1, -1};
    // Converts kB to MB, e.g. 204,800 kB becomes 200 MB.
    return {numbers[0].toDouble() / 1024.0, numbers[1].toDouble() / 1024.0};
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Only single runs and the mean aggregate are kept; every other aggregate is passed
            // over.
            if (!run.aggregate_name.empty() && run.aggregate_name != "mean")
                continue;
            // A key holding the function name alone is overwritten by each of its arguments.
            // GetAdjustedRealTime is in the registered unit, which is milliseconds for every
            // benchmark the summary reads.
            milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
            if (run.run_name.args.empty())
                continue;
            // Builds keys such as "load_subject/decode_pool_on_workers/2", which reportWorkers
            // looks up.
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            milliseconds[name] = run.GetAdjustedRealTime();
            // Each repetition counts its own; an aggregate is no repetition of its own.
            const auto lost = run.counters.find("lost");
            if (run.aggregate_name.empty() && lost != run.counters.end())
                lostPictures[name] += lost->second.value;
            const auto cpu = run.counters.find("process_cpu_ms");
            if (cpu != run.counters.end())
                processCpu[name] = cpu->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> milliseconds;
    std::map<std::string, double> lostPictures;  // by benchmark and argument, over all its repetitions
    std::map<std::string, double> processCpu;    // the same: every thread's processor ms per load
};

// The decode pool on 2 and on 16 workers: their times, their ratio, and the pictures they lost.
void reportWorkers(const SummaryReporter& reporter, qsizetype pictures)
{
    const std::string name = "load_subject/decode_pool_on_workers";
    const auto two = reporter.milliseconds.find(name + "/2");
    const auto sixteen = reporter.milliseconds.find(name + "/16");
    // Nothing is printed unless both worker counts ran, e.g. when a --benchmark_filter leaves one
    // of them out.
    if (two == reporter.milliseconds.end() || sixteen == reporter.milliseconds.end())
        return;
    const auto lost = [&](const char* workers) {
        const auto found = reporter.lostPictures.find(name + "/" + workers);
        return found == reporter.lostPictures.end() ? QStringLiteral("uncounted") : QString::number(found->second);
    };
    // The last figure is the 16-worker time over the 2-worker time, e.g. 380 ms over 400 ms gives
    // 0.95.
    std::printf("\n%lld photos through the decode pool: 2 workers %.1f ms, 16 workers %.1f ms; 16 / 2 = %.2f\n",
                static_cast<long long>(pictures), two->second, sixteen->second, sixteen->second / two->second);
    // -1.0 is printed where a worker count has no processor figure.
    std::printf("Processor time of all threads per load: %.1f ms on 2 workers, %.1f ms on 16\n",
                reporter.processCpu.count(name + "/2") ? reporter.processCpu.at(name + "/2") : -1.0,
                reporter.processCpu.count(name + "/16") ? reporter.processCpu.at(name + "/16") : -1.0);
    std::printf("Pictures lost over every run: %s on 2 workers, %s on 16\n", qPrintable(lost("2")), qPrintable(lost("16")));
}

}  // namespace

int main(int argc, char* argv[])
{
    // Defaults to the offscreen platform so the benchmark runs without a display; a value that is
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The child modes are handled before any benchmark setup, and they exit once their figures are
    // printed.
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("--peak"))
        return measurePeak(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("--responsiveness"))
        return measureResponsiveness(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        // --subject and its value are removed so that benchmark::Initialize never sees them.
        if (QLatin1String(argv[i]) == QLatin1String("--subject") && i + 1 < argc)
            subjectDir = QString::fromLocal8Bit(argv[++i]);
        else
            arguments.push_back(argv[i]);
    }
    // Without --subject, the sixteen generated photos are used.
    if (subjectDir.isEmpty())
        subjectDir = makePhotos();
    pictureFiles = picturesIn(subjectDir);
    if (pictureFiles.isEmpty()) {
        std::fprintf(stderr, "no pictures in %s\n", qPrintable(subjectDir));
        return 1;
    }

    // The progressive photos are made even when --subject is given.
    progressiveDir = makePhotos(true);
    progressiveFiles = picturesIn(progressiveDir);
    benchmark::RegisterBenchmark("load_subject/options_ok_decoded_to_slot_size", loadScaled, subjectDir, pictureFiles)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("load_subject/decode_pool_on_workers", decodeOnWorkers, pictureFiles)
        ->Arg(2)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("load_subject/djpeg_scale_1_8_one_after_another", djpegOneAfterAnother, pictureFiles)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("load_progressive/options_ok_decoded_to_slot_size", loadScaled, progressiveDir, progressiveFiles)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("load_progressive/djpeg_scale_1_8_one_after_another", djpegOneAfterAnother, progressiveFiles)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("load_subject/full_size_then_scaled", loadFullThenScale)->Unit(benchmark::kMillisecond)->UseRealTime();
    // Each folder is made once and recognised afterwards by its last file.
    const QString hostileDir = makeHostileSubject();
    const QString crowdedDir = makeCrowdedSubject();
    // 20.0 and 16.0 are the tile counts each subject must fill.
    benchmark::RegisterBenchmark("load_subject/eight_pictures_among_hostile_files", loadAmong, hostileDir, 20.0)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("load_subject/16_tiles_after_100000_other_files", loadAmong, crowdedDir, 16.0)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("help_window/8_MiB_of_short_lines", helpOfTwoMillionLines)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("startup_to_first_paint", startupToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
    // This benchmark runs no event loop and is timed in processor time, in microseconds.
    benchmark::RegisterBenchmark("deal_and_whole_game_32_tiles", dealAndWholeGame32)->Unit(benchmark::kMicrosecond);

    int count = static_cast<int>(arguments.size());
    // Initialize removes the flags it recognises from count and arguments.
    benchmark::Initialize(&count, arguments.data());
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // The peaks are measured after every benchmark has run, each in a new child process.
    const auto scaled = peakInChild(QStringLiteral("scaled"));
    const auto full = peakInChild(QStringLiteral("full"));
    const QString photos = subjectDir;
    // peakInChild passes the global to the child as its folder, so the global is switched for each
    // case and restored before printing.
    subjectDir = hostileDir;
    const auto hostile = peakInChild(QStringLiteral("hostile"));
    subjectDir = progressiveDir;
    const auto progressivePeak = peakInChild(QStringLiteral("scaled"));
    subjectDir = photos;
    // operator[] yields 0 for a benchmark that was filtered out, and the checks below test for a
    // positive value before dividing.
    const double scaledMs = reporter.milliseconds["load_subject/options_ok_decoded_to_slot_size"];
    const double fullMs = reporter.milliseconds["load_subject/full_size_then_scaled"];
    std::printf("\nLoading %lld pictures from %s\n", static_cast<long long>(pictureFiles.size()), qPrintable(subjectDir));
    std::printf("| way | wall time (ms) | per picture (ms) | peak RSS while loading (MB) | RSS before (MB) |\n");
    std::printf("|---|---|---|---|---|\n");
    // The per-picture figure divides by the picture count, e.g. 480 ms over 16 pictures is 30 ms.
    std::printf("| decoded to slot size | %.1f | %.1f | %.1f | %.1f |\n", scaledMs, scaledMs / pictureFiles.size(), scaled.second, scaled.first);
    std::printf("| full size, then scaled | %.1f | %.1f | %.1f | %.1f |\n", fullMs, fullMs / pictureFiles.size(), full.second, full.first);
    if (scaledMs > 0 && scaled.second > 0)
        std::printf("| ratio full / slot size | %.1fx | | %.1fx | |\n", fullMs / scaledMs, full.second / scaled.second);
    const double djpegMs = reporter.milliseconds["load_subject/djpeg_scale_1_8_one_after_another"];
    if (djpegMs > 0)
        std::printf("\nSubject load / djpeg -scale 1/8 one after another: %.2f (%.1f ms / %.1f ms)\n", scaledMs / djpegMs,
                    scaledMs, djpegMs);
    const double progressiveMs = reporter.milliseconds["load_progressive/options_ok_decoded_to_slot_size"];
    const double progressiveDjpegMs = reporter.milliseconds["load_progressive/djpeg_scale_1_8_one_after_another"];
    if (progressiveDjpegMs > 0)
        std::printf("Eight progressive photos / djpeg -scale 1/8 one after another: %.2f (%.1f ms / %.1f ms); peak RSS "
                    "%.1f MB over %.1f MB before\n",
                    progressiveMs / progressiveDjpegMs, progressiveMs, progressiveDjpegMs, progressivePeak.second,
                    progressivePeak.first);
    std::printf("Among hostile files: %.1f ms; peak RSS %.1f MB over %.1f MB before (+%.1f MB)\n",
                reporter.milliseconds["load_subject/eight_pictures_among_hostile_files"], hostile.second, hostile.first,
                hostile.second - hostile.first);
    std::printf("After 100,000 files that are no pictures: %.1f ms\n",
                reporter.milliseconds["load_subject/16_tiles_after_100000_other_files"]);
    reportWorkers(reporter, pictureFiles.size());
    // Prints the responsiveness table, whose cases run in child processes of their own.
    reportResponsiveness();
    return 0;
}
