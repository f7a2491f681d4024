// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' events while the game waits for the file system before a window is shown.
#include "EventsButInput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace {

// Drops the player's input on its way to any object of the program. Qt's own filter of input,
// QEventLoop::ExcludeUserInputEvents, holds back the X server's request to close a window too, and
// the close box would then wait for the end of the wait, if it were not lost altogether.
class InputDropped : public QObject {
protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        return event->isInputEvent() || event->type() == QEvent::Shortcut;
    }
};

}  // namespace

void handleEventsButInput()
{
    InputDropped dropped;
    QCoreApplication::instance()->installEventFilter(&dropped);
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&dropped);
}
