// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The game's side of its file helper: starts it, hands it each request, and reads the answer while
// the caller handles its events. A helper that does not take a request in time is ended and
// another is started, which is asked again.
#include "FileAgent.h"

#include "platform/DirListing.h"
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

namespace {

using namespace FileProtocol;
using Clock = std::chrono::steady_clock;

Q_LOGGING_CATEGORY(filesLog, "duplora.files", QtWarningMsg)

constexpr auto CallEvery = std::chrono::milliseconds(50);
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
        auto nextCall = Clock::now() + CallEvery;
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
                nextCall = now + CallEvery;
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

// Reads an answer, calling the caller's wait at least every 100 ms; closes the socket when done.
class Answer {
public:
    Answer(int fd, WhileWaiting wait) : fd_(fd), wait_(std::move(wait)) {}
    ~Answer()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    bool valid() const { return fd_ >= 0; }

    bool read(void* data, std::size_t size)
    {
        auto* bytes = static_cast<char*>(data);
        while (size > 0) {
            if (begin_ < end_) {
                const std::size_t take = std::min(size, end_ - begin_);
                std::memcpy(bytes, buffer_.data() + begin_, take);
                begin_ += take;
                bytes += take;
                size -= take;
                continue;
            }
            // A large read goes straight to its place.
            const bool direct = size >= buffer_.size();
            const std::size_t got = receive(direct ? bytes : buffer_.data(), direct ? size : buffer_.size());
            if (got == 0)
                return false;
            if (direct) {
                bytes += got;
                size -= got;
            } else {
                begin_ = 0;
                end_ = got;
            }
        }
        return true;
    }

    // Reads one name of a list; an empty name ends it.
    bool readName(std::string& name)
    {
        std::uint32_t length = 0;
        if (!read(&length, sizeof length))
            return false;
        name.resize(length);
        return read(name.data(), length);
    }

private:
    // Waits for bytes; 0 when the answer ended or the wait was given up.
    std::size_t receive(char* into, std::size_t size)
    {
        for (;;) {
            if (!keepWaiting())
                return 0;
            const ssize_t got = recv(fd_, into, size, MSG_DONTWAIT);
            if (got > 0)
                return static_cast<std::size_t>(got);
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return 0;
            pollfd ready{fd_, POLLIN, 0};
            poll(&ready, 1, static_cast<int>(CallEvery.count()));
        }
    }

    bool keepWaiting()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < nextCall_)
            return true;
        nextCall_ = now + CallEvery;
        return !wait_ || wait_();
    }

    int fd_;
    WhileWaiting wait_;
    std::array<char, 65536> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::chrono::steady_clock::time_point nextCall_ = std::chrono::steady_clock::now() + CallEvery;
};

// One subject place's answer, read as it comes alongside the others'.
struct SubjectStream {
    int fd = -1;
    std::string pending;
    std::vector<std::string> names;
    bool ended = false;
    bool complete = false;  // its end came, not only the end of the socket

    // Takes what has come; false once the answer has ended.
    bool take()
    {
        std::array<char, 65536> buffer{};
        bool closed = false;
        for (;;) {
            const ssize_t got = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got > 0) {
                pending.append(buffer.data(), static_cast<std::size_t>(got));
                continue;
            }
            closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            break;
        }
        std::size_t at = 0;
        while (!ended && pending.size() - at >= sizeof(std::uint32_t)) {
            std::uint32_t length = 0;
            std::memcpy(&length, pending.data() + at, sizeof length);
            if (length == 0) {
                ended = true;
                complete = true;
                break;
            }
            if (pending.size() - at - sizeof length < length)
                break;
            names.emplace_back(pending.data() + at + sizeof length, length);
            at += sizeof length + length;
        }
        pending.erase(0, at);
        ended = ended || closed;
        return !ended;
    }
};

}  // namespace

std::optional<std::vector<std::string>> listPictureNames(const std::string& folder, const WhileWaiting& wait)
{
    Answer answer(Helper::instance().request({Op::ListPictures, false, 0, folder}, wait), wait);
    std::uint32_t listed = 0;
    if (!answer.valid() || !answer.read(&listed, sizeof listed) || listed == 0)
        return std::nullopt;
    std::vector<std::string> names;
    for (std::string name; answer.readName(name);) {
        if (name.empty())
            return names;
        names.push_back(std::move(name));
    }
    return std::nullopt;
}

std::vector<std::vector<std::string>> listSubjects(const std::vector<SubjectPlace>& places,
                                                   std::chrono::steady_clock::time_point deadline,
                                                   const WhileWaiting& wait)
{
    const WhileWaiting inTime = [&] { return Clock::now() < deadline && (!wait || wait()); };
    std::vector<SubjectStream> streams(places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        streams[i].fd = Helper::instance().request({Op::ListSubjects, places[i].writeBitCounts, 0, places[i].folder}, inTime);
        streams[i].ended = streams[i].fd < 0;
    }
    for (;;) {
        std::vector<pollfd> open;
        for (SubjectStream& stream : streams) {
            if (!stream.ended && stream.take())
                open.push_back({stream.fd, POLLIN, 0});
        }
        const auto now = std::chrono::steady_clock::now();
        if (open.empty() || now >= deadline || (wait && !wait()))
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1);
        poll(open.data(), open.size(), static_cast<int>(std::min(left, std::chrono::milliseconds(CallEvery)).count()));
    }
    std::vector<std::vector<std::string>> subjects;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        SubjectStream& stream = streams[i];
        if (!stream.complete)
            qCDebug(filesLog) << "the subject scan of" << places[i].folder.c_str()
                              << "ended before every entry had answered; the rest are left out";
        if (stream.fd >= 0)
            close(stream.fd);
        sortAsListed(stream.names);
        subjects.push_back(std::move(stream.names));
    }
    return subjects;
}

std::optional<std::string> readFile(const std::string& path, const std::function<std::size_t(std::uint64_t)>& allow,
                                    const WhileWaiting& wait, std::uint64_t most)
{
    Answer answer(Helper::instance().request({Op::Read, false, most, path}, wait), wait);
    std::uint8_t opened = 0;
    std::uint64_t size = 0;
    if (!answer.valid() || !answer.read(&opened, 1) || !opened || !answer.read(&size, sizeof size))
        return std::nullopt;
    const std::uint64_t allowed = allow(size);
    if (allowed == 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::min(size, allowed)));
    for (;;) {
        std::uint32_t length = 0;
        if (!answer.read(&length, sizeof length) || length == ReadFailed)
            return std::nullopt;
        if (length == EndOfList)
            return bytes;
        if (bytes.size() + length > allowed)
            return std::nullopt;
        const std::size_t at = bytes.size();
        bytes.resize(at + length);
        if (!answer.read(bytes.data() + at, length))
            return std::nullopt;
    }
}

std::optional<std::string> readFileUpTo(const std::string& path, std::size_t limit, const WhileWaiting& wait)
{
    // An empty file is read with a limit of one byte: 0 would give the read up.
    std::optional<std::string> bytes =
        readFile(path, [limit](std::uint64_t) { return std::max<std::size_t>(limit, 1); }, wait, limit);
    if (bytes && bytes->size() > limit)
        return std::nullopt;
    return bytes;
}

bool makeFolders(const std::string& path, const WhileWaiting& wait)
{
    Answer answer(Helper::instance().request({Op::MakeFolders, false, 0, path}, wait), wait);
    std::uint8_t made = 0;
    return answer.valid() && answer.read(&made, 1) && made == 1;
}
