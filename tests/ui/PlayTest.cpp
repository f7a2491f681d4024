// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The rules wired to the real window: the deal, tiles clicked, the pause, the end and the abandoning
// of a game reach the widgets a player sees.
#include "GameFakes.h"
#include "platform/SystemClock.h"
#include "ui/TileSlot.h"
#include "UiSupport.h"
#include "WindowParts.h"
#include "ui/frmMemory.h"

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtTest>

#include <chrono>
#include <map>

class PlayTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aGameWonWithoutAMismatch();
    void aMismatchStaysOnScreenDuringThePause();
    void abandoningAfterTheFirstTile();
    void fineEndsTheProgramOnlyOutsideAGame();
    void aDoubleClickOnAzzeraLeavesTheProgramRunning();
    void aKeyHeldDownOnViaDealsOnce_data();
    void aKeyHeldDownOnViaDealsOnce();
    void theMenuItemFineEndsTheProgramInEveryState_data();
    void theMenuItemFineEndsTheProgramInEveryState();
    void theCloseBoxEndsTheProgramDuringAGame();
    void theRealPauseHoldsTheThreadForOneSecond();
    void aScreenReaderCanFollowAGame();
    void aScreenReaderCanPlayTheTilesInPlay();

private:
    QString counter() { return window->findChild<QLabel*>(QStringLiteral("lblMosse"))->text(); }
    bool optionsEnabled() { return window->findChild<QAction*>(QStringLiteral("mOpzioni"))->isEnabled(); }
    void click(int i)
    {
        QTest::mouseClick(slot(*window, i), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Confirms a subject of 8 one-colour pictures for 16 tiles.
    void chooseSubject();
    // The same, then deals.
    void deal();
    std::map<int, std::vector<int>> pairs() const;

    std::unique_ptr<ProgramFolder> folder;
    ScriptedRandom random;
    FakeClock clock;
    std::unique_ptr<frmMemory> window;
};

void PlayTest::init()
{
    folder = std::make_unique<ProgramFolder>();
    random = ScriptedRandom{};
    random.script = {0.9f, 0.1f, 0.5f, 0.3f, 0.7f, 0.2f, 0.6f, 0.4f, 0.8f, 0.0f, 0.5f, 0.5f, 0.99f, 0.3f, 0.5f, 0.0f};
    clock = FakeClock{};
    window = openMainWindow(*folder, random, clock);
    QVERIFY(window);
}

void PlayTest::cleanup()
{
    window.reset();
    folder.reset();
}

void PlayTest::chooseSubject()
{
    folder->subject(QStringLiteral("Colori"), 8);
    whenModal([](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("List1"));
        list->setCurrentItem(list->findItems(QStringLiteral("Colori"), Qt::MatchExactly).value(0));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdEsci")), Qt::LeftButton);
    });
    window->findChild<QAction*>(QStringLiteral("mOpzioni"))->trigger();
    QCOMPARE(window->values().GameTiles.number(), 16.0);
}

