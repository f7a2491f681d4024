// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Every file-system call of the game, made by a process of its own that answers each request on a
// thread of its own.
#include "FileAgent.h"

#include "game/PictureName.h"
#include "platform/DirListing.h"
#include "platform/FileRead.h"
#include "platform/PlayerDir.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <semaphore>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A request is one datagram on the agent's control socket: this header, then the path's bytes, with
// the socket for the answer (and for a stall, the release pipe) passed along.
enum class Op : std::uint8_t { ListPictures = 1, ListSubjects, Read, MakeFolders, Stall };

struct Header {
    Op op;
    std::uint8_t flag;
    std::uint64_t limit;  // the most bytes a read may give
};

constexpr std::size_t MaxPathBytes = 65536;
// Ends a list of names, and ends a file's bytes when it was read whole.
constexpr std::uint32_t EndOfList = 0;
// Ends a file's bytes when the read failed or the file held more than was allowed.
constexpr std::uint32_t ReadFailed = 0xFFFFFFFF;
constexpr std::size_t ChunkBytes = std::size_t{256} << 10;
// How many entries of one folder are examined at once; an entry whose examination never ends holds
// one of these for ever, and the folder's scan then ends at the caller's deadline.
constexpr std::ptrdiff_t ExaminedAtOnce = 16;
constexpr auto CallEvery = std::chrono::milliseconds(50);

// ---- The agent's side -------------------------------------------------------------------------

bool sendAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool sendName(int fd, const std::string& name)
{
    const auto length = static_cast<std::uint32_t>(name.size());
    return sendAll(fd, &length, sizeof length) && sendAll(fd, name.data(), name.size());
}

bool sendWord(int fd, std::uint32_t word)
{
    return sendAll(fd, &word, sizeof word);
}

void appendWord(std::string& to, std::uint32_t word)
{
    to.append(reinterpret_cast<const char*>(&word), sizeof word);
}

struct Stall {
    std::mutex mutex;
    std::string marker;
    int releaseFd = -1;
};

Stall& stall()
{
    static Stall* const state = new Stall;  // never destroyed: threads may stall while the agent ends
    return *state;
}

void stallIfMarked(const std::string& path)
{
    int release = -1;
    {
        Stall& s = stall();
        const std::lock_guard lock(s.mutex);
        if (s.marker.empty() || path.find(s.marker) == std::string::npos)
            return;
        release = dup(s.releaseFd);
    }
    char byte = 0;
    for (;;) {
        const ssize_t got = read(release, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }
    close(release);
}

void serveListPictures(int reply, const std::string& folder)
{
    stallIfMarked(folder);
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        sendWord(reply, 0);
        return;
    }
    try {
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name.front() != '.' && isPictureName(name))
                names.emplace_back(name);
        }
    } catch (...) {
        closedir(dir);
        throw;
    }
    closedir(dir);
    sortAsListed(names);
    // The whole answer in one buffer: a send per name would cost more than the listing.
    std::string answer;
    appendWord(answer, 1);
    for (const std::string& name : names) {
        appendWord(answer, static_cast<std::uint32_t>(name.size()));
        answer += name;
    }
    appendWord(answer, EndOfList);
    names = {};
    sendAll(reply, answer.data(), answer.size());
}

// One folder's scan for subjects: entries whose kind the listing gives are answered at once, the
// others once examined, each on a thread of its own, so that one entry that never answers holds up
// no other.
struct SubjectScan {
    SubjectScan(int reply, std::string folder, bool writeBitCounts)
        : reply(reply), folder(std::move(folder)), writeBitCounts(writeBitCounts)
    {
    }
    ~SubjectScan() { close(reply); }

    void answer(const std::string& name)
    {
        const std::lock_guard lock(sending);
        sendName(reply, name);
    }

    // An entry whose attributes cannot be read counts as a subject.
    void examine(const std::string& name)
    {
        const std::string path = folder + name;
        stallIfMarked(path);
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 ||
            (S_ISDIR(info.st_mode) && (!writeBitCounts || (info.st_mode & S_IWUSR) != 0)))
            answer(name);
    }

    const int reply;
    const std::string folder;
    const bool writeBitCounts;
    std::mutex sending;
    std::counting_semaphore<ExaminedAtOnce> slots{ExaminedAtOnce};
};

