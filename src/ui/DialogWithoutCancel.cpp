// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The frame the program's windows share: a caption with a close box and no other button; and the
// dialogs, which have no cancel button, take no cancel key, are placed by the window system and
// share one icon.
#include "DialogWithoutCancel.h"

#include "ui/Artwork.h"
#include "ui/WindowNotMaximized.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>

namespace {

// One icon for every dialog, made once. Qt hands a window's icon to the window system through its
// pixmap cache, under a key of the icon's own: an icon made afresh for each showing left one more
// picture there every time a dialog opened (5 KB an opening, up to the cache's 10 MB).
const QIcon& dialogWindowIcon()
{
    static const QIcon icon(QPixmap::fromImage(Artwork::dialogIcon()));
    return icon;
}

}  // namespace

DialogWithoutCancel::DialogWithoutCancel()
{
    setWindowFlags(captionWithCloseBox(Qt::Dialog));
    setWindowIcon(dialogWindowIcon());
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
