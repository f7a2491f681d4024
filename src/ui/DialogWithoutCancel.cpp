// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The frame the program's windows share: a caption with a close box and no other button; and the
// dialogs, which have no cancel button, take no cancel key.
#include "DialogWithoutCancel.h"

#include <QKeyEvent>

DialogWithoutCancel::DialogWithoutCancel()
{
    setWindowFlags(captionWithCloseBox(Qt::Dialog));
}

void DialogWithoutCancel::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel))
        return;
    QDialog::keyPressEvent(event);
}