void serveListSubjects(int reply, const std::string& folder, bool writeBitCounts)
{
    auto scan = std::make_shared<SubjectScan>(dup(reply), folder, writeBitCounts);
    stallIfMarked(folder);
    OpenFolder dir(opendir(folder.c_str()));
    if (dir) {
        std::vector<std::string> unknown;
        while (const dirent* entry = readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (name.front() == '.')
                continue;
            if (entry->d_type == DT_DIR && !writeBitCounts)
                scan->answer(name);
            else if (entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
                unknown.push_back(name);
        }
        dir.reset();
        std::vector<std::thread> examining;
        for (const std::string& name : unknown) {
            scan->slots.acquire();
            try {
                std::thread([scan, name] {
                    scan->examine(name);
                    scan->slots.release();
                }).detach();
            } catch (const std::system_error&) {
                scan->slots.release();
                scan->examine(name);
            }
        }
        // Every examination has ended once all its places are free again.
        for (std::ptrdiff_t i = 0; i < ExaminedAtOnce; ++i)
            scan->slots.acquire();
    }
    scan->answer({});  // the empty name ends the list
}

// The file's length as the file system gives it, then its bytes in chunks, sent without waiting for
// the caller: a caller that does not want them closes its end, and the socket's own buffer is all
// that is read ahead of it.
void serveRead(int reply, const std::string& path, std::uint64_t limit)
{
    stallIfMarked(path);
    ReadOnlyFile file(path);
    std::string out;
    out.push_back(file.isOpen() ? 1 : 0);
    if (!file.isOpen()) {
        sendAll(reply, out.data(), out.size());
        return;
    }
    const std::uint64_t size = file.size();
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    // A small file is read in one chunk of its own size and one read that finds the end.
    const auto chunk = static_cast<std::size_t>(std::clamp<std::uint64_t>(size + 1, 4096, ChunkBytes));
    std::uint64_t total = 0;
    for (;;) {
        // Each chunk is its length, then its bytes, read straight into place.
        const std::size_t at = out.size();
        out.resize(at + sizeof(std::uint32_t) + chunk);
        const long got = file.readSome(out.data() + at + sizeof(std::uint32_t), chunk);
        total += got > 0 ? static_cast<std::uint64_t>(got) : 0;
        const std::uint32_t length = got < 0 || total > limit ? ReadFailed : static_cast<std::uint32_t>(got);
        std::memcpy(out.data() + at, &length, sizeof length);
        out.resize(at + sizeof length + (length == ReadFailed ? 0 : length));
        if (!sendAll(reply, out.data(), out.size()) || length == ReadFailed || length == EndOfList)
            return;
        out.clear();
    }
}

void serveMakeFolders(int reply, const std::string& path)
{
    stallIfMarked(path);
    const std::uint8_t made = makeDirectories(path) ? 1 : 0;
    sendAll(reply, &made, 1);
}

void serveStall(int reply, const std::string& marker, int releaseFd)
{
    {
        Stall& s = stall();
        const std::lock_guard lock(s.mutex);
        if (s.releaseFd >= 0)
            close(s.releaseFd);
        s.marker = marker;
        s.releaseFd = releaseFd;
    }
    const std::uint8_t done = 1;
    sendAll(reply, &done, 1);
}

void serve(Header header, std::string path, int reply, int extra)
{
    try {
        switch (header.op) {
        case Op::ListPictures:
            serveListPictures(reply, path);
            break;
        case Op::ListSubjects:
            serveListSubjects(reply, path, header.flag != 0);
            break;
        case Op::Read:
            serveRead(reply, path, header.limit);
            break;
        case Op::MakeFolders:
            serveMakeFolders(reply, path);
            break;
        case Op::Stall:
            serveStall(reply, path, extra);
            extra = -1;
            break;
        }
    } catch (const std::exception&) {
        // Out of memory or threads: the caller sees the answer end early, as a failure.
    }
    close(reply);
    if (extra >= 0)
        close(extra);
}

// The agent's threads. A request goes to a thread that waits for work, or to a new one when none
// does: a thread held by a mount that does not answer holds up no other request.
class Workers {
public:
    void run(std::function<void()> job)
    {
        std::unique_lock lock(mutex_);
        jobs_.push_back(std::move(job));
        if (jobs_.size() > idle_) {
            try {
                std::thread(&Workers::work, this).detach();
            } catch (const std::system_error&) {
                // The threads there are take the request in their turn.
            }
        }
        lock.unlock();
        ready_.notify_one();
    }

private:
    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            ready_.wait(lock, [this] { return !jobs_.empty(); });
            --idle_;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::size_t idle_ = 0;
};

[[noreturn]] void runAgent(int control)
{
    // Nothing of the game's is kept open here: a display connection held by the agent would keep the
    // game's windows on the screen after the game has gone.
    if (control != 3) {
        dup2(control, 3);
        control = 3;
    }
    close_range(4, ~0U, 0);
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        close(nothing);
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);

    auto* workers = new Workers;  // never destroyed: the agent ends with _exit
    std::vector<char> buffer(sizeof(Header) + MaxPathBytes);
    for (;;) {
        iovec data{buffer.data(), buffer.size()};
        alignas(cmsghdr) std::array<char, CMSG_SPACE(2 * sizeof(int))> control_buffer{};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control_buffer.data();
        message.msg_controllen = control_buffer.size();
        const ssize_t got = recvmsg(control, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            _exit(0);  // the game has gone; threads held by a mount end with its answer
        std::array<int, 2> fds{-1, -1};
        if (const cmsghdr* passed = CMSG_FIRSTHDR(&message);
            passed != nullptr && passed->cmsg_level == SOL_SOCKET && passed->cmsg_type == SCM_RIGHTS) {
            const std::size_t count = (passed->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            std::memcpy(fds.data(), CMSG_DATA(passed), std::min<std::size_t>(count, 2) * sizeof(int));
        }
        if (fds[0] < 0 || static_cast<std::size_t>(got) < sizeof(Header) || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
            for (int fd : fds) {
                if (fd >= 0)
                    close(fd);
            }
            continue;
        }
        Header header{};
        std::memcpy(&header, buffer.data(), sizeof header);
        std::string path(buffer.data() + sizeof header, static_cast<std::size_t>(got) - sizeof header);
        try {
            workers->run([header, path = std::move(path), fds] { serve(header, path, fds[0], fds[1]); });
        } catch (const std::exception&) {
            close(fds[0]);
            if (fds[1] >= 0)
                close(fds[1]);
        }
    }
}

// ---- The game's side --------------------------------------------------------------------------

class Agent {
public:
    static Agent& instance()
    {
        static Agent* const agent = new Agent;  // never destroyed: the agent goes with the game
        return *agent;
    }

    // Sends a request; the socket of its answer, or -1 when the agent cannot be reached.
    int request(Header header, const std::string& path, int extra = -1)
    {
        if (path.size() > MaxPathBytes)
            return -1;
        std::array<int, 2> pair{};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) != 0)
            return -1;
        const std::lock_guard lock(mutex_);
        bool sent = false;
        for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
            if (control_ < 0 || attempt > 0)
                restart();
            sent = control_ >= 0 && sendRequest(header, path, pair[1], extra);
        }
        close(pair[1]);
        if (!sent) {
            close(pair[0]);
            return -1;
        }
        return pair[0];
    }

    int process()
    {
        const std::lock_guard lock(mutex_);
        if (control_ < 0)
            restart();
        return pid_;
    }

