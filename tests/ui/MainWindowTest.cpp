// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as it opens, and the board laid out in the real window.
#include "ui/Artwork.h"
#include "platform/SystemClock.h"
#include "platform/SystemRandom.h"
#include "ui/TileSlot.h"
#include "ui/Twips.h"
#include "UiSupport.h"
#include "WindowParts.h"
#include "ui/frmMemory.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Each test gets a main window made afresh in init and destroyed in cleanup, so a layout set by
// ArrangeBoard or a picture given in one test cannot carry into the next; the folder, random
// source and clock outlive every window and are handed to each.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsAsDesigned();
    void boardAreaShowsOnlyTheBackgroundBeforeTheFirstDeal();
    void slotsLieByTheSlotRule_data();
    void slotsLieByTheSlotRule();
    void thirtyTwoTilesAllLieInsideTheWindowFaceDown();
    void twelveTilesKeepTheMinimumWidthAndHideTheEmptySlots();
    void aPictureIsStretchedToFillItsSlot_data();
    void aPictureIsStretchedToFillItsSlot();
    void aDoubleClickIsOneClick();
    void aTileActsOnAPressAndAReleaseOnIt_data();
    void aTileActsOnAPressAndAReleaseOnIt();
    void noPartOfASlotOutsideTheGameIsSeenOrClicked_data();
    void noPartOfASlotOutsideTheGameIsSeenOrClicked();
    void theCounterStandsLevelWithMosse();
    void aFocusedButtonTakesSpaceAndReturn_data();
    void aFocusedButtonTakesSpaceAndReturn();

private:
    // Finds a menu action by its object name; the result is null when the window has no child of
    // that name.
    QAction* action(const char* name) { return window->findChild<QAction*>(QLatin1String(name)); }

    ProgramFolder folder;
    SystemRandom random;
    SystemClock clock;
    std::unique_ptr<frmMemory> window;
};

void MainWindowTest::init()
{
    // Every test dereferences window, so an opening that returns null stops the test here.
    window = openMainWindow(folder, random, clock);
    QVERIFY(window);
}

void MainWindowTest::cleanup()
{
    // The window goes before the next init opens another on the same folder.
    window.reset();
}

void MainWindowTest::startsAsDesigned()
{
    QCOMPARE(window->windowTitle(), QStringLiteral("    Duplora by T.Vurrado"));

    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("Mosse"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblMosse"))->text(), QStringLiteral("0"));
    QCOMPARE(button(*window, "cmdNew")->text(), QStringLiteral("VIA"));
    QCOMPARE(button(*window, "cmdExit")->text(), QStringLiteral("Fine"));
    QVERIFY(button(*window, "cmdNew")->isEnabled());
    QVERIFY(button(*window, "cmdExit")->isEnabled());
    // Focus starts on "VIA", and Tab moves from it straight to "Fine", not to a tile slot or the
    // counter.
    QCOMPARE(window->focusWidget(), button(*window, "cmdNew"));
    QCOMPARE(button(*window, "cmdNew")->nextInFocusChain(), button(*window, "cmdExit"));

    const QList<QAction*> menus = window->menuBar()->actions();
    // Three entries in the bar: "File" opens a menu of one item, while "Opzioni" and "Aiuto" act
    // at once, with no menu of their own.
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus[0]->text(), QStringLiteral("File"));
    QVERIFY(menus[0]->menu() != nullptr);
    QCOMPARE(menus[0]->menu()->actions().size(), 1);
    QCOMPARE(menus[0]->menu()->actions()[0]->text(), QStringLiteral("Fine"));
    QCOMPARE(menus[1]->text(), QStringLiteral("Opzioni"));
    QVERIFY(menus[1]->menu() == nullptr);
    QCOMPARE(menus[2]->text(), QStringLiteral("Aiuto"));
    QVERIFY(menus[2]->menu() == nullptr);
    for (QAction* menu : menus)
        QVERIFY(menu->isEnabled());

    // Fixed size and no minimize or maximize button.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    // Equal minimum and maximum sizes fix the size; the flags leave only the close box.
    QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);

    // Outer sizes in twips: 5460 wide; 7300 high, with both buttons inside the client area and the
    // strip of the hidden holders cut off.
    QCOMPARE(window->windowWidth(), 5460.0f);
    // 7300 twips is no whole number of 15-twip pixels: with the fixed 90 + 285 added, a height of
    // 462 pixels gives 462 × 15 + 375 = 7305, the nearest the sum can come.
    QCOMPARE(window->height() * 15 + 45 * 2 + 285, 7305);  // 7300 rounded to whole pixels
    const QRect client = window->centralWidget()->rect();
    QVERIFY(client.contains(button(*window, "cmdNew")->geometry()));
    QVERIFY(client.contains(button(*window, "cmdExit")->geometry()));
    // 6600 + 615 = 7215 twips, 481 pixels at 15 twips each; the client area must end above it so
    // the hidden holders stay out of sight.
    QVERIFY(client.height() < Twips::toPixels(6600 + 615));  // where the back-picture holder lay
    // The client area, below the menu bar, has its top-left corner at 1275, 600 twips on the screen.
    QCOMPARE(window->centralWidget()->mapToGlobal(QPoint(0, 0)), QPoint(85, 40));
    QCOMPARE(window->menuBar()->mapToGlobal(QPoint(0, window->menuBar()->height())), QPoint(85, 40));
}

