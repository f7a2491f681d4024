// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A file system that stops answering never holds the player: the windows handle their events while
// they wait, the subject list comes without the folders that do not answer, and a load that hangs
// can be stopped with the pictures it has.
#include "platform/SystemClock.h"
#include "platform/SystemRandom.h"
#include "pictures/DecodeBudget.h"
#include "pictures/DecodePool.h"
#include "pictures/FacePicture.h"
#include "ui/frmOpzioni.h"
#include "HandClock.h"
#include "HeldReads.h"
#include "UiSupport.h"
#include "WindowParts.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include <sys/stat.h>

// What the player does to stop a load, given the options dialog and the stop window over it.
using StopTheLoad = std::function<void(QWidget* dialog, QProgressDialog* stop)>;
Q_DECLARE_METATYPE(StopTheLoad)

namespace {

// Counts the turns of the event loop on the window's thread, and the longest time between two.
class Heartbeat {
public:
    Heartbeat()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (beats_ > 0)
                longestGap_ = std::max(longestGap_, since_.restart());
            else
                since_.start();
            ++beats_;
        });
        timer_.start();
    }
    int beats() const { return beats_; }
    qint64 longestGap() const { return longestGap_; }

private:
    QTimer timer_;
    QElapsedTimer since_;
    int beats_ = 0;
    qint64 longestGap_ = 0;
};

// Makes a single-shot timer let the stall's held calls go on when it fires: a precise one, since a
// coarse timer may fire up to 5 % early.
void answerWhenItFires(QTimer& timer, Stall& stall)
{
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&stall] { stall.answer(); });
}

}  // namespace

class StallTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theListComesWithoutTheFoldersThatDoNotAnswer();
    void aFolderIsListedIfItAnswersWithinTheScansTime_data();
    void aFolderIsListedIfItAnswersWithinTheScansTime();
    void aLoadThatHangsIsStoppedWithThePicturesSoFar_data();
    void aLoadThatHangsIsStoppedWithThePicturesSoFar();
    void aQuickLoadShowsNoStopWindow();
    void theStopWindowShowsOneSecondAfterOk_data();
    void theStopWindowShowsOneSecondAfterOk();
    void afterInterrompiThePicturesDecodedBeyondTheAwaitedOneAreUsed();
    void aHelpTextThatDoesNotComeIsReportedMissing();
    void aPictureIsLateTenSecondsAfterItsReadBegan();
    void aFifoInPlaceOfAPictureIsAnsweredWithoutWaiting();
    void theBoardsCloseBoxEndsAWaitAtOnce_data();
    void theBoardsCloseBoxEndsAWaitAtOnce();

private:
    void confirm(const QString& subject, const std::function<void(QWidget*)>& whileLoading);

    std::unique_ptr<PlayerFolder> player;
    std::unique_ptr<ProgramFolder> folder;
    SystemRandom random;
    SystemClock clock;
    std::unique_ptr<frmMemory> window;
};

void StallTest::initTestCase()
{
    // What became of each file: a failure here shows in the output of the test that failed.
    QLoggingCategory::setFilterRules(QStringLiteral("duplora.*.debug=true"));
}

void StallTest::init()
{
    player = std::make_unique<PlayerFolder>();
    folder = std::make_unique<ProgramFolder>();
    folder->write(QStringLiteral("duplora"), "program");
    window = openMainWindow(*folder, random, clock);
    QVERIFY(window);
}

void StallTest::cleanup()
{
    window.reset();
    folder.reset();
    player.reset();
}

// Picks the subject, 16 tiles, and presses "OK"; the action runs while the pictures load.
void StallTest::confirm(const QString& subject, const std::function<void(QWidget*)>& whileLoading)
{
    bool ran = false;
    whenModal([&](QWidget* dialog) {
        ran = true;
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("List1"));
        const QList<QListWidgetItem*> items = list->findItems(subject, Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        list->setCurrentItem(items.first());
        dialog->findChild<QRadioButton*>(QStringLiteral("NumTess1"))->click();
        whileLoading(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdEsci")), Qt::LeftButton);
        if (dialog->isVisible())
            dialog->close();
    });
    window->mOpzioni_Click();
    QVERIFY(ran);
}

void StallTest::theListComesWithoutTheFoldersThatDoNotAnswer()
{
    folder->mkdir(QStringLiteral("Forme"));
    folder->mkdir(QStringLiteral("Stallo"));  // its attributes never come
    player->mkdir(QStringLiteral("Nonni"));
    // A folder of the player's is known for one by its listing alone; a link must be followed.
    QDir().mkpath(player->dataHome() + QStringLiteral("/altrove"));
    QVERIFY(QFile::link(player->dataHome() + QStringLiteral("/altrove"), player->path(QStringLiteral("Rete-stallo"))));
    const Stall stall("tallo");

    Heartbeat heartbeat;
    QElapsedTimer opening;
    opening.start();
    const std::unique_ptr<frmOpzioni> dialog(new frmOpzioni(window->values(), *window));
    const qint64 took = opening.elapsed();

    QStringList names;
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("List1"));
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    QCOMPARE(names, (QStringList{"Forme", "Nonni"}));
    QVERIFY2(took < 5000, qPrintable(QString::number(took)));
    QVERIFY(heartbeat.beats() >= 10);
    QVERIFY2(heartbeat.longestGap() < 1000, qPrintable(QString::number(heartbeat.longestGap())));
}

