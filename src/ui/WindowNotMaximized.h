// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A window that stays as it is when its frame asks to maximize it.
#pragma once

class QWidget;

// From the window's first showing on, a request to maximize it or to make it full screen is taken
// back at once, whoever made it. On Wayland the frame Qt draws offers a maximize button on every
// window, and its click asks the compositor straight away; a window of fixed size that the
// compositor then calls maximized would break the protocol, and the compositor would end the
// program. The request is taken back before it leaves the program, so the compositor sees
// neither state.
void keepWindowNotMaximized(QWidget* window);
