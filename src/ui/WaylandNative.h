// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What Qt's Wayland platform shares of its connection to the compositor.
#pragma once

struct wl_display;
struct wl_proxy;
class QWindow;

// Qt's connection to the compositor; none on another platform.
wl_display* waylandDisplay();
// The xdg_toplevel of a window that Qt has shown on Wayland; none on another platform.
wl_proxy* xdgToplevelOf(QWindow* window);