void StallTest::aFolderIsListedIfItAnswersWithinTheScansTime_data()
{
    // The scan waits 1.8 s for the folders' attributes.
    QTest::addColumn<int>("answersAfter");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("answers after a second") << 1000 << QStringList{"Forme", "Stallo"};
    QTest::newRow("answers after two and a half seconds") << 2500 << QStringList{"Forme"};
}

void StallTest::aFolderIsListedIfItAnswersWithinTheScansTime()
{
    QFETCH(int, answersAfter);
    QFETCH(QStringList, listed);
    folder->mkdir(QStringLiteral("Forme"));
    folder->mkdir(QStringLiteral("Stallo"));
    Stall stall("tallo");
    QTimer answer;
    answerWhenItFires(answer, stall);
    QElapsedTimer opening;
    opening.start();
    answer.start(answersAfter);

    const std::unique_ptr<frmOpzioni> dialog(new frmOpzioni(window->values(), *window));

    QStringList names;
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("List1"));
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    QCOMPARE(names, listed);
    if (listed.contains(QStringLiteral("Stallo")))
        QVERIFY2(opening.elapsed() >= answersAfter, "the folder answered sooner than meant");
}

void StallTest::aLoadThatHangsIsStoppedWithThePicturesSoFar_data()
{
    const StopTheLoad interrompi = [](QWidget*, QProgressDialog* stop) {
        QTest::mouseClick(stop->findChild<QPushButton*>(), Qt::LeftButton);
    };
    QTest::addColumn<StopTheLoad>("how");
    QTest::addColumn<bool>("listingHangs");
    QTest::addColumn<int>("gameTiles");
    QTest::newRow("Interrompi") << interrompi << false << 8;
    QTest::newRow("the stop window's close box") << StopTheLoad([](QWidget*, QProgressDialog* stop) { stop->close(); })
                                                 << false << 8;
    QTest::newRow("Escape in the stop window")
        << StopTheLoad([](QWidget*, QProgressDialog* stop) { QTest::keyClick(stop, Qt::Key_Escape); }) << false << 8;
    QTest::newRow("the options dialog's close box") << StopTheLoad([](QWidget* dialog, QProgressDialog*) { dialog->close(); })
                                                    << false << 8;
    QTest::newRow("Interrompi while the folder's listing hangs") << interrompi << true << 0;
}

void StallTest::aLoadThatHangsIsStoppedWithThePicturesSoFar()
{
    QFETCH(StopTheLoad, how);
    QFETCH(bool, listingHangs);
    QFETCH(int, gameTiles);
    // Pictures 0 to 3 read at once, the reads of 4 to 11 never end and hold every worker, 12 to 15
    // would read at once: waited for until the pictures that hang are late, the load would use them.
    folder->mkdir(QStringLiteral("Lenta"));
    for (int i = 0; i < 16; ++i) {
        const bool hangs = i >= 4 && i < 12;
        const QString name = QStringLiteral("Lenta/%1%2.bmp").arg(i, 2, 10, QLatin1Char('0')).arg(hangs ? "-ferma" : "");
        folder->picture(name, SubjectsFolder::colourOf(i));
    }
    const Stall stall(listingHangs ? "/Lenta/" : "-ferma");

    Heartbeat heartbeat;
    QString stopWindowTitle;
    QString buttonText;
    int wantedShown = 0;
    confirm(QStringLiteral("Lenta"), [&](QWidget* dialog) {
        whenStopWindowShows(dialog, [&, dialog](QProgressDialog* stop) {
            stopWindowTitle = stop->windowTitle();
            if (auto* button = stop->findChild<QPushButton*>())
                buttonText = button->text();
            wantedShown = stop->maximum();
            how(dialog, stop);
        });
    });

    QCOMPARE(stopWindowTitle, QStringLiteral("Caricamento figure"));
    QCOMPARE(buttonText, QStringLiteral("Interrompi"));
    QCOMPARE(wantedShown, 8);
    QCOMPARE(window->values().GameTiles.number(), double(gameTiles));
    QCOMPARE(window->values().GamePairs.number(), gameTiles / 2.0);
    QCOMPARE(window->windowTitle(), QStringLiteral("    Twinzo by T.Vurrado  -  Ora usa Lenta"));
    for (int k = 0; k < gameTiles / 2; ++k)
        QVERIFY2(near(centreColour(holder(*window, k)), SubjectsFolder::colourOf(k), 2), qPrintable(QString::number(k)));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY2(heartbeat.longestGap() < 1000, qPrintable(QString::number(heartbeat.longestGap())));
}

