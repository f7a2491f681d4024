// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How long the window goes without handling its events, and what memory it takes, while a subject
// of a million entries loads and while a help text at its limit opens.
#include "Responsiveness.h"

#include "JpegFixtures.h"
#include "FileHelperProcess.h"
#include "platform/FileAgent.h"
#include "platform/SystemClock.h"
#include "platform/SystemRandom.h"
#include "ui/frmAiuto.h"
#include "ui/frmMemory.h"
#include "ui/frmOpzioni.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Entries = 1'000'000;

// A subject of a million entries whose eight pictures sort first; the others are named as pictures
// too, so that the listing must keep and sort every one of them.
QString makeMillionSubject()
{
    const QString dir = QDir::tempPath() + QStringLiteral("/duplora-bench-million/Milione");
    const std::string base = QFile::encodeName(dir).toStdString() + "/";
    if (QFileInfo::exists(dir + QStringLiteral("/z-done")))
        return dir;
    QDir().mkpath(dir);
    for (int i = 0; i < 8; ++i)
        std::ofstream(base + "a-" + std::to_string(i) + ".jpg", std::ios::binary) << encodeJpeg({320, 240});
    for (int i = 8; i < Entries; ++i) {
        const int fd = open((base + "foto-" + std::to_string(i) + ".jpg").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            close(fd);
    }
    std::ofstream(base + "z-done") << "made";
    return dir;
}

// A help text of 8 MiB of nothing but line breaks: four million entries.
QString makeEmptyLinesHelp()
{
    const QString dir = QDir::tempPath() + QStringLiteral("/duplora-bench-empty-lines");
    QDir().mkpath(dir);
    QFile text(dir + QStringLiteral("/DuploraAiuto.txt"));
    if (text.open(QIODevice::WriteOnly))
        text.write(QByteArray("\r\n").repeated(4 << 20));
    return dir;
}

long statusKb(const std::string& file, const char* field)
{
    std::ifstream status(file);
    std::string line;
    const std::string key = field;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return -1;
}

// The longest time between two turns of the event loop while it runs.
class Heartbeat {
public:
    Heartbeat()
    {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, since_.restart()); });
        since_.start();
        timer_.start();
    }
    qint64 longest() { return std::max(longest_, since_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

struct Figures {
    qint64 ms = 0;
    qint64 longestGapMs = 0;
    long rssBeforeKb = 0;
    long peakKb = 0;
    long rssAfterKb = 0;
    long agentPeakKb = 0;
};

void print(const Figures& f)
{
    std::printf("%lld %lld %ld %ld %ld %ld\n", static_cast<long long>(f.ms), static_cast<long long>(f.longestGapMs),
                f.rssBeforeKb, f.peakKb, f.rssAfterKb, f.agentPeakKb);
}

void recordMemory(Figures& f)
{
    f.peakKb = statusKb("/proc/self/status", "VmHWM:");
    f.rssAfterKb = statusKb("/proc/self/status", "VmRSS:");
    f.agentPeakKb = statusKb("/proc/" + std::to_string(fileHelperProcess()) + "/status", "VmHWM:");
}

// The board window on a program folder, then the options dialog opened from it; `inside` acts in
// the dialog and says whether it went as it should. The time runs from the opening of the dialog to
// its end.
Figures measureOptions(const std::string& programDir, const std::function<bool(frmOpzioni&)>& inside)
{
    SystemRandom random;
    SystemClock clock;
    frmMemory window(programDir, random, clock);
    window.show();
    QCoreApplication::processEvents();
    Figures f;
    f.rssBeforeKb = statusKb("/proc/self/status", "VmRSS:");
    QElapsedTimer took;
    Heartbeat heartbeat;
    took.start();
    bool wentWell = false;
    {
        frmOpzioni dialog(window.values(), window);
        wentWell = inside(dialog);
    }
    f.ms = wentWell ? took.elapsed() : -1;
    f.longestGapMs = heartbeat.longest();
    recordMemory(f);
    return f;
}

// A subject of a million entries, loaded for 16 tiles.
Figures measureMillion(const QString& dir)
{
    return measureOptions(QFile::encodeName(QFileInfo(dir).absolutePath()).toStdString(), [&dir](frmOpzioni& dialog) {
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("List1"));
        const QList<QListWidgetItem*> items = list->findItems(QFileInfo(dir).fileName(), Qt::MatchExactly);
        if (items.isEmpty())
            return false;
        list->setCurrentItem(items.first());
        dialog.findChild<QRadioButton*>(QStringLiteral("NumTess1"))->setChecked(true);
        dialog.findChild<QPushButton*>(QStringLiteral("cmdEsci"))->click();
        return dialog.choice() && dialog.choice()->gameTiles == 16;
    });
}

// "Opzioni" with twenty thousand folders in the player's folder, to the dialog's list.
Figures measureFolders(const QString& dataHome)
{
    const std::string players = QFile::encodeName(dataHome).toStdString() + "/duplora/";
    QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(players)));
    for (int i = 0; i < 20'000; ++i)
        mkdir((players + "Cartella " + std::to_string(i)).c_str(), 0755);
    return measureOptions(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(), [](frmOpzioni& dialog) {
        return dialog.findChild<QListWidget*>(QStringLiteral("List1"))->count() >= 20'000;
    });
}

