// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A command button: Space or Return presses it while it has the focus, and it is never a
// default button, so Return elsewhere in its window presses nothing.
#include "CommandButton.h"

#include <QKeyEvent>

CommandButton::CommandButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    // In a dialog an auto-default button becomes the default one once it has had the focus.
    setAutoDefault(false);
}

void CommandButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A key held down presses once, as Space does: its repeats would otherwise press the button
        // that takes the focus next, "Azzera" after "VIA" has dealt, and then "Fine".
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
