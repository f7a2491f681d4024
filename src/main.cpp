// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Duplora: a pairs game. Starts the board window and runs the event loop.
#include "platform/ProgramDir.h"
#include "platform/SystemClock.h"
#include "platform/SystemRandom.h"
#include "ui/frmMemory.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Duplora"));
    QApplication::setApplicationVersion(QStringLiteral(DUPLORA_VERSION));
    SystemRandom random;
    SystemClock clock;
    frmMemory window(programDirectory(), random, clock);
    QObject::connect(&window, &frmMemory::endRequested, &app, &QApplication::quit, Qt::QueuedConnection);
    window.show();
    return app.exec();
}
