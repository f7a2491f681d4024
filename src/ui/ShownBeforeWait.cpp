// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the windows have painted reaches the display server before the window's thread stops to wait.
#include "ShownBeforeWait.h"

#include "ui/WaylandNative.h"

#include <wayland-client.h>

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace {

// The compositor answers at once unless it is stuck; the pause must not grow by more than this.
constexpr auto AnswerLimit = std::chrono::milliseconds(250);

int msLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Writes every request buffered so far to the compositor's socket.
bool flushAll(wl_display* display, std::chrono::steady_clock::time_point deadline)
{
    while (wl_display_flush(display) < 0) {
        if (errno != EAGAIN)
            return false;
        pollfd writable{wl_display_get_fd(display), POLLOUT, 0};
        if (poll(&writable, 1, msLeft(deadline)) <= 0)
            return false;
    }
    return true;
}

void markDone(void* done, wl_callback* /*callback*/, uint32_t /*serial*/)
{
    *static_cast<bool*>(done) = true;
}

constexpr wl_callback_listener DoneListener{markDone};

// The compositor handles a client's requests in order: its answer to a sync asked after the commit
// of the new picture shows that it has applied that commit. The answer comes on a queue of its own,
// so that reading it dispatches nothing of Qt's: the events of Qt's queues read meanwhile wait on
// them, the player's clicks among them, until the window's thread handles events again.
void waitForTheCompositor(wl_display* display)
{
    const auto deadline = std::chrono::steady_clock::now() + AnswerLimit;
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_callback* callback = wl_display_sync(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    bool done = false;
    wl_callback_add_listener(callback, &DoneListener, &done);

    bool failed = !flushAll(display, deadline);
    while (!done && !failed) {
        if (wl_display_prepare_read_queue(display, queue) != 0) {
            failed = wl_display_dispatch_queue_pending(display, queue) < 0;
            continue;
        }
        pollfd readable{wl_display_get_fd(display), POLLIN, 0};
        if (!flushAll(display, deadline) || poll(&readable, 1, msLeft(deadline)) <= 0) {
            wl_display_cancel_read(display);
            break;
        }
        failed = wl_display_read_events(display) < 0 || wl_display_dispatch_queue_pending(display, queue) < 0;
    }
    wl_callback_destroy(callback);
    wl_event_queue_destroy(queue);
}

}  // namespace

void handPaintingToTheScreen()
{
    if (wl_display* display = waylandDisplay())
        waitForTheCompositor(display);
}
