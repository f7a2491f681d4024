// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's parts as the window tests reach them: by the names the window gives them.
#pragma once

#include "ui/TileSlot.h"
#include "ui/frmMemory.h"

#include <QLatin1String>
#include <QPixmap>
#include <QPushButton>
#include <QString>

// Tile slot i, "imgHidden0" to "imgHidden31".
inline TileSlot* slot(const frmMemory& window, int i)
{
    return window.findChild<TileSlot*>(QStringLiteral("imgHidden%1").arg(i));
}

// The picture face holder k holds.
inline const QPixmap& holder(const frmMemory& window, int k)
{
    return window.facePicture(k);
}

// A button of the board by its name: "cmdNew" or "cmdExit".
inline QPushButton* button(const frmMemory& window, const char* name)
{
    return window.findChild<QPushButton*>(QLatin1String(name));
}