void MainWindowTest::boardAreaShowsOnlyTheBackgroundBeforeTheFirstDeal()
{
    // Grabbed before any deal, when no slot has a picture, so every point sampled must show the
    // board's cyan.
    const QImage board = window->centralWidget()->grab().toImage();
    const QColor cyan(128, 255, 255);
    for (int i = 0; i < 16; ++i) {
        const QRect place = slot(*window, i)->geometry();
        // The corners as well as the centre, so a frame drawn round an empty slot would fail too.
        for (const QPoint& p : {place.center(), place.topLeft(), place.bottomRight()})
            QVERIFY2(board.pixelColor(p) == cyan, qPrintable(QStringLiteral("slot %1").arg(i)));
    }
    QVERIFY(slot(*window, 0)->isVisible());
    // A click on a slot with nothing dealt must not bring up a picture in it.
    QTest::mouseClick(slot(*window, 0), Qt::LeftButton);
    QVERIFY(slot(*window, 0)->picture().isNull());
}

void MainWindowTest::slotsLieByTheSlotRule_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QRect>("place");
    // Slot i stands in column i / 4 and row i % 4, 88 pixels apart from (8, 48): slot 15 is column
    // 3, row 3, at 8 + 3 × 88 = 272 and 48 + 3 × 88 = 312; slot 31 is column 7, at 8 + 7 × 88 =
    // 624. Each is 81 pixels square, with a 7-pixel gap.
    QTest::newRow("0") << 0 << QRect(8, 48, 81, 81);
    QTest::newRow("1 below 0") << 1 << QRect(8, 136, 81, 81);
    QTest::newRow("4 right of 0") << 4 << QRect(96, 48, 81, 81);
    QTest::newRow("15") << 15 << QRect(272, 312, 81, 81);
    QTest::newRow("31") << 31 << QRect(624, 312, 81, 81);
}

void MainWindowTest::slotsLieByTheSlotRule()
{
    QFETCH(int, slot);
    QFETCH(QRect, place);
    // The scope operator picks the free slot helper over the fetched int of the same name.
    QCOMPARE(::slot(*window, slot)->geometry(), place);
}