Figures measureHelp(const QString& dir)
{
    Figures f;
    const std::string appDir = QFile::encodeName(dir).toStdString() + "/";
    f.rssBeforeKb = statusKb("/proc/self/status", "VmRSS:");
    QElapsedTimer took;
    Heartbeat heartbeat;
    took.start();
    frmAiuto help(appDir);
    if (!help.Form_Load())
        return f;
    help.show();
    auto* list = help.findChild<QListView*>(QStringLiteral("Listai"));
    while (list->indexAt(QPoint(2, 2)).row() != 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    f.ms = took.elapsed();
    f.longestGapMs = heartbeat.longest();
    recordMemory(f);
    f.agentPeakKb = 0;
    return f;
}

Figures inChild(const QString& mode, const QString& dir)
{
    QProcess child;
    if (mode == QLatin1String("folders")) {
        // The folders are the player's: the child's data folder is the one they are made in.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir);
        child.setProcessEnvironment(environment);
    }
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--responsiveness"), mode, dir});
    child.waitForFinished(-1);
    const QStringList n = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(' ');
    if (n.size() != 6)
        return {-1, -1, -1, -1, -1, -1};
    return {n[0].toLongLong(), n[1].toLongLong(), n[2].toLong(), n[3].toLong(), n[4].toLong(), n[5].toLong()};
}

}  // namespace

int measureResponsiveness(const QString& mode, const QString& dir)
{
    if (mode == QLatin1String("million"))
        print(measureMillion(dir));
    else if (mode == QLatin1String("folders"))
        print(measureFolders(dir));
    else
        print(measureHelp(dir));
    return 0;
}

void reportResponsiveness()
{
    const Figures million = inChild(QStringLiteral("million"), makeMillionSubject());
    const Figures help = inChild(QStringLiteral("help"), makeEmptyLinesHelp());
    const QString dataHome = QDir::tempPath() + QStringLiteral("/duplora-bench-20000-folders");
    const Figures folders = inChild(QStringLiteral("folders"), dataHome);
    std::printf("\nThe window while the file system works (each in a process of its own)\n");
    std::printf("| what | took (ms) | longest without handling events (ms) | RSS before (MB) | peak RSS (MB) | RSS after (MB) | file helper's peak RSS (MB) |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    std::printf("| a subject of 1,000,000 entries, 16 tiles | %lld | %lld | %.1f | %.1f | %.1f | %.1f |\n",
                static_cast<long long>(million.ms), static_cast<long long>(million.longestGapMs), million.rssBeforeKb / 1024.0,
                million.peakKb / 1024.0, million.rssAfterKb / 1024.0, million.agentPeakKb / 1024.0);
    std::printf("| an 8 MiB help text of empty lines, to the first paint | %lld | %lld | %.1f | %.1f | %.1f | |\n",
                static_cast<long long>(help.ms), static_cast<long long>(help.longestGapMs), help.rssBeforeKb / 1024.0,
                help.peakKb / 1024.0, help.rssAfterKb / 1024.0);
    std::printf("| \"Opzioni\" with 20,000 folders in the player's folder, to the list | %lld | %lld | %.1f | %.1f | %.1f | %.1f |\n",
                static_cast<long long>(folders.ms), static_cast<long long>(folders.longestGapMs), folders.rssBeforeKb / 1024.0,
                folders.peakKb / 1024.0, folders.rssAfterKb / 1024.0, folders.agentPeakKb / 1024.0);
}