private:
    bool sendRequest(Header header, const std::string& path, int reply, int extra)
    {
        std::string body(sizeof header, '\0');
        std::memcpy(body.data(), &header, sizeof header);
        body += path;
        iovec data{body.data(), body.size()};
        const int count = extra >= 0 ? 2 : 1;
        alignas(cmsghdr) std::array<char, CMSG_SPACE(2 * sizeof(int))> control_buffer{};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control_buffer.data();
        message.msg_controllen = CMSG_SPACE(count * sizeof(int));
        cmsghdr* passed = CMSG_FIRSTHDR(&message);
        passed->cmsg_level = SOL_SOCKET;
        passed->cmsg_type = SCM_RIGHTS;
        passed->cmsg_len = CMSG_LEN(count * sizeof(int));
        const std::array<int, 2> fds{reply, extra};
        std::memcpy(CMSG_DATA(passed), fds.data(), count * sizeof(int));
        for (;;) {
            if (sendmsg(control_, &message, MSG_NOSIGNAL) >= 0)
                return true;
            if (errno != EINTR)
                return false;
        }
    }

    // Starts the agent, after ending one that no longer answers.
    void restart()
    {
        if (control_ >= 0)
            close(control_);
        control_ = -1;
        if (pid_ > 0)
            waitpid(pid_, nullptr, WNOHANG);
        pid_ = -1;
        std::array<int, 2> pair{};
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair.data()) != 0)
            return;
        const pid_t pid = fork();
        if (pid == 0)
            runAgent(pair[1]);
        close(pair[1]);
        if (pid < 0) {
            close(pair[0]);
            return;
        }
        control_ = pair[0];
        pid_ = pid;
    }

    std::mutex mutex_;
    int control_ = -1;
    pid_t pid_ = -1;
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

    bool write(const void* data, std::size_t size) { return sendAll(fd_, data, size); }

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

// The agent is started before main, while the process has a single thread: a process forked later
// copies whatever lock another thread holds at that moment, and its first allocation could wait on it
// for ever. Only an agent that has gone is started again later.
const int startedBeforeMain = Agent::instance().process();

}  // namespace

std::optional<std::vector<std::string>> listPictureNames(const std::string& folder, const WhileWaiting& wait)
{
    Answer answer(Agent::instance().request({Op::ListPictures, 0, 0}, folder), wait);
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
    std::vector<SubjectStream> streams(places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        streams[i].fd = Agent::instance().request({Op::ListSubjects, places[i].writeBitCounts ? std::uint8_t{1} : std::uint8_t{0}, 0},
                                                  places[i].folder);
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
    for (SubjectStream& stream : streams) {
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
    Answer answer(Agent::instance().request({Op::Read, 0, most}, path), wait);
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
    Answer answer(Agent::instance().request({Op::MakeFolders, 0, 0}, path), wait);
    std::uint8_t made = 0;
    return answer.valid() && answer.read(&made, 1) && made == 1;
}

void stallFileSystemForTesting(const std::string& marker, int releaseFd)
{
    Answer answer(Agent::instance().request({Op::Stall, 0, 0}, marker, releaseFd), nullptr);
    std::uint8_t done = 0;
    answer.read(&done, 1);
}

int fileAgentProcess()
{
    return Agent::instance().process();
}
