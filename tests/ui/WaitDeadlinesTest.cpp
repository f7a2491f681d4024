// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How long the windows wait for a file system that stops answering: the help text 2 s, and as much
// again for every 32 MiB of its length; the player's folder at start-up 2 s. The windows' clock is
// moved by the test while the file system is held, so a wait far too long fails at once: the test
// never waits for the windows' deadlines, only for the windows to look at their clock.
#include "HandWaitClock.h"
#include "HeldReads.h"
#include "FileHelperProcess.h"
#include "UiSupport.h"
#include "game/HelpText.h"
#include "platform/SystemClock.h"
#include "platform/SystemRandom.h"
#include "ui/frmAiuto.h"

#include <QListView>
#include <QMessageBox>
#include <QtTest>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Whether the file helper is held on the stall's lock: it has the lock open while it waits.
bool helperHeld()
{
    const int helper = fileHelperProcess();
    if (helper <= 0)
        return false;
    std::error_code gone;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(helper) + "/fd", gone), end; !gone && it != end;
         it.increment(gone)) {
        std::error_code closed;
        const std::string target = std::filesystem::read_symlink(it->path(), closed).string();
        if (!closed && target.find("duplora-stall-") != std::string::npos && target.find("/lock-") != std::string::npos)
            return true;
    }
    return false;
}

// The calls an earlier test held have all gone on: a lock still held is not taken for this test's.
bool helperFree()
{
    return HandWaitClock::until([] { return !helperHeld(); });
}

// What the test, on a thread of its own, saw while the window waited.
struct Seen {
    bool waitedBeforeTheDeadline = false;
    bool gaveUpAtTheDeadline = false;
};

// Once the window's wait holds the helper, moves the window's clock to just before its 2 s
// deadline, then just past it, and says what the window did at each.
std::thread movedPastTwoSeconds(HandWaitClock& clock, const std::atomic<bool>& ended, Seen& seen)
{
    return std::thread([&clock, &ended, &seen] {
        const auto over = [&] { return ended.load(); };
        if (!HandWaitClock::until([&] { return helperHeld() || over(); }))
            return;
        clock.moveTo(1900ms);
        seen.waitedBeforeTheDeadline = clock.readAgain(2, over) && !ended;
        clock.moveTo(2100ms);
        // A window that has given up reads its clock no more; one that reads it five times more
        // waits for a deadline further on.
        seen.gaveUpAtTheDeadline = clock.readAgain(5, over) && ended;
        clock.moveTo(24h);  // ends a wait far too long
    });
}

}  // namespace

class WaitDeadlinesTest : public QObject {
    Q_OBJECT

private slots:
    void theHelpTextIsWaitedForTwoSeconds();
    void aLongHelpTextIsWaitedForLongerInProportion();
    void theStartIsHeldTwoSecondsByThePlayersFolder();

private:
    // Runs the help window's load step, giving any message box an answer.
    bool loadHelp(frmAiuto& help, QString& message)
    {
        QObject watch;
        whenModal(
            [&message](QWidget* modal) {
                if (auto* box = qobject_cast<QMessageBox*>(modal))
                    message = box->text();
                modal->close();
            },
            &watch);
        return help.Form_Load();
    }
};


// The help text's open is held for ever: the window waits until its clock shows 2 s, then says
// the text is missing.
void WaitDeadlinesTest::theHelpTextIsWaitedForTwoSeconds()
{
    ProgramFolder folder;
    folder.write(QStringLiteral("DuploraAiuto.txt"), "Riga\r\n");
    QVERIFY(helperFree());
    Stall stall(QFile::encodeName(folder.path(QStringLiteral("DuploraAiuto.txt"))).toStdString());
    HandWaitClock clock;
    frmAiuto help(folder.appDir() + "/", {}, clock.clock());
    std::atomic<bool> ended = false;
    Seen seen;
    std::thread test = movedPastTwoSeconds(clock, ended, seen);

    QString message;
    const bool loaded = loadHelp(help, message);
    ended = true;
    test.join();
    stall.release();

    QVERIFY(!loaded);
    QCOMPARE(message, QStringLiteral("File DuploraAiuto non trovato"));
    QVERIFY2(seen.waitedBeforeTheDeadline, "given up before 2 s");
    QVERIFY2(seen.gaveUpAtTheDeadline, "still waiting after 2 s");
}

// A text of 64 MiB gives its first block and then its reads are held: with 2 s more for its length,
// the window still waits at 3 s, and shows the text once the disc answers.
void WaitDeadlinesTest::aLongHelpTextIsWaitedForLongerInProportion()
{
    ProgramFolder folder;
    // The text's own name holds the stall's marker, so that only its reads are held, not its open.
    const QString slow = folder.path(QStringLiteral("disco-lento.txt"));
    folder.write(QStringLiteral("disco-lento.txt"), "");
    QCOMPARE(truncate(QFile::encodeName(slow).constData(), off_t{64} << 20), 0);
    QVERIFY(QFile::link(slow, folder.path(QStringLiteral("DuploraAiuto.txt"))));
    QVERIFY(helperFree());
    Stall stall(QFile::encodeName(slow).toStdString());
    HandWaitClock clock;
    frmAiuto help(folder.appDir() + "/", {}, clock.clock());
    std::atomic<bool> ended = false;
    bool waitedAtThreeSeconds = false;
    std::thread test([&] {
        const auto over = [&] { return ended.load(); };
        // Held past its first block, the read has sent the text's length; two more looks at the
        // clock and the window has taken it.
        if (!HandWaitClock::until([&] { return helperHeld() || over(); }) || !clock.readAgain(2, over))
            return;
        clock.moveTo(3000ms);
        waitedAtThreeSeconds = clock.readAgain(2, over) && !ended;
        stall.answer();
        if (!HandWaitClock::until(over))
            clock.moveTo(24h);
    });

    QString message;
    const bool loaded = loadHelp(help, message);
    ended = true;
    test.join();
    stall.release();

    QVERIFY2(waitedAtThreeSeconds, "a text of 64 MiB given up at 3 s");
    QVERIFY2(loaded, qPrintable(message));
    auto* list = help.findChild<QListView*>(QStringLiteral("Listai"));
    QCOMPARE(list->model()->rowCount(), 1);
    QCOMPARE(list->model()->index(0, 0).data().toString(),
             QString(qsizetype(HelpText::MaxLineCharacters), QChar(HelpText::ControlMark)));
}

// The player's data folder is held as it is made: the main window comes when its clock shows 2 s,
// with the game's own subjects.
void WaitDeadlinesTest::theStartIsHeldTwoSecondsByThePlayersFolder()
{
    ProgramFolder folder;
    folder.subject(QStringLiteral("Animali"), 2);
    PlayerFolder player;
    QVERIFY(helperFree());
    Stall stall(QFile::encodeName(player.dataHome()).toStdString());
    SystemRandom random;
    SystemClock pause;
    HandWaitClock clock;
    std::atomic<bool> ended = false;
    Seen seen;
    std::thread test = movedPastTwoSeconds(clock, ended, seen);

    frmMemory window(folder.appDir(), random, pause, clock.clock());
    ended = true;
    test.join();
    stall.release();

    QVERIFY2(seen.waitedBeforeTheDeadline, "the start gave the player's folder up before 2 s");
    QVERIFY2(seen.gaveUpAtTheDeadline, "the start still waited for the player's folder after 2 s");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

QTEST_MAIN(WaitDeadlinesTest)
#include "WaitDeadlinesTest.moc"
