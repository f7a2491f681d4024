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

#include <QLoggingCategory>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// Limits that only a fault reaches, on 2 busy cores and under the sanitizers, which run slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int Slower = 3;
#else
constexpr int Slower = 1;
#endif
constexpr int ComesWithin = 20'000 * Slower;

// Counts the pictures that a load passed over because their read was late, while it lives: a load
// that nothing stops ends so once the picture it awaits is late.
class LatePictures {
public:
    LatePictures()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("duplora.pictures.debug=true"));
        previous_ = qInstallMessageHandler(&LatePictures::seen);
    }
    ~LatePictures()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules({});
    }
    LatePictures(const LatePictures&) = delete;
    LatePictures& operator=(const LatePictures&) = delete;

    static int count() { return count_; }

private:
    static void seen(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (QLatin1String(context.category) == QLatin1String("duplora.pictures") && message.contains(QLatin1String("passed over")))
            ++count_;
        else
            previous_(type, context, message);
    }

    static inline QtMessageHandler previous_ = nullptr;
    static inline int count_ = 0;
};

}  // namespace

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
    const LatePictures late;
    SystemRandom random;
    SystemClock clock;
    const std::unique_ptr<frmMemory> window = openMainWindow(folder, random, clock);
    QVERIFY(window);

    bool closeBoxClicked = false;
    bool stoppedOtherwise = false;
    // A load the close box did not stop ends by itself once picture 4 is late; should that fail too,
    // it is stopped with "Interrompi" long after.
    QTimer otherwise;
    otherwise.setSingleShot(true);
    const bool ran = runOptions(*window, [&](QWidget* dialog) {
        clickSubject(dialog, QStringLiteral("Lenta"));
        dialog->findChild<QRadioButton*>(QStringLiteral("NumTess1"))->click();
        whenStopWindowShows(dialog, [&, dialog](QProgressDialog* stop) {
            QVERIFY(QTest::qWaitForWindowExposed(stop, ComesWithin));
            closeBox.click(static_cast<xcb_window_t>(dialog->windowHandle()->winId()));
            closeBoxClicked = true;
            QObject::connect(&otherwise, &QTimer::timeout, stop, [&stoppedOtherwise, stop] {
                stoppedOtherwise = true;
                stop->cancel();
            });
            otherwise.start(ComesWithin);
        });
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });

    QVERIFY(ran);
    QVERIFY(closeBoxClicked);
    QVERIFY2(!stoppedOtherwise && LatePictures::count() == 0, "the options dialog's close box did not stop the load");
    // The pictures decoded are played: all but the one held.
    QCOMPARE(window->values().GameTiles.number(), 14.0);
}

QTEST_MAIN(CloseBoxTest)
#include "CloseBoxTest.moc"
