// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// duplora-files: makes the file-system calls of the game, which starts it. A mount that stops
// answering holds a thread inside the kernel where no signal reaches it, and a process does not
// end before its last thread has: so the game's own process never lists, examines, opens or reads
// a file, and this one does it for the game, on threads that only its requests wait for.
//
// Its one socket comes on a fixed descriptor; its standard streams lead nowhere. It says it has
// taken each request before it touches the file system, so that the game can tell a helper that
// has stopped listening from one that is busy, and ends as soon as the game's end of the socket
// has closed.
#include "Serve.h"
#include "Workers.h"
#include "platform/FileProtocol.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace FileProtocol;

// A request's answer socket, closed once nothing holds it.
struct ReplySocket {
    explicit ReplySocket(int fd) : fd(fd) {}
    ~ReplySocket() { close(fd); }
    ReplySocket(const ReplySocket&) = delete;
    ReplySocket& operator=(const ReplySocket&) = delete;
    const int fd;
};

// The socket passed with a request for its answer, or -1.
int passedSocket(msghdr& message)
{
    int passed = -1;
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part != nullptr; part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof fd);
            if (passed < 0)
                passed = fd;
            else
                close(fd);
        }
    }
    return passed;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Started by a game that speaks this helper's tongue, or not at all: after an upgrade, a game
    // still running may start the new helper.
    if (argc != 2 || std::strcmp(argv[1], ProtocolVersion) != 0)
        return 2;
    // The helper lives as long as the game, and a listing of a million names must not stay in it:
    // its threads share one heap, whose free end goes back to the system, and fixed limits keep the
    // allocator from raising them after a large block is freed.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    std::signal(SIGPIPE, SIG_IGN);

    auto* workers = new Workers(Workers::Limits{});  // never destroyed: the helper ends with _exit
    std::vector<char> buffer(HeadBytes + MaxPathBytes + 1);
    for (;;) {
        iovec data{buffer.data(), buffer.size()};
        alignas(cmsghdr) std::array<char, CMSG_SPACE(4 * sizeof(int))> passed{};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = passed.data();
        message.msg_controllen = passed.size();
        // Requests that wait for a thread are dropped once every thread is held, whether or not
        // another request comes.
        workers->dropWaitingIfStuck();
        pollfd next{HelperSocket, POLLIN, 0};
        const int ready = poll(&next, 1, static_cast<int>(Limits::WaitingLookedAtEvery.count()));
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        const ssize_t got = recvmsg(HelperSocket, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            _exit(0);  // the game has gone; a thread held by a mount ends with the process
        const int reply = passedSocket(message);
        if (reply < 0)
            continue;
        const std::optional<Request> request =
            (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0
                ? std::nullopt
                : decode(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        if (!request) {
            close(reply);
            continue;
        }
        std::shared_ptr<ReplySocket> socket;
        try {
            socket = std::make_shared<ReplySocket>(reply);
        } catch (const std::exception&) {
            close(reply);  // out of memory: the caller sees the answer end, as a failure
            continue;
        }
        try {
            // Closed once the job has gone, served or dropped: the caller then sees its answer end.
            workers->take(
                [request = *request, socket, workers] {
                    // A request that waited for a thread is not served once its caller has gone.
                    if (!callerHasGone(socket->fd))
                        serve(request, socket->fd, *workers);
                },
                [socket](Ack ack) {
                    const char word = static_cast<char>(ack);
                    send(socket->fd, &word, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                });
        } catch (const std::exception&) {
            // Out of memory: the caller sees the answer end, as a failure.
        }
    }
}
