// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the windows have painted reaches the display server before the window's thread stops to wait.
#pragma once

// Hands what the windows have painted so far to the display server and returns once the server has
// taken it in (or after a short limit, if it does not answer), handling no event of the program's.
// A Wayland client's requests, a surface's new picture among them, wait in the client's buffer until
// its thread next waits for events: a thread that then sleeps would keep them from the compositor
// for as long as it sleeps. On X11 and the offscreen platform the picture is already there.
void handPaintingToTheScreen();