void StallTest::aQuickLoadShowsNoStopWindow()
{
    folder->subject(QStringLiteral("Forme"), 8);
    bool shown = false;
    confirm(QStringLiteral("Forme"), [&](QWidget* dialog) {
        whenStopWindowShows(dialog, [&](QProgressDialog*) { shown = true; });
    });
    QCOMPARE(window->values().GameTiles.number(), 16.0);
    QVERIFY(!shown);
}

void StallTest::theStopWindowShowsOneSecondAfterOk_data()
{
    QTest::addColumn<int>("loadEndsAfter");
    QTest::addColumn<bool>("shown");
    QTest::newRow("a load of half a second") << 500 << false;
    QTest::newRow("a load of three seconds") << 3000 << true;
}

void StallTest::theStopWindowShowsOneSecondAfterOk()
{
    // Eight pictures; the read of picture 3 answers when the load is to end.
    QFETCH(int, loadEndsAfter);
    QFETCH(bool, shown);
    folder->subjectHolding(QStringLiteral("Lenta"), 8, 3);
    Stall stall("-ferma");
    QTimer answer;
    answerWhenItFires(answer, stall);
    QElapsedTimer sinceOk;
    qint64 shownAfter = -1;

    confirm(QStringLiteral("Lenta"), [&](QWidget* dialog) {
        whenStopWindowShows(dialog, [&](QProgressDialog*) { shownAfter = sinceOk.elapsed(); });
        sinceOk.start();
        answer.start(loadEndsAfter);
    });

    QCOMPARE(window->values().GameTiles.number(), 16.0);
    QCOMPARE(shownAfter >= 0, shown);
    if (shown)
        QVERIFY2(shownAfter >= 1000 && shownAfter < loadEndsAfter, qPrintable(QString::number(shownAfter)));
}

void StallTest::afterInterrompiThePicturesDecodedBeyondTheAwaitedOneAreUsed()
{
    // Eight pictures; the read of picture 4 never answers, the others read at once. Once the stop
    // window is up, "Interrompi" plays with the seven that decoded, in their order.
    folder->subjectHolding(QStringLiteral("Lenta"), 8, 4);
    const Stall stall("-ferma");

    confirm(QStringLiteral("Lenta"), [&](QWidget* dialog) {
        whenStopWindowShows(dialog, [](QProgressDialog* stop) {
            QTest::mouseClick(stop->findChild<QPushButton*>(), Qt::LeftButton);
        });
    });

    QCOMPARE(window->values().GameTiles.number(), 14.0);
    const int shownPictures[] = {0, 1, 2, 3, 5, 6, 7};
    for (int k = 0; k < 7; ++k)
        QVERIFY2(near(centreColour(holder(*window, k)), SubjectsFolder::colourOf(shownPictures[k]), 2),
                 qPrintable(QString::number(k)));
}

void StallTest::aHelpTextThatDoesNotComeIsReportedMissing()
{
    folder->write(QStringLiteral("DuploraAiuto.txt"), "Riga\r\n");
    const Stall stall("DuploraAiuto");
    Heartbeat heartbeat;
    QString message;
    whenModal([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            message = box->text();
            box->button(QMessageBox::Ok)->click();
        } else {
            modal->close();
        }
    });
    window->mAiuto_Click();
    QCOMPARE(message, QStringLiteral("File DuploraAiuto non trovato"));
    QVERIFY(heartbeat.beats() >= 10);
}

