// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog's close box in a real X window: it stops a load while the stop window is up.
// Run under Xvfb, where the close box's request reaches the window as any window manager sends it,
// and the toolkit drops it for a window that a modal window blocks.
#include "platform/SystemClock.h"
#include "platform/SystemRandom.h"
#include "HeldReads.h"
#include "UiSupport.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>
#include <QtTest>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

namespace {

// A client of the X server of its own, as a window manager is: it asks a window to close as a click on
// the window's close box does, with the WM_DELETE_WINDOW message.
class CloseBox {
public:
    CloseBox() : connection_(xcb_connect(nullptr, nullptr))
    {
        protocols_ = atom("WM_PROTOCOLS");
        deleteWindow_ = atom("WM_DELETE_WINDOW");
    }
    ~CloseBox() { xcb_disconnect(connection_); }
    CloseBox(const CloseBox&) = delete;
    CloseBox& operator=(const CloseBox&) = delete;

    bool connected() const { return xcb_connection_has_error(connection_) == 0 && protocols_ != 0 && deleteWindow_ != 0; }

    void click(QWidget* window)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = static_cast<xcb_window_t>(window->windowHandle()->winId());
        message.type = protocols_;
        message.data.data32[0] = deleteWindow_;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        const auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
        const xcb_atom_t found = reply != nullptr ? reply->atom : 0;
        std::free(reply);
        return found;
    }

    xcb_connection_t* connection_;
    xcb_atom_t protocols_ = 0;
    xcb_atom_t deleteWindow_ = 0;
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
            closeBox.click(dialog);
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
