// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog's close box in a real X window: it stops a load while the stop window is up.
// Run under Xvfb, where the close box's request reaches the window as any window manager sends it,
// and the toolkit drops it for a window that a modal window blocks.
#include "platform/SystemClock.h"
#include "platform/SystemRandom.h"
#include "CloseBox.h"
#include "HeldReads.h"
#include "UiSupport.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>
#include <QtTest>

#include <memory>

class CloseBoxTest : public QObject {
    Q_OBJECT

private slots:
    void theOptionsDialogsCloseBoxStopsALoad();
};

void CloseBoxTest::theOptionsDialogsCloseBoxStopsALoad()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    CloseBox closeBox;
    QVERIFY(closeBox.connected());
    const PlayerFolder player;
    const ProgramFolder folder;
    folder.write(QStringLiteral("duplora"), "program");
    // Eight pictures; the read of picture 4 never answers while the test runs.
    folder.subjectHolding(QStringLiteral("Lenta"), 8, 4);
    const Stall stall("-ferma");
    SystemRandom random;
    SystemClock clock;
    const std::unique_ptr<frmMemory> window = openMainWindow(folder, random, clock);
    QVERIFY(window);

    bool closeBoxClicked = false;
    bool stoppedOtherwise = false;
    QTimer otherwise;  // a load the close box did not stop is stopped with "Interrompi"
    otherwise.setSingleShot(true);
    const bool ran = runOptions(*window, [&](QWidget* dialog) {
        clickSubject(dialog, QStringLiteral("Lenta"));
        dialog->findChild<QRadioButton*>(QStringLiteral("NumTess1"))->click();
        whenStopWindowShows(dialog, [&, dialog](QProgressDialog* stop) {
            QVERIFY(QTest::qWaitForWindowExposed(stop));
            closeBox.click(static_cast<xcb_window_t>(dialog->windowHandle()->winId()));
            closeBoxClicked = true;
            QObject::connect(&otherwise, &QTimer::timeout, stop, [&stoppedOtherwise, stop] {
                stoppedOtherwise = true;
                stop->cancel();
            });
            otherwise.start(5000);
        });
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });

    QVERIFY(ran);
    QVERIFY(closeBoxClicked);
    QVERIFY2(!stoppedOtherwise, "the options dialog's close box did not stop the load");
    // The pictures decoded are played: all but the one held.
    QCOMPARE(window->values().GameTiles.number(), 14.0);
}

QTEST_MAIN(CloseBoxTest)
#include "CloseBoxTest.moc"
