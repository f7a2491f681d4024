// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A fixed single border on X11: the window manager offers no resizing.
#pragma once

class QWidget;

// From the window's next showing on, its window manager is told to offer neither the resize
// function nor the resize handle. Qt's X11 plugin offers both even to a window whose size is
// fixed. On other platforms nothing changes.
void keepBorderFixed(QWidget* window);
