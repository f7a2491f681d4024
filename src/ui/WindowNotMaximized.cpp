// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A window that stays as it is when its frame asks to maximize it.
#include "WindowNotMaximized.h"

#include "ui/WaylandNative.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <wayland-client.h>

#include <cstdint>

namespace {

// The requests of xdg_toplevel (xdg-shell, a stable protocol, whose numbers never change) that take
// the states back.
constexpr std::uint32_t XdgToplevelUnsetMaximized = 10;
constexpr std::uint32_t XdgToplevelUnsetFullscreen = 12;

constexpr Qt::WindowStates Refused = Qt::WindowMaximized | Qt::WindowFullScreen;

// Qt has queued its request to the compositor when it reports the new state, and sends only what
// differs from the state the compositor last confirmed: setting the state back sends nothing. The
// opposite request goes out behind Qt's in the same write, and the compositor, which answers state
// requests once it has read all that came with them, answers with the state unchanged.
void takeBackOnWayland(QWindow* window, Qt::WindowState state)
{
    wl_proxy* toplevel = xdgToplevelOf(window);
    if (toplevel == nullptr)
        return;
    const std::uint32_t request = state == Qt::WindowMaximized ? XdgToplevelUnsetMaximized : XdgToplevelUnsetFullscreen;
    wl_proxy_marshal_flags(toplevel, request, nullptr, wl_proxy_get_version(toplevel), 0);
}

class NotMaximized : public QObject {
public:
    explicit NotMaximized(QWidget* window) : QObject(window), window_(window) {}

    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !watching_ && window_->windowHandle() != nullptr) {
            watching_ = true;
            QWindow* handle = window_->windowHandle();
            connect(handle, &QWindow::windowStateChanged, this, [handle](Qt::WindowState state) {
                if (!(Refused & state))
                    return;
                takeBackOnWayland(handle, state);
                handle->setWindowStates(handle->windowStates() & ~Refused);
            });
        }
        return false;
    }

private:
    QWidget* window_;
    bool watching_ = false;
};

}  // namespace

void keepWindowNotMaximized(QWidget* window)
{
    window->installEventFilter(new NotMaximized(window));
}