void MainWindowTest::thirtyTwoTilesAllLieInsideTheWindowFaceDown()
{
    // The counts are set straight in the values, without the options dialog, and ArrangeBoard lays
    // the board out from them.
    window->values().ChosenTiles = 32;
    window->values().GameTiles = 32;
    window->game().ArrangeBoard();

    // Eight columns at 1335 twips each plus 120 make 10800 twips; the minimum 5460 is the same
    // rule at four columns, 120 + 4 × 1335.
    QCOMPARE(window->windowWidth(), float(120 + 8 * 1335));
    const QRect client = window->centralWidget()->rect();
    const QImage back = Artwork::backPicture();
    for (int i = 0; i < 32; ++i) {
        QVERIFY2(client.contains(slot(*window, i)->geometry()), qPrintable(QString::number(i)));
        QVERIFY(slot(*window, i)->isVisible());
        // Before any deal a slot in play shows the back picture, compared pixel for pixel with the
        // artwork.
        QCOMPARE(slot(*window, i)->picture().toImage(), back);
    }
    // The buttons move down with the board, below the last row of slots, which ends at 312 + 81 =
    // 393.
    QCOMPARE(button(*window, "cmdNew")->geometry(), QRect(72, 400, 105, 33));
}

void MainWindowTest::twelveTilesKeepTheMinimumWidthAndHideTheEmptySlots()
{
    window->values().ChosenTiles = 16;
    window->values().GameTiles = 12;
    window->game().ArrangeBoard();

    // Twelve tiles need only three columns, but the width stays at the four-column minimum.
    QCOMPARE(window->windowWidth(), 5460.0f);
    // Slots 12 to 17 must be hidden; slots 0 to 11, and 18 and 19, must not be.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(slot(*window, i)->isHidden(), i >= 12 && i <= 17);
}

void MainWindowTest::aPictureIsStretchedToFillItsSlot_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("twice as wide as high") << QSize(160, 80);
    QTest::newRow("16 x 16") << QSize(16, 16);
}

void MainWindowTest::aPictureIsStretchedToFillItsSlot()
{
    QFETCH(QSize, size);
    // Red on the left half, blue on the right.
    QImage image(size, QImage::Format_RGB32);
    // Blue first and red over the left half split the picture down the middle at any width.
    image.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixelColor(x, y, Qt::red);
    // The picture goes into holder 0 and then face up onto slot 0, with no deal.
    window->setFacePicture(0, image, QStringLiteral("halves"));
    window->giveSlotFacePicture(0, 0);

    const QImage shown = slot(*window, 0)->grab().toImage();
    // Both pictures, 160 × 80 and 16 × 16, come out at the slot's 81 × 81.
    QCOMPARE(shown.size(), QSize(81, 81));
    // Near the top, middle and bottom, four pixels in from each side; for the 160 × 80 picture,
    // keeping its shape would leave the top and bottom rows without it.
    for (int y : {2, 40, 78}) {
        QVERIFY(near(shown.pixelColor(4, y), Qt::red));
        QVERIFY(near(shown.pixelColor(76, y), Qt::blue));
    }
}

void MainWindowTest::aDoubleClickIsOneClick()
{
    // A double click reaches a widget as press, release, double click, release.
    QSignalSpy clicks(slot(*window, 0), &TileSlot::clicked);
    QTest::mouseClick(slot(*window, 0), Qt::LeftButton);
    QTest::mouseDClick(slot(*window, 0), Qt::LeftButton);
    // A click followed at once by a double click raises clicked once in all.
    QCOMPARE(clicks.count(), 1);
    QTest::mouseClick(slot(*window, 0), Qt::RightButton);
    // The right button raises no click.
    QCOMPARE(clicks.count(), 1);
}

void MainWindowTest::aTileActsOnAPressAndAReleaseOnIt_data()
{
    // Mouse events, sent through the window as the windowing system sends them, so that the
    // pressed tile keeps the mouse until the release and Qt itself makes a double click of two
    // quick clicks in one place: "p0" presses the left button on tile 0, "r1" releases it on
    // tile 1, "pb" and "rb" on the board between the tiles, "c0" clicks, "d0" double-clicks, "R0"
    // clicks the right button.
    QTest::addColumn<QString>("events");
    // How many times tiles 0 and 1 must emit clicked over the whole sequence.
    QTest::addColumn<int>("clicks0");
    QTest::addColumn<int>("clicks1");
    QTest::newRow("press and release on a tile") << "p0 r0" << 1 << 0;
    QTest::newRow("a press alone") << "p0" << 0 << 0;
    QTest::newRow("press on a tile, release on another") << "p0 r1" << 0 << 0;
    QTest::newRow("press on a tile, release on the board") << "p0 rb" << 0 << 0;
    QTest::newRow("press on the board, release on a tile") << "pb r0" << 0 << 0;
    // A press given up off the tile is dropped and does not spoil the next click on it.
    QTest::newRow("press on a tile, release off it, click it") << "p0 rb c0" << 1 << 0;
    QTest::newRow("a double click") << "d0" << 1 << 0;
    // A click after a double click counts again, so the tile counts two.
    QTest::newRow("a double click, then a click") << "d0 c0" << 2 << 0;
    // Quick clicks on two different tiles make no double click: each tile counts its own.
    QTest::newRow("one tile then another at once") << "c0 c1" << 1 << 1;
    QTest::newRow("the right button") << "R0" << 0 << 0;
}

