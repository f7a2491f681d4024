// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The frame the program's windows share: a caption with a close box and no other button; and the
// dialogs, which have no cancel button, take no cancel key, are placed by the window system and
// share one icon.
#pragma once

#include <QDialog>

class QKeyEvent;
class QShowEvent;

// A caption with its system menu and close box, and no button to minimise or maximise.
inline Qt::WindowFlags captionWithCloseBox(Qt::WindowType kind)
{
    return kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
}

// A dialog whose caption has only the close box, on which Escape closes nothing, and which the
// window system places as it places any new window.
class DialogWithoutCancel : public QDialog {
public:
    DialogWithoutCancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
