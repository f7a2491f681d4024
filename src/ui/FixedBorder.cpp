// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A fixed single border on X11: the window manager offers no resizing.
#include "FixedBorder.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The window manager hints of Motif: flags, functions, decorations, input mode, status.
using MotifHints = std::array<std::uint32_t, 5>;
constexpr std::uint32_t FunctionsGiven = 1U << 0;
constexpr std::uint32_t DecorationsGiven = 1U << 1;
constexpr std::uint32_t AllFunctions = 1U << 0;
constexpr std::uint32_t ResizeFunction = 1U << 1;
constexpr std::uint32_t AllDecorations = 1U << 0;
constexpr std::uint32_t ResizeHandle = 1U << 2;

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t motifHintsAtom(xcb_connection_t* connection)
{
    static constexpr char name[] = "_MOTIF_WM_HINTS";
    const ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr), &std::free);
    if (!reply)
        return XCB_ATOM_NONE;
    return reply->atom;
}

// The hints as the window has them; a window without them is offered everything.
MotifHints readHints(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom)
{
    MotifHints hints{};
    const ReplyPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, atom, atom, 0, hints.size()), nullptr),
        &std::free);
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == sizeof hints)
        std::memcpy(hints.data(), xcb_get_property_value(reply.get()), sizeof hints);
    return hints;
}

void dropResizing(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_atom_t atom = motifHintsAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return;
    MotifHints hints = readHints(connection, window, atom);
    if (!(hints[0] & FunctionsGiven))
        hints[1] = AllFunctions;
    if (!(hints[0] & DecorationsGiven))
        hints[2] = AllDecorations;
    hints[0] |= FunctionsGiven | DecorationsGiven;
    // With the "all" bit set, the other bits name what is taken away.
    hints[1] = (hints[1] & AllFunctions) ? hints[1] | ResizeFunction : hints[1] & ~ResizeFunction;
    hints[2] = (hints[2] & AllDecorations) ? hints[2] | ResizeHandle : hints[2] & ~ResizeHandle;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom, atom, 32, hints.size(), hints.data());
    xcb_flush(connection);
}

// Qt sets the hints when it creates the native window; the show event comes after that and
// before the window is mapped, when the window manager reads them.
class FixedBorderKeeper : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the xcb platform has an X connection; the offscreen one answers for X11 too, without one.
        if (event->type() != QEvent::Show || QGuiApplication::platformName() != QLatin1String("xcb"))
            return false;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 != nullptr && x11->connection() != nullptr)
            dropResizing(x11->connection(), static_cast<xcb_window_t>(static_cast<QWidget*>(watched)->winId()));
        return false;
    }
};

}  // namespace

void keepBorderFixed(QWidget* window)
{
    window->installEventFilter(new FixedBorderKeeper(window));
}
