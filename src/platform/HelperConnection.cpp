// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The game's connection to its file helper: starts it, hands it each request, and waits for the
// word that it has taken it. A helper that does not take a request in time is ended and another is
// started, which is asked again.
#include "HelperConnection.h"

#include "platform/FileProtocol.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

Q_LOGGING_CATEGORY(filesLog, "duplora.files", QtWarningMsg)

namespace {

using namespace FileProtocol;
using Clock = std::chrono::steady_clock;

// A helper takes each request within moments: one that has not said so in this time has stopped
// listening. The sanitizers' builds start and run several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto AcknowledgedWithin = std::chrono::milliseconds(1000);
constexpr auto StartedWithin = std::chrono::milliseconds(5000);
#else
constexpr auto AcknowledgedWithin = std::chrono::milliseconds(200);
constexpr auto StartedWithin = std::chrono::milliseconds(2000);
#endif
constexpr int Attempts = 3;

// Moves a descriptor to a number above the standard streams and the helper's own socket, so that
// a game started with a standard stream closed cannot give one end of the helper's socket the
// number of another descriptor.
int aboveFixedNumbers(int fd)
{
    if (fd > HelperSocket)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, HelperSocket + 1);
    close(fd);
    return moved;
}

// How a request sent fared before its answer.
enum class Taken { Yes, GaveUp, NoThread, Replace };

class Helper {
public:
    static Helper& instance()
    {
        static Helper* const helper = new Helper;  // never destroyed: the helper goes with the game
        return *helper;
    }

    // Sends a request; the socket its answer comes on, or -1 when no helper took it or the wait was
    // given up.
    int request(const Request& request, const WhileWaiting& wait)
    {
        if (!isPathToAsk(request.path))
            return -1;
        const std::string bytes = encode(request);
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            std::array<int, 2> pair{};
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) != 0) {
                warnOnce("no socket for the file helper's answer: " + std::string(std::strerror(errno)));
                return -1;
            }
            const Sent sent = send(bytes, pair[1]);
            close(pair[1]);
            const Taken taken = sent.generation < 0 ? Taken::NoThread : awaitTaking(pair[0], sent.takenBy, wait);
            if (taken == Taken::Yes)
                return pair[0];
            close(pair[0]);
            if (taken != Taken::Replace)
                return -1;
            replace(sent.generation, "did not take a request in time");
        }
        return -1;
    }

