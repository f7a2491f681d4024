// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The frame the program's windows share: a caption with a close box and no other button; and the
// dialogs, which have no cancel button, take no cancel key and are placed by the window system.
#include "DialogWithoutCancel.h"

#include "ui/WindowNotMaximized.h"

#include <QKeyEvent>

DialogWithoutCancel::DialogWithoutCancel()
{
    setWindowFlags(captionWithCloseBox(Qt::Dialog));
    keepWindowNotMaximized(this);
}

void DialogWithoutCancel::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel))
        return;
    QDialog::keyPressEvent(event);
}

void DialogWithoutCancel::showEvent(QShowEvent* event)
{
    // QDialog would centre the dialog itself here, once its window exists, and so hand the window
    // manager a position of its own (USPosition under X11). A window shown with none is placed by
    // the window manager like any new window.
    QWidget::showEvent(event);
}
