// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's drawing goes on where no thread can be started any more: a child process keeps Qt's drawing
// threads as the game does at start-up, then takes from itself the right to start a thread (as
// `ulimit -u` does) and draws what splits across Qt's threads. Without the kept threads the first
// such fill waits for ever, and the child never ends.
#include "ui/DrawingThreads.h"

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QProgressDialog>
#include <QtTest>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

class DrawingThreadsTest : public QObject {
    Q_OBJECT

private slots:
    void drawingGoesOnWhenNoThreadCanBeStarted();
};

namespace {

const char* const ChildMode = "--draw-without-new-threads";

// What the child says when it could not make the test's conditions.
enum ChildFailure { DrawingThreadsNotStarted = 3, NoThreadLimit = 4, ThreadsStillStart = 5 };

// An unprivileged user and group: root may always start threads.
constexpr uid_t Nobody = 65534;

// The limit on processes before it was lowered, which the sanitizers' leak check at exit needs
// to start its own thread.
rlimit allowedProcesses{};

bool forbidNewThreads()
{
    if (geteuid() == 0 && (setresgid(Nobody, Nobody, Nobody) != 0 || setresuid(Nobody, Nobody, Nobody) != 0))
        return false;
    if (getrlimit(RLIMIT_NPROC, &allowedProcesses) != 0)
        return false;
    // This process counts already: no other can begin, and no thread.
    rlimit none = allowedProcesses;
    none.rlim_cur = 1;
    return setrlimit(RLIMIT_NPROC, &none) == 0;
}

bool aThreadStarts()
{
    pthread_t thread{};
    if (pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0)
        return false;
    pthread_join(thread, nullptr);
    return true;
}

// A large progress window, a gradient and anti-aliased shapes over a large picture, a smooth scale
// and a conversion of one: each splits across Qt's threads.
bool drawWhatSplits(QProgressDialog& progress, QImage& large)
{
    for (int value = 0; value <= progress.maximum(); ++value) {
        progress.setValue(value);
        progress.repaint();
        QCoreApplication::processEvents();
    }
    QPainter painter(&large);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, large.width(), large.height());
    gradient.setColorAt(0, Qt::darkGreen);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(large.rect(), gradient);
    painter.setBrush(Qt::blue);
    painter.drawEllipse(large.rect().adjusted(8, 8, -8, -8));
    for (int y = 0; y < large.height(); y += 3)
        painter.drawLine(0, y, large.width(), large.height() - y);
    painter.end();
    const QImage small = large.scaled(large.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage converted = large.convertToFormat(QImage::Format_RGB888);
    return !small.isNull() && !converted.isNull();
}

int drawWithoutNewThreads(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (!keepDrawingThreads())
        return DrawingThreadsNotStarted;
    QProgressDialog progress(QStringLiteral("Caricamento figure"), QStringLiteral("Interrompi"), 0, 16);
    progress.setMinimumDuration(0);
    progress.resize(1200, 900);
    progress.show();
    QImage large(2048, 2048, QImage::Format_ARGB32_Premultiplied);
    large.fill(Qt::white);
    if (!forbidNewThreads())
        return NoThreadLimit;
    if (aThreadStarts())
        return ThreadsStillStart;
    const bool drawn = drawWhatSplits(progress, large);
    setrlimit(RLIMIT_NPROC, &allowedProcesses);
    return drawn ? 0 : 1;
}

}  // namespace

void DrawingThreadsTest::drawingGoesOnWhenNoThreadCanBeStarted()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(ChildMode)});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    // Drawing takes well under a second; only a fill that waits for a thread never ends.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        QFAIL("the child still drew after 60 s: a fill waits for a thread that cannot start");
    }
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() != DrawingThreadsNotStarted, "Qt's drawing threads did not start");
    QVERIFY2(child.exitCode() != NoThreadLimit, "the child could not limit its threads");
    QVERIFY2(child.exitCode() != ThreadsStillStart, "a thread started under the limit: nothing was tested");
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char* argv[])
{
    if (argc == 2 && QLatin1String(argv[1]) == QLatin1String(ChildMode))
        return drawWithoutNewThreads(argc, argv);
    QApplication app(argc, argv);
    DrawingThreadsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DrawingThreadsTest.moc"
