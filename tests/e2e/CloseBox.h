// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The close box of a real X window, pressed as a window manager presses it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

// A client of the X server of its own, as a window manager is: it asks a window to close as a click
// on the window's close box does, with the WM_DELETE_WINDOW message.
class CloseBox {
public:
    CloseBox() : connection_(xcb_connect(nullptr, nullptr))
    {
        protocols_ = atom("WM_PROTOCOLS");
        deleteWindow_ = atom("WM_DELETE_WINDOW");
    }
    ~CloseBox() { xcb_disconnect(connection_); }
    CloseBox(const CloseBox&) = delete;
    CloseBox& operator=(const CloseBox&) = delete;

    bool connected() const { return xcb_connection_has_error(connection_) == 0 && protocols_ != 0 && deleteWindow_ != 0; }

    // True once the server has passed the message on to the window's program.
    bool click(xcb_window_t window)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols_;
        message.data.data32[0] = deleteWindow_;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_send_event_checked(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                reinterpret_cast<const char*>(&message)));
        std::free(error);
        return error == nullptr;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        const auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
        const xcb_atom_t found = reply != nullptr ? reply->atom : 0;
        std::free(reply);
        return found;
    }

    xcb_connection_t* connection_;
    xcb_atom_t protocols_ = 0;
    xcb_atom_t deleteWindow_ = 0;
};
