// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Duplora: a pairs game. Starts the board window and runs the event loop.
#include "platform/ProgramDir.h"
#include "platform/StandardStreams.h"
#include "platform/SystemClock.h"
#include "platform/SystemRandom.h"
#include "pictures/DecodePool.h"
#include "ui/DrawingThreads.h"
#include "ui/frmMemory.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

// In a Wayland session the game runs on XWayland where an X server is there: only X11 lets the
// board keep its place on the screen, and there the window manager draws a frame with the close
// box alone, as the window asks. Without one it runs on Wayland. QT_QPA_PLATFORM chooses otherwise.
static void preferX11()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

int main(int argc, char* argv[])
{
    keepStandardStreamsOpen();
    preferX11();
    QApplication app(argc, argv);
    keepDrawingThreads();
    QApplication::setApplicationName(QStringLiteral("Duplora"));
    QApplication::setApplicationVersion(QStringLiteral(DUPLORA_VERSION));
    SystemRandom random;
    SystemClock clock;
    frmMemory window(programDirectory(), random, clock);
    QObject::connect(&window, &frmMemory::endRequested, &app, &QApplication::quit, Qt::QueuedConnection);
    window.show();
    const int status = QApplication::exec();
    // A decode left behind stops within moments of being told to; one that does not is not waited
    // for, and the program ends without the clean-up that it could disturb.
    if (!DecodePool::waitForAllWorkers(std::chrono::milliseconds(500))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