private:
    struct Sent {
        long generation = -1;  // of the helper it went to; -1 when none could be started
        Clock::time_point takenBy;
    };

    Sent send(const std::string& bytes, int reply)
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(ended_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) {
                qCDebug(filesLog) << "the file helper" << pid_ << "has ended; another is started";
                pid_ = -1;
                replaceLocked();
            }
            if (control_ < 0 && !spawn())
                return {};
            if (sendRequest(bytes, reply))
                return {generation_, std::max(Clock::now() + AcknowledgedWithin, startedAt_ + StartedWithin)};
            qCDebug(filesLog) << "the file helper" << pid_ << "takes no more requests; another is started";
            replaceLocked();
        }
        return {};
    }

    bool sendRequest(const std::string& bytes, int reply)
    {
        iovec data{const_cast<char*>(bytes.data()), bytes.size()};
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> passed{};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = passed.data();
        message.msg_controllen = passed.size();
        cmsghdr* part = CMSG_FIRSTHDR(&message);
        part->cmsg_level = SOL_SOCKET;
        part->cmsg_type = SCM_RIGHTS;
        part->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(part), &reply, sizeof reply);
        // A full queue is a helper that has not yet taken the requests before this one: it has as
        // long to make room as it has to take a request.
        const auto due = Clock::now() + AcknowledgedWithin;
        for (;;) {
            if (sendmsg(control_, &message, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0)
                return true;
            if (errno == EINTR)
                continue;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
            pollfd room{control_, POLLOUT, 0};
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || left.count() <= 0 ||
                poll(&room, 1, static_cast<int>(left.count()) + 1) <= 0)
                return false;  // gone, or not taking requests: it is replaced
        }
    }

    // Waits for the helper to say it has taken the request, handling the caller's events meanwhile.
    static Taken awaitTaking(int fd, Clock::time_point takenBy, const WhileWaiting& wait)
    {
        auto nextCall = Clock::now() + WaitCalledEvery;
        for (;;) {
            char word = 0;
            const ssize_t got = recv(fd, &word, 1, MSG_DONTWAIT);
            if (got == 1) {
                switch (static_cast<Ack>(word)) {
                case Ack::Taken:
                case Ack::Queued:
                    return Taken::Yes;
                case Ack::NoThread:
                    warnOnce("the file helper cannot start a thread: files cannot be read now");
                    return Taken::NoThread;
                case Ack::Stuck:
                    qCDebug(filesLog) << "every thread of the file helper is held by the file system";
                    return Taken::Replace;
                }
                return Taken::Replace;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return Taken::Replace;
            const auto now = Clock::now();
            if (now >= takenBy)
                return Taken::Replace;
            if (now >= nextCall) {
                nextCall = now + WaitCalledEvery;
                if (wait && !wait())
                    return Taken::GaveUp;
            }
            const auto left = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(takenBy - now),
                                       std::chrono::duration_cast<std::chrono::milliseconds>(nextCall - now));
            pollfd ready{fd, POLLIN, 0};
            poll(&ready, 1, static_cast<int>(left.count()) + 1);
        }
    }

    // Ends the helper that a request went to, unless another has taken its place meanwhile.
    void replace(long generation, const char* why)
    {
        const std::lock_guard lock(mutex_);
        if (generation != generation_)
            return;
        qCDebug(filesLog) << "the file helper" << pid_ << why << "; it is ended and another is started";
        replaceLocked();
    }

    // A helper ended here goes at once, unless a thread of it is held by a mount: it then goes with
    // that thread, and is reaped at a later request.
    void replaceLocked()
    {
        if (control_ >= 0)
            close(control_);
        control_ = -1;
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            ended_.push_back(pid_);
        }
        pid_ = -1;
        ++generation_;
    }

    bool spawn()
    {
        const std::string& program = helperProgram();
        if (program.empty()) {
            warnOnce("the file helper cannot be found: the game's own program file has gone");
            return false;
        }
        std::array<int, 2> pair{};
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair.data()) != 0) {
            warnOnce("the file helper cannot be started: " + std::string(std::strerror(errno)));
            return false;
        }
        pair[0] = aboveFixedNumbers(pair[0]);
        pair[1] = aboveFixedNumbers(pair[1]);
        pid_t pid = -1;
        const int failed = pair[0] < 0 || pair[1] < 0 ? EMFILE : startProgram(program, pair[1], pid);
        if (pair[1] >= 0)
            close(pair[1]);
        if (failed != 0) {
            if (pair[0] >= 0)
                close(pair[0]);
            warnOnce("the file helper " + program + " cannot be started: " + std::strerror(failed));
            return false;
        }
        control_ = pair[0];
        pid_ = pid;
        startedAt_ = Clock::now();
        ++generation_;
        warned_ = false;
        qCDebug(filesLog) << "the file helper started as process" << pid;
        return true;
    }

    // The helper gets its socket on its fixed number, the standard streams on /dev/null, nothing
    // else of the game's, and the signals as a new program has them. An error number, 0 when started.
    static int startProgram(const std::string& program, int socket, pid_t& pid)
    {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        if (posix_spawn_file_actions_init(&actions) != 0)
            return ENOMEM;
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return ENOMEM;
        }
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        int failed = posix_spawn_file_actions_adddup2(&actions, socket, HelperSocket);
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            if (failed == 0)
                failed = posix_spawn_file_actions_addopen(&actions, stream, "/dev/null",
                                                          stream == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        }
        if (failed == 0)
            failed = posix_spawn_file_actions_addclosefrom_np(&actions, HelperSocket + 1);
        if (failed == 0)
            failed = posix_spawnattr_setsigmask(&attributes, &none);
        if (failed == 0)
            failed = posix_spawnattr_setsigdefault(&attributes, &all);
        if (failed == 0)
            failed = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        if (failed == 0) {
            char name[] = "duplora-files";
            std::string version = ProtocolVersion;
            char* const arguments[] = {name, version.data(), nullptr};
            failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments, environ);
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return failed;
    }

    // The helper beside the game's program file, found once: a game whose file an upgrade has
    // replaced meanwhile still finds the folder it was started from, never the current one.
    static const std::string& helperProgram()
    {
        static const std::string program = [] {
            std::error_code error;
            const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
            if (error || self.empty() || self.front() != '/' || self.ends_with(" (deleted)"))
                return std::string();
            return std::filesystem::path(self).parent_path().string() + "/duplora-files";
        }();
        return program;
    }

    static void warnOnce(const std::string& what)
    {
        Helper& helper = instance();
        if (helper.warned_.exchange(true))
            return;
        qCWarning(filesLog, "%s", what.c_str());
    }

    std::mutex mutex_;
    int control_ = -1;
    pid_t pid_ = -1;
    long generation_ = 0;
    Clock::time_point startedAt_;
    std::vector<pid_t> ended_;  // helpers ended and not yet reaped
    std::atomic<bool> warned_ = false;
};

}  // namespace

int requestFromHelper(const FileProtocol::Request& request, const WhileWaiting& wait)
{
    return Helper::instance().request(request, wait);
}
