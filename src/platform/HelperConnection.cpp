// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The game's connection to its file helper: starts it, hands it each request, and waits for the
// word that it has taken it.
//
// A late helper is slow, not dead. Whether a helper still listens is asked of the kernel, apart from
// its acknowledgements: the game is its parent, and waitid() tells a parent at once, without
// touching any file, when its child has stopped or ended. A helper that has stopped or ended is
// replaced as soon as an acknowledgement is late; one that runs is waited for, however busy the
// machine, and is replaced only after a silence no busy machine makes (Limits::SilentAtMost). So a
// machine whose cores are all taken loses no answer, and a helper stopped by a signal costs a
// caller a fifth of a second.
#include "HelperConnection.h"

#include "platform/FileProtocol.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

int milliseconds(Clock::duration duration)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()) + 1;
}

// One helper process. Its socket stays open while any caller still sends on it, after the helper
// has been replaced, so that no caller ever sends on a number that has been reused meanwhile.
struct Process {
    Process(pid_t pid, int control) : pid(pid), control(control) {}
    ~Process() { close(control); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    const pid_t pid;
    const int control;
    std::atomic<bool> heard = false;  // it has acknowledged a request: it is this game's helper
};
using ProcessPtr = std::shared_ptr<Process>;

// What the kernel says of a helper: it listens, it is stopped, or it has ended. The state is left
// for a later waitpid() to collect.
enum class Liveness { Listening, Stopped, Ended };

Liveness liveness(const Process& process)
{
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(process.pid), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) != 0)
        return errno == EINTR ? Liveness::Listening : Liveness::Ended;
    if (info.si_pid != process.pid)
        return Liveness::Listening;
    return info.si_code == CLD_STOPPED || info.si_code == CLD_TRAPPED ? Liveness::Stopped : Liveness::Ended;
}

// How a request sent fared before its answer.
enum class Taken { Yes, GaveUp, Failed, Stuck, Lost };

struct Outcome {
    Taken taken = Taken::Failed;
    const char* why = "";  // for a helper lost: what it did
};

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
            const ProcessPtr process = current();
            if (!process)
                return -1;
            std::array<int, 2> pair{};
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) != 0) {
                warnOnce("no socket for the file helper's answer: " + std::string(std::strerror(errno)));
                return -1;
            }
            Outcome outcome = send(*process, bytes, pair[1], wait);
            close(pair[1]);
            if (outcome.taken == Taken::Yes)
                outcome = awaitTaking(*process, pair[0], wait);
            if (outcome.taken == Taken::Yes)
                return pair[0];
            close(pair[0]);
            bool sendAgain = false;
            if (outcome.taken == Taken::Stuck)
                sendAgain = replaceStuck(process);
            else if (outcome.taken == Taken::Lost)
                sendAgain = replace(process, outcome.why);
            if (!sendAgain)
                return -1;
        }
        return -1;
    }

    void endIfStopped()
    {
        const ProcessPtr process = [this] {
            const std::lock_guard lock(mutex_);
            return current_;
        }();
        if (process && liveness(*process) == Liveness::Stopped)
            replace(process, "has stopped while it answered");
    }

    void useProgram(const std::string& program)
    {
        const std::lock_guard lock(mutex_);
        program_ = program;
        notOursUntil_ = {};
        if (current_)
            endLocked();
    }