void PlayTest::deal()
{
    chooseSubject();
    QTest::mouseClick(button(*window, "cmdNew"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(!button(*window, "cmdNew")->isEnabled());
    QCOMPARE(button(*window, "cmdExit")->text(), QStringLiteral("Azzera"));
    QVERIFY(!optionsEnabled());
}

std::map<int, std::vector<int>> PlayTest::pairs() const
{
    std::map<int, std::vector<int>> tiles;
    for (int i = 0; i < 16; ++i)
        tiles[window->values().TileFace[static_cast<std::size_t>(i)]].push_back(i);
    return tiles;
}

void PlayTest::aGameWonWithoutAMismatch()
{
    deal();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    button(*window, "cmdExit")->setFocus();
    const auto faces = pairs();
    for (const auto& [face, tiles] : faces) {
        click(tiles[0]);
        click(tiles[1]);
    }

    QCOMPARE(counter(), QStringLiteral("8"));
    QCOMPARE(button(*window, "cmdExit")->text(), QStringLiteral("Fine"));
    QVERIFY(button(*window, "cmdNew")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), button(*window, "cmdNew"));
    QVERIFY(optionsEnabled());
    for (const auto& [face, tiles] : faces) {
        for (int tile : tiles)
            QCOMPARE(slot(*window, tile)->picture().cacheKey(), holder(*window, face).cacheKey());
    }
}

void PlayTest::aMismatchStaysOnScreenDuringThePause()
{
    deal();
    const auto faces = pairs();
    const int first = faces.at(0)[0];
    const int second = faces.at(1)[0];
    QImage onScreen;
    QString counterDuringPause;
    clock.duringPause = [&] {
        // What the screen holds now: nothing is repainted during the pause but the tile turned second.
        onScreen = window->screen()->grabWindow(window->winId()).toImage();
        counterDuringPause = counter();
    };

    click(first);
    click(second);

    QCOMPARE(clock.sleptUntil.size(), std::size_t{1});
    QCOMPARE(clock.sleptUntil[0], FakeClock::Start + std::chrono::seconds(1));
    QCOMPARE(counterDuringPause, QStringLiteral("1"));
    QVERIFY(!onScreen.isNull());
    const qreal ratio = onScreen.devicePixelRatio();
    for (const auto& [tile, face] : {std::pair{first, 0}, std::pair{second, 1}}) {
        const QPoint centre = slot(*window, tile)->mapTo(window.get(), slot(*window, tile)->rect().center()) * ratio;
        QVERIFY2(near(onScreen.pixelColor(centre), ProgramFolder::colourOf(face), 2),
                 qPrintable(QStringLiteral("tile %1 shows face %2 during the pause").arg(tile).arg(face)));
    }
    const int untouched = faces.at(2)[0];
    const qint64 back = slot(*window, untouched)->picture().cacheKey();
    QCOMPARE(slot(*window, first)->picture().cacheKey(), back);
    QCOMPARE(slot(*window, second)->picture().cacheKey(), back);
    QCOMPARE(window->game().PickState, std::int16_t{1});
}

void PlayTest::abandoningAfterTheFirstTile()
{
    deal();
    const int first = pairs().at(3)[0];
    click(first);

    QTest::mouseClick(button(*window, "cmdExit"), Qt::LeftButton);

    QCOMPARE(button(*window, "cmdExit")->text(), QStringLiteral("Fine"));
    QVERIFY(button(*window, "cmdNew")->isEnabled());
    QVERIFY(optionsEnabled());
    QCOMPARE(slot(*window, first)->picture().cacheKey(), holder(*window, 3).cacheKey());
}

void PlayTest::fineEndsTheProgramOnlyOutsideAGame()
{
    QSignalSpy ends(window.get(), &frmMemory::endRequested);
    deal();
    QTest::mouseClick(button(*window, "cmdExit"), Qt::LeftButton);  // "Azzera"
    QCOMPARE(ends.count(), 0);
    // A click later than a double click's second.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QTest::mouseClick(button(*window, "cmdExit"), Qt::LeftButton);  // "Fine"
    QCOMPARE(ends.count(), 1);
}

// The first click abandons the game and makes the button "Fine"; the second, of the same double
// click, is no click on "Fine". A click a second later is.
void PlayTest::aDoubleClickOnAzzeraLeavesTheProgramRunning()
{
    QSignalSpy ends(window.get(), &frmMemory::endRequested);
    deal();
    QPushButton* exit = button(*window, "cmdExit");
    QTest::mouseClick(exit, Qt::LeftButton);
    QCOMPARE(exit->text(), QStringLiteral("Fine"));
    QTest::mouseDClick(exit, Qt::LeftButton);
    QTest::mouseRelease(exit, Qt::LeftButton);
    QTest::qWait(1000);
    QCOMPARE(ends.count(), 0);
    QVERIFY(button(*window, "cmdNew")->isEnabled());

    QTest::mouseClick(exit, Qt::LeftButton);
    QCOMPARE(ends.count(), 1);
}

void PlayTest::aKeyHeldDownOnViaDealsOnce_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

// A key held down sends presses that repeat until its release, each to the widget that has the
// focus then. "VIA" deals and is disabled, and the focus passes on to "Azzera": the repeats of the
// key that dealt must neither abandon the new game nor, after it, end the program.
void PlayTest::aKeyHeldDownOnViaDealsOnce()
{
    QFETCH(int, key);
    chooseSubject();
    QSignalSpy ends(window.get(), &frmMemory::endRequested);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    button(*window, "cmdNew")->setFocus();

    // Each event goes to the widget that has the focus when it comes, as the keyboard's do.
    const auto send = [key](QEvent::Type type, bool repeated) {
        QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"), repeated);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    };
    send(QEvent::KeyPress, false);
    for (int repeat = 0; repeat < 3; ++repeat) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);

    QVERIFY(window->game().GameRunning);
    QCOMPARE(button(*window, "cmdExit")->text(), QStringLiteral("Azzera"));
    QCOMPARE(ends.count(), 0);
}

void PlayTest::theMenuItemFineEndsTheProgramInEveryState_data()
{
    QTest::addColumn<bool>("dealt");
    QTest::addColumn<int>("tilesTurned");
    QTest::addColumn<bool>("abandoned");
    QTest::newRow("before the first deal") << false << 0 << false;
    QTest::newRow("awaiting the first tile") << true << 0 << false;
    QTest::newRow("awaiting the second tile") << true << 1 << false;
    QTest::newRow("after an abandoned game") << true << 0 << true;
}

void PlayTest::theMenuItemFineEndsTheProgramInEveryState()
{
    QFETCH(bool, dealt);
    QFETCH(int, tilesTurned);
    QFETCH(bool, abandoned);
    if (dealt)
        deal();
    for (int i = 0; i < tilesTurned; ++i)
        click(i);
    if (abandoned)
        QTest::mouseClick(button(*window, "cmdExit"), Qt::LeftButton);
    QCOMPARE(window->game().GameRunning, dealt && !abandoned);
    QSignalSpy ends(window.get(), &frmMemory::endRequested);

    window->findChild<QAction*>(QStringLiteral("mfine"))->trigger();

    QCOMPARE(ends.count(), 1);
}

void PlayTest::theCloseBoxEndsTheProgramDuringAGame()
{
    deal();
    click(0);
    QCOMPARE(button(*window, "cmdExit")->text(), QStringLiteral("Azzera"));

    // The program's own event loop runs until the application quits; the close box is pressed
    // from inside it, and a loop still running after a few seconds fails the test.
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    QTimer stillRunning;
    stillRunning.setSingleShot(true);
    connect(&stillRunning, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    stillRunning.start(5000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!window->isVisible());
}

void PlayTest::theRealPauseHoldsTheThreadForOneSecond()
{
    SystemClock realClock;
    frmMemory real(folder->appDir(), random, realClock);
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });

    const auto start = std::chrono::steady_clock::now();
    real.game().Pause(std::chrono::seconds(1));
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;

    QVERIFY(waited.count() >= 1.0);
    QVERIFY2(!handled, "no event is handled during the pause");
    QCoreApplication::processEvents();
    QVERIFY(handled);
}