void MainWindowTest::aTileActsOnAPressAndAReleaseOnIt()
{
    QFETCH(QString, events);
    QFETCH(int, clicks0);
    QFETCH(int, clicks1);

    // Events go to the top-level window and not to the slots, so Qt routes them as from the
    // windowing system: the widget under the press keeps the mouse until the release, wherever it
    // happens.
    QWindow* handle = window->windowHandle();
    QVERIFY(handle);
    const auto at = [&](QChar place) {
        // Just right of tile 0, in the gap before tile 4: the board's own background.
        if (place == QLatin1Char('b'))
            return slot(*window, 0)->mapTo(window.get(), QPoint(slot(*window, 0)->width() + 3, 10));
        // Any other place letter is a tile's digit: the point is that tile's centre in window
        // coordinates, as events sent to the window handle need.
        return slot(*window, place.digitValue())->mapTo(window.get(), slot(*window, place.digitValue())->rect().center());
    };
    QSignalSpy spy0(slot(*window, 0), &TileSlot::clicked);
    QSignalSpy spy1(slot(*window, 1), &TileSlot::clicked);
    // Events are split on single spaces; in each the first character is the action and the second
    // the place.
    for (const QString& event : events.split(QLatin1Char(' '))) {
        const QPoint point = at(event.at(1));
        switch (event.at(0).toLatin1()) {
        case 'p':
            QTest::mousePress(handle, Qt::LeftButton, {}, point);
            break;
        case 'r':
            QTest::mouseRelease(handle, Qt::LeftButton, {}, point);
            break;
        case 'c':
            QTest::mouseClick(handle, Qt::LeftButton, {}, point);
            break;
        case 'd':
            QTest::mouseDClick(handle, Qt::LeftButton, {}, point);
            break;
        case 'R':
            QTest::mouseClick(handle, Qt::RightButton, {}, point);
            break;
        }
    }
    // Counted only after the whole sequence, so a click raised at any step counts.
    QCOMPARE(spy0.count(), clicks0);
    QCOMPARE(spy1.count(), clicks1);
}

namespace {

// The bounds of the dark pixels in the area: the ink of a text.
QRect ink(const QImage& image, const QRect& area)
{
    // A null rectangle united with a one-pixel rectangle becomes that rectangle, so the bounds
    // grow from nothing; an area without a dark pixel gives a null rectangle.
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).lightness() < 128)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

}  // namespace

void MainWindowTest::noPartOfASlotOutsideTheGameIsSeenOrClicked_data()
{
    QTest::addColumn<int>("tiles");
    QTest::newRow("26 of 28 chosen") << 26;
    QTest::newRow("28") << 28;
}