private:
    Helper() : program_(programBesideTheGame()) {}

    // The helper to send to, started when there is none; null when none can be had.
    ProcessPtr current()
    {
        std::unique_lock lock(mutex_);
        std::erase_if(ended_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
        if (current_) {
            switch (liveness(*current_)) {
            case Liveness::Ended:
                if (!current_->heard) {
                    notOursLocked();
                    break;
                }
                qCDebug(filesLog, "the file helper %d has ended; another is started", current_->pid);
                forgetEndedLocked(current_);
                break;
            case Liveness::Stopped:
                qCDebug(filesLog, "the file helper %d is stopped; it is ended and another is started", current_->pid);
                endLocked();
                break;
            case Liveness::Listening:
                break;
            }
        }
        // Another caller may be starting one: the start is made without the lock, and waited for.
        starting_.wait(lock, [this] { return !startingNow_; });
        if (current_ || Clock::now() < notOursUntil_)
            return current_;
        startingNow_ = true;
        const std::string program = program_;
        lock.unlock();
        ProcessPtr started = spawn(program);
        lock.lock();
        startingNow_ = false;
        current_ = std::move(started);
        starting_.notify_all();
        return current_;
    }

    // Hands the request to the helper. A full queue is a helper that has not yet taken the requests
    // before this one: it is waited for as long as it listens.
    Outcome send(const Process& process, const std::string& bytes, int reply, const WhileWaiting& wait)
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
        Silence silence(process, wait);
        for (;;) {
            if (sendmsg(process.control, &message, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0)
                return {Taken::Yes};
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return {Taken::Lost, "has closed its socket"};
            if (const Outcome outcome = silence.check(); outcome.taken != Taken::Yes)
                return outcome;
            pollfd room{process.control, POLLOUT, 0};
            poll(&room, 1, silence.pollFor());
        }
    }

    // Waits for the helper to say it has taken the request, handling the caller's events meanwhile.
    // A request that waits for a thread is told again when one takes it, however long the threads
    // before it take: the helper is then known to listen, and only its stopping or ending counts.
    static Outcome awaitTaking(Process& process, int fd, const WhileWaiting& wait)
    {
        Silence silence(process, wait);
        for (;;) {
            char word = 0;
            const ssize_t got = recv(fd, &word, 1, MSG_DONTWAIT);
            if (got == 1) {
                process.heard = true;
                switch (static_cast<Ack>(word)) {
                case Ack::Taken:
                    return {Taken::Yes};
                case Ack::Queued:
                    silence.heard();
                    continue;
                case Ack::NoThread:
                    warnOnce("the file helper cannot start a thread: files cannot be read now");
                    return {Taken::Failed};
                case Ack::Stuck:
                    return {Taken::Stuck};
                }
                return {Taken::Lost, "gave an acknowledgement of another version"};
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return {Taken::Lost, "closed a request without a word"};
            if (const Outcome outcome = silence.check(); outcome.taken != Taken::Yes)
                return outcome;
            pollfd ready{fd, POLLIN, 0};
            poll(&ready, 1, silence.pollFor());
        }
    }

    // A caller's wait for its helper: the caller's events handled every WaitCalledEvery, and the
    // helper looked at once it is late.
    class Silence {
    public:
        Silence(const Process& process, const WhileWaiting& wait) : process_(process), wait_(wait) {}

        // The helper has said it listens: only its stopping or ending ends the wait from now on.
        void heard() { heard_ = true; }

        // Yes while the caller is to go on waiting.
        Outcome check()
        {
            const auto now = Clock::now();
            if (now >= nextCall_) {
                nextCall_ = now + Limits::WaitCalledEvery;
                if (wait_ && !wait_())
                    return {Taken::GaveUp};
            }
            if (now - began_ >= Limits::AcknowledgedWithin && now >= nextLook_) {
                nextLook_ = now + Limits::LookedAtEvery;
                switch (liveness(process_)) {
                case Liveness::Stopped:
                    return {Taken::Lost, "is stopped and takes no request"};
                case Liveness::Ended:
                    return {Taken::Lost, "has ended"};
                case Liveness::Listening:
                    break;
                }
                if (!heard_ && now - began_ >= Limits::SilentAtMost)
                    return {Taken::Lost, "runs but has taken nothing for a long while"};
            }
            return {Taken::Yes};
        }

        int pollFor() const
        {
            const auto now = Clock::now();
            const auto look = now - began_ >= Limits::AcknowledgedWithin ? nextLook_ : began_ + Limits::AcknowledgedWithin;
            return milliseconds(std::max(Clock::duration::zero(), std::min(nextCall_, look) - now));
        }

    private:
        const Process& process_;
        const WhileWaiting& wait_;
        const Clock::time_point began_ = Clock::now();
        Clock::time_point nextCall_ = began_ + Limits::WaitCalledEvery;
        Clock::time_point nextLook_ = began_;
        bool heard_ = false;
    };

    // Ends a helper that is lost, unless another has taken its place meanwhile: true when the
    // request may be sent again. A program that ended by itself before it took a single request is
    // not this game's helper, and is not started again for a while.
    bool replace(const ProcessPtr& process, const char* why)
    {
        const bool ours = process->heard || !endedByItself(*process);
        const std::lock_guard lock(mutex_);
        if (process != current_)
            return true;
        if (!ours) {
            notOursLocked();
            return false;
        }
        qCDebug(filesLog, "the file helper %d %s; it is ended and another is started", process->pid, why);
        endLocked();
        return true;
    }

    // Every thread of the helper is held in the file system: it is replaced, unless enough helpers
    // ended so are still held already, when the request fails instead.
    bool replaceStuck(const ProcessPtr& process)
    {
        const std::lock_guard lock(mutex_);
        if (process != current_)
            return true;
        std::erase_if(ended_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
        if (ended_.size() >= static_cast<std::size_t>(Limits::EndedHelpersHeldAtMost)) {
            qCDebug(filesLog, "every thread of the file helper %d is held in the file system, as are those of %zu "
                              "helpers ended before it; the request fails",
                    process->pid, ended_.size());
            return false;
        }
        qCDebug(filesLog, "every thread of the file helper %d is held in the file system; it is ended and another is started",
                process->pid);
        endLocked();
        return true;
    }

    // Whether the helper ended of itself; a program that refuses to start ends within moments of
    // closing its socket.
    static bool endedByItself(const Process& process)
    {
        for (int look = 0; look < 50; ++look) {
            if (liveness(process) == Liveness::Ended)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    void notOursLocked()
    {
        int status = 0;
        const bool reaped = waitpid(current_->pid, &status, WNOHANG) == current_->pid;
        std::string how = "it took no request";
        if (reaped && WIFEXITED(status))
            how = "it ended with status " + std::to_string(WEXITSTATUS(status)) + " before it took a request";
        else if (reaped && WIFSIGNALED(status))
            how = "it was ended by signal " + std::to_string(WTERMSIG(status)) + " before it took a request";
        if (!reaped)
            ended_.push_back(current_->pid);
        if (!notOursSaid_.exchange(true))
            qCWarning(filesLog, "%s is not this game's file helper (version %s): %s; files cannot be read",
                      program_.c_str(), ProtocolVersion, how.c_str());
        current_.reset();
        notOursUntil_ = Clock::now() + Limits::NotOursAgainAfter;
    }

    // A helper ended here goes at once, unless a thread of it is held by a mount: it then goes with
    // that thread, and is reaped at a later request.
    void endLocked()
    {
        kill(current_->pid, SIGKILL);
        ended_.push_back(current_->pid);
        current_.reset();
    }

    void forgetEndedLocked(const ProcessPtr& process)
    {
        ended_.push_back(process->pid);
        if (current_ == process)
            current_.reset();
    }

    ProcessPtr spawn(const std::string& program)
    {
        if (program.empty()) {
            warnOnce("the file helper cannot be found: the game's own program file has gone");
            return {};
        }
        std::array<int, 2> pair{};
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair.data()) != 0) {
            warnOnce("the file helper cannot be started: " + std::string(std::strerror(errno)));
            return {};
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
            return {};
        }
        warned_ = false;
        qCDebug(filesLog) << "the file helper started as process" << pid;
        return std::make_shared<Process>(pid, pair[0]);
    }

    // The helper gets its socket on its fixed number, the standard streams on /dev/null (in a
    // sanitizer's build, standard error is the game's), nothing else of the game's, and the signals
    // as a new program has them. An error number, 0 when started.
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
#if defined(__SANITIZE_ADDRESS__)
        // A sanitizer's report of the helper goes where the game's own go.
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO}) {
#else
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
#endif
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
    static std::string programBesideTheGame()
    {
        std::error_code error;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
        if (error || self.empty() || self.front() != '/' || self.ends_with(" (deleted)"))
            return {};
        return std::filesystem::path(self).parent_path().string() + "/duplora-files";
    }

    static void warnOnce(const std::string& what)
    {
        Helper& helper = instance();
        if (helper.warned_.exchange(true))
            return;
        qCWarning(filesLog, "%s", what.c_str());
    }

    std::mutex mutex_;
    std::condition_variable starting_;
    bool startingNow_ = false;
    ProcessPtr current_;
    std::string program_;
    std::vector<pid_t> ended_;  // helpers ended and not yet reaped
    Clock::time_point notOursUntil_;
    std::atomic<bool> warned_ = false;
    std::atomic<bool> notOursSaid_ = false;
};

}  // namespace

int requestFromHelper(const FileProtocol::Request& request, const WhileWaiting& wait)
{
    return Helper::instance().request(request, wait);
}

void endFileHelperIfStopped()
{
    Helper::instance().endIfStopped();
}

void useFileHelperProgramForTesting(const std::string& program)
{
    Helper::instance().useProgram(program);
}