void PlayTest::aScreenReaderCanFollowAGame()
{
    auto name = [](QObject* object) { return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name); };
    QCOMPARE(name(slot(*window, 0)), QStringLiteral("Tessera 1, vuota"));
    deal();
    QCOMPARE(QAccessible::queryAccessibleInterface(slot(*window, 6))->role(), QAccessible::Button);
    QVERIFY(QAccessible::queryAccessibleInterface(button(*window, "cmdNew"))->state().disabled);
    const auto faces = pairs();
    for (int i = 0; i < 16; ++i)
        QCOMPARE(name(slot(*window, i)), QStringLiteral("Tessera %1, coperta").arg(i + 1));

    const int first = faces.at(2)[0];
    const int partner = faces.at(2)[1];
    click(first);
    QCOMPARE(name(slot(*window, first)), QStringLiteral("Tessera %1, scoperta: 02").arg(first + 1));
    QCOMPARE(name(slot(*window, partner)), QStringLiteral("Tessera %1, coperta").arg(partner + 1));
    click(partner);
    QCOMPARE(name(slot(*window, first)), QStringLiteral("Tessera %1, abbinata: 02").arg(first + 1));
    QCOMPARE(name(slot(*window, partner)), QStringLiteral("Tessera %1, abbinata: 02").arg(partner + 1));
    QCOMPARE(name(window->findChild<QLabel*>(QStringLiteral("lblMosse"))), QStringLiteral("Mosse: 1"));

    click(faces.at(4)[0]);
    click(faces.at(5)[0]);  // a mismatch: both turn face down again and say nothing of their faces
    for (int tile : {faces.at(4)[0], faces.at(5)[0]})
        QCOMPARE(name(slot(*window, tile)), QStringLiteral("Tessera %1, coperta").arg(tile + 1));

    window->values().ChosenTiles = 16;
    window->values().GameTiles = 10;
    window->game().ArrangeBoard();
    QVERIFY(QAccessible::queryAccessibleInterface(slot(*window, 12))->state().invisible);
}

