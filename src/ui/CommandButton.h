// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A command button: Space or Return presses it while it has the focus, once however long the key
// is held, and it is never a default button, so Return elsewhere in its window presses nothing.
#pragma once

#include <QPushButton>

class CommandButton : public QPushButton {
    Q_OBJECT

public:
    CommandButton(const QString& text, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