void StallTest::aPictureIsLateTenSecondsAfterItsReadBegan()
{
    // Two workers: picture 1's read begins with picture 0's and never ends, while picture 0 takes six
    // seconds of the pool's clock. Counted from the loop's turn, picture 1 would be in time until 16 s.
    const auto clock = std::make_shared<HandClock>();
    std::promise<void> zeroEnds;
    const std::shared_future<void> zeroEnded = zeroEnds.get_future().share();
    DecodePool pool(
        3, 3,
        [zeroEnded](std::size_t i, std::stop_token givenUp) {
            if (i == 0)
                zeroEnded.wait();
            if (i == 1) {
                std::mutex mutex;
                std::condition_variable_any never;
                std::unique_lock lock(mutex);
                never.wait(lock, givenUp, [] { return false; });
                return QImage();
            }
            return QImage(1, 1, QImage::Format_RGB32);
        },
        measuredOn(clock, 2));
    bool zeroReleased = false;
    const auto turn = [&](std::size_t i) {
        clock->moveOn(std::chrono::milliseconds(500));
        if (!zeroReleased && clock->sinceReadBegan(0) >= std::chrono::seconds(6)) {
            zeroReleased = true;
            zeroEnds.set_value();
        }
        return clock->sinceReadBegan(i) > std::chrono::seconds(11);  // given up: well past the limit
    };

    QVERIFY(!pool.take(0, [&] { return turn(0); }).value_or(QImage()).isNull());
    const std::optional<QImage> one = pool.take(1, [&] { return turn(1); });
    QVERIFY2(one.has_value(), "picture 1 was still awaited 11 s after its read began");
    QVERIFY(one->isNull());
    QVERIFY2(clock->sinceReadBegan(1) >= std::chrono::seconds(9), qPrintable(QString::number(clock->sinceReadBegan(1).count())));
    QVERIFY(!pool.take(2).isNull());
}

void StallTest::aFifoInPlaceOfAPictureIsAnsweredWithoutWaiting()
{
    // A picture swapped for a FIFO after the folder was listed: opening it must not wait for a
    // writer. The time limit is out of reach, so only an answer from the read itself ends the wait.
    QTemporaryDir dir;
    const std::string base = QFile::encodeName(dir.path()).toStdString() + "/";
    QCOMPARE(mkfifo((base + "b.jpg").c_str(), 0600), 0);
    DecodePool pool(
        1, 1,
        [&](std::size_t, std::stop_token stop) {
            DecodeBudget budget(DecodePool::BudgetBytes);
            return decodeFacePicture(base + "b.jpg", 81, Qt::white, budget, std::move(stop));
        },
        {std::chrono::hours(1), 1});
    QElapsedTimer waiting;
    waiting.start();
    const std::optional<QImage> picture = pool.take(0, [&] { return waiting.hasExpired(5000); });
    QVERIFY(picture.has_value());
    QVERIFY(picture->isNull());
}

void StallTest::theBoardsCloseBoxEndsAWaitAtOnce_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("help");
    QTest::newRow("the subject scan") << QStringLiteral("tallo") << false;
    QTest::newRow("the help text") << QStringLiteral("DuploraAiuto") << true;
}

void StallTest::theBoardsCloseBoxEndsAWaitAtOnce()
{
    // The program's event loop runs as in the game: the board's close box ends it, and what waits
    // for the file system on the board's behalf must not hold it until its own deadline.
    QFETCH(QString, marker);
    QFETCH(bool, help);
    folder->mkdir(QStringLiteral("Stallo"));
    folder->write(QStringLiteral("DuploraAiuto.txt"), "Riga\r\n");
    const Stall stall(marker.toStdString());
    QElapsedTimer sinceClose;
    QTimer::singleShot(0, window.get(), [&] { help ? window->mAiuto_Click() : window->mOpzioni_Click(); });
    // The close box is pressed once the file system holds the game's call, early in a wait of about
    // two seconds: a wait that went on to its deadline would take more than a second after it.
    QTimer held;
    held.setInterval(10);
    QObject::connect(&held, &QTimer::timeout, window.get(), [&] {
        if (!stall.holds())
            return;
        held.stop();
        sinceClose.start();
        window->close();
    });
    held.start();
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, &QCoreApplication::quit);
    watchdog.start(10'000);
    QApplication::exec();
    QVERIFY(sinceClose.isValid());
    QVERIFY2(sinceClose.elapsed() < 1000, qPrintable(QString::number(sinceClose.elapsed())));
}

QTEST_MAIN(StallTest)
#include "StallTest.moc"