// The board's accessible children are the tiles in play and the other controls; a tile is pressed
// through its action and reports whether it shows its face.
void PlayTest::aScreenReaderCanPlayTheTilesInPlay()
{
    auto tilesReported = [this] {
        QAccessibleInterface* board = QAccessible::queryAccessibleInterface(slot(*window, 0)->parentWidget());
        QList<int> tiles;
        for (int i = 0; i < board->childCount(); ++i) {
            QAccessibleInterface* child = board->child(i);
            if (board->indexOfChild(child) != i)
                return QList<int>{-1};  // a child the board cannot find again
            if (auto* tile = qobject_cast<TileSlot*>(child->object()))
                tiles << tile->objectName().mid(9).toInt();
        }
        return tiles;
    };
    QCOMPARE(tilesReported(), QList<int>{});  // no tile has a picture before the first deal
    deal();
    QList<int> inPlay;
    for (int i = 0; i < 16; ++i)
        inPlay << i;
    QCOMPARE(tilesReported(), inPlay);  // slots 16 to 31 lie beyond the window's edge

    const auto faces = pairs();
    auto press = [](TileSlot* tile) {
        QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(tile)->actionInterface();
        QVERIFY(actions != nullptr);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
    };
    auto state = [](TileSlot* tile) { return QAccessible::queryAccessibleInterface(tile)->state(); };
    TileSlot* first = slot(*window, faces.at(1)[0]);
    QVERIFY(state(first).checkable);
    QVERIFY(!state(first).checked);
    press(first);
    QCOMPARE(first->picture().cacheKey(), holder(*window, 1).cacheKey());
    QVERIFY(state(first).checked);
    press(slot(*window, faces.at(1)[1]));
    QCOMPARE(counter(), QStringLiteral("1"));
    QVERIFY(state(slot(*window, faces.at(1)[1])).checked);

    press(slot(*window, faces.at(2)[0]));
    press(slot(*window, faces.at(3)[0]));  // a mismatch: both are face down again after the pause
    QVERIFY(!state(slot(*window, faces.at(2)[0])).checked);
    QVERIFY(!state(slot(*window, faces.at(3)[0])).checked);
    QCOMPARE(counter(), QStringLiteral("2"));
}

QTEST_MAIN(PlayTest)
#include "PlayTest.moc"
