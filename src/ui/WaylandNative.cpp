// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What Qt's Wayland platform shares of its connection to the compositor.
#include "WaylandNative.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

namespace {

// Gives Qt's native interface only while the platform plugin's name begins with "wayland", and
// null otherwise, so no other platform is ever asked for Wayland resources.
QPlatformNativeInterface* waylandInterface()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    return QGuiApplication::platformNativeInterface();
}

}  // namespace

wl_display* waylandDisplay()
{
    QPlatformNativeInterface* native = waylandInterface();
    // The display is looked up by resource name on each call; null when the plugin returns none.
    return native != nullptr ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
}

wl_proxy* xdgToplevelOf(QWindow* window)
{
    QPlatformNativeInterface* native = waylandInterface();
    // A window with no platform handle yet has no toplevel to ask for.
    if (native == nullptr || window == nullptr || window->handle() == nullptr)
        return nullptr;
    return static_cast<wl_proxy*>(native->nativeResourceForWindow("xdg_toplevel", window));
}