void MainWindowTest::noPartOfASlotOutsideTheGameIsSeenOrClicked()
{
    QFETCH(int, tiles);
    // A board of 32 leaves every slot showing the back of a tile.
    window->values().ChosenTiles = 32;
    window->values().GameTiles = 32;
    window->game().ArrangeBoard();
    window->values().ChosenTiles = 28;
    window->values().GameTiles = tiles;
    window->game().ArrangeBoard();

    QWidget* board = window->centralWidget();
    // Seven columns: column 6 ends at 8 + 6 × 88 + 81 = 617 within a board 625 wide, so slots 28
    // to 31, at x = 624, keep a strip one pixel wide inside it.
    QCOMPARE(board->width(), 625);
    const QImage shown = board->grab().toImage();
    for (int i = tiles; i < 32; ++i) {
        // Only the part of the slot on the board is checked; with 26 tiles, slots 26 and 27 lie
        // wholly inside and must show the board colour over their whole square.
        const QRect inWindow = slot(*window, i)->geometry() & board->rect();
        if (inWindow.isEmpty())
            continue;
        const QString which = QStringLiteral("slot %1").arg(i);
        for (int y = inWindow.top(); y <= inWindow.bottom(); ++y)
            for (int x = inWindow.left(); x <= inWindow.right(); ++x)
                QVERIFY2(shown.pixelColor(x, y) == Artwork::BoardColour, qPrintable(which));
        QSignalSpy clicks(slot(*window, i), &TileSlot::clicked);
        // The click goes through the window handle at the centre of the visible part, so it
        // reaches whatever widget lies there, as a player's would.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, board->mapTo(window.get(), inWindow.center()));
        QVERIFY2(clicks.isEmpty(), qPrintable(which));
    }
    // Every slot in play must lie wholly on the board and be shown.
    for (int i = 0; i < tiles; ++i)
        QVERIFY(board->rect().contains(slot(*window, i)->geometry()) && slot(*window, i)->isVisible());
}

void MainWindowTest::theCounterStandsLevelWithMosse()
{
    auto* mosse = window->findChild<QLabel*>(QStringLiteral("Label1"));
    auto* counter = window->findChild<QLabel*>(QStringLiteral("lblMosse"));
    // The boxes of the two labels start at the same height; the checks below make sure the texts
    // drawn in them do too.
    QCOMPARE(counter->geometry().top(), mosse->geometry().top());
    const QImage board = window->centralWidget()->grab().toImage();
    const QRect place = counter->geometry();
    const int border = counter->frameWidth();
    // The thin border line is there, and is no ink of the counter's text.
    QCOMPARE(border, 1);
    // Midway along its left and top edges the counter's border is dark.
    for (const QPoint& edge : {QPoint(place.left(), place.center().y()), QPoint(place.center().x(), place.top())})
        QVERIFY(board.pixelColor(edge).lightness() < 128);
    // Taking the border off each side keeps its dark line out of the counter's ink.
    const QRect inside = place.adjusted(border, border, -border, -border);

    const QRect mosseInk = ink(board, mosse->geometry());
    const QRect counterInk = ink(board, inside);
    // "Mosse" starts below the counter's inner top, so the comparison is between the two texts and
    // not with the border.
    QVERIFY(mosseInk.top() > inside.top());
    // The counter's text may sit at most one border width below "Mosse" and never above it.
    QVERIFY2(counterInk.top() >= mosseInk.top() && counterInk.top() <= mosseInk.top() + border,
             qPrintable(QStringLiteral("\"Mosse\" at %1, the counter at %2").arg(mosseInk.top()).arg(counterInk.top())));
    // Centred across, as "Mosse" is.
    QVERIFY(std::abs(counterInk.center().x() - place.center().x()) <= 1);
    QVERIFY(std::abs(mosseInk.center().x() - mosse->geometry().center().x()) <= 1);
}

void MainWindowTest::aFocusedButtonTakesSpaceAndReturn_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void MainWindowTest::aFocusedButtonTakesSpaceAndReturn()
{
    QFETCH(int, key);
    // Neither button is a default button, so a key can press only the one that has the focus.
    QVERIFY(!button(*window, "cmdNew")->isDefault());
    QVERIFY(!button(*window, "cmdExit")->isDefault());
    // endRequested is what "Fine" raises; its count shows whether the key pressed the focused
    // button.
    QSignalSpy ends(window.get(), &frmMemory::endRequested);
    button(*window, "cmdExit")->setFocus();
    QTest::keyClick(button(*window, "cmdExit"), Qt::Key(key));
    QCOMPARE(ends.count(), 1);
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
