// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The game's side of its file helper: each call a request, its answer read while the caller
// handles its events.
#include "FileAgent.h"

#include "platform/DirListing.h"
#include "platform/FileProtocol.h"
#include "platform/HelperConnection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace FileProtocol;
using Clock = std::chrono::steady_clock;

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
    int fd() const { return fd_; }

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

    // Reads one name of a list; an empty name ends it. A length no name has breaks the answer.
    bool readName(std::string& name)
    {
        std::uint32_t length = 0;
        if (!read(&length, sizeof length) || length > MaxNameBytes)
            return false;
        name.resize(length);
        return read(name.data(), length);
    }

    // Reads the error number that follows a failure; 0 when the answer ends first.
    int readError()
    {
        std::uint32_t error = 0;
        return read(&error, sizeof error) ? static_cast<int>(error) : 0;
    }

private:
    // Waits for bytes; 0 when the answer ended or the wait was given up. A helper silent for a while
    // is looked at: one that has stopped is ended, and its answers end with it.
    std::size_t receive(char* into, std::size_t size)
    {
        const auto began = Clock::now();
        auto nextLook = began + Limits::AcknowledgedWithin;
        for (;;) {
            if (!keepWaiting())
                return 0;
            const ssize_t got = recv(fd_, into, size, MSG_DONTWAIT);
            if (got > 0)
                return static_cast<std::size_t>(got);
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return 0;
            if (const auto now = Clock::now(); now >= nextLook) {
                nextLook = now + Limits::LookedAtEvery;
                endFileHelperIfStopped();
            }
            pollfd ready{fd_, POLLIN, 0};
            poll(&ready, 1, static_cast<int>(WaitCalledEvery.count()));
        }
    }

    bool keepWaiting()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < nextCall_)
            return true;
        nextCall_ = now + WaitCalledEvery;
        return !wait_ || wait_();
    }

    int fd_;
    WhileWaiting wait_;
    std::array<char, 65536> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::chrono::steady_clock::time_point nextCall_ = std::chrono::steady_clock::now() + WaitCalledEvery;
};

// One subject place's answer, read as it comes alongside the others'.
struct SubjectStream {
    int fd = -1;
    std::string pending;
    std::vector<std::string> names;
    bool listed = false;    // the word that the folder could be listed has come
    int error = 0;          // why it could not be listed, or why the answer broke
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
        if (!listed && pending.size() >= 2 * sizeof(std::uint32_t)) {
            std::uint32_t word = 0;
            std::memcpy(&word, pending.data(), sizeof word);
            if (word != 1) {
                std::memcpy(&word, pending.data() + sizeof word, sizeof word);
                error = static_cast<int>(word);
                ended = true;
                return false;
            }
            listed = true;
            at = sizeof word;
        }
        while (listed && !ended && pending.size() - at >= sizeof(std::uint32_t)) {
            std::uint32_t length = 0;
            std::memcpy(&length, pending.data() + at, sizeof length);
            if (length == 0) {
                ended = true;
                complete = true;
                break;
            }
            if (length > MaxNameBytes) {
                error = EPROTO;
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

}  // namespace

// Reads a list of names up to its end; false when the answer ends first or breaks.
bool readNames(Answer& answer, std::vector<std::string>& names)
{
    for (std::string name; answer.readName(name);) {
        if (name.empty())
            return true;
        names.push_back(std::move(name));
    }
    return false;
}

std::optional<std::vector<std::string>> listPictureNames(const std::string& folder, const WhileWaiting& wait,
                                                         std::vector<std::string>* passedOver)
{
    Answer answer(requestFromHelper({Op::ListPictures, false, 0, folder}, wait), wait);
    std::uint32_t listed = 0;
    if (!answer.valid() || !answer.read(&listed, sizeof listed))
        return std::nullopt;
    if (listed != 1) {
        const int error = answer.readError();
        qCWarning(filesLog, "the pictures of %s cannot be listed: %s", folder.c_str(), std::strerror(error));
        return std::nullopt;
    }
    std::vector<std::string> names;
    std::vector<std::string> others;
    if (!readNames(answer, names) || !readNames(answer, others))
        return std::nullopt;
    if (passedOver != nullptr)
        *passedOver = std::move(others);
    return names;
}

std::vector<std::vector<std::string>> listSubjects(const std::vector<SubjectPlace>& places,
                                                   std::chrono::steady_clock::time_point deadline,
                                                   const WhileWaiting& wait)
{
    const WhileWaiting inTime = [&] { return Clock::now() < deadline && (!wait || wait()); };
    std::vector<SubjectStream> streams(places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        streams[i].fd = requestFromHelper({Op::ListSubjects, places[i].writeBitCounts, 0, places[i].folder}, inTime);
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
        poll(open.data(), open.size(), static_cast<int>(std::min(left, std::chrono::milliseconds(WaitCalledEvery)).count()));
    }
    std::vector<std::vector<std::string>> subjects;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        SubjectStream& stream = streams[i];
        if (stream.error != 0)
            qCWarning(filesLog, "no subject is looked for in %s: %s", places[i].folder.c_str(), std::strerror(stream.error));
        else if (!stream.complete)
            qCDebug(filesLog) << "the subject scan of" << places[i].folder.c_str()
                              << "ended before every entry had answered; the rest are left out";
        if (stream.fd >= 0)
            close(stream.fd);
        sortAsListed(stream.names);
        subjects.push_back(std::move(stream.names));
    }
    return subjects;
}

namespace {

std::atomic<std::uint64_t> readFromFiles{0};

// The folders whose reads the helper refuses because a call there is held, each with when the first
// refusal came; a folder is forgotten once a read there is answered. Beside them, when each open
// asked of the helper began, until its answer came: one whose caller gave it up stays, as the
// helper's call may still be held, until a read in its folder is answered.
class RefusingFolders {
public:
    // Whether a read refused in `folder` now is to be asked again: true until the folder has refused
    // reads for the time a held call is given, or an open there has waited a picture's whole time
    // (the held call is no younger), after which the folder is taken as hung.
    bool askAgain(const std::string& folder)
    {
        const auto now = Clock::now();
        const std::lock_guard lock(mutex_);
        // A folder refused long ago had its call returned, or the helper asks it again by now.
        std::erase_if(since_, [&](const auto& entry) { return now - entry.second >= Limits::HeldFolderAskedAgainAfter; });
        forgetOldOpens(now);
        auto& firstRefused = since_.try_emplace(folder, now).first->second;
        for (const auto& [id, open] : asked_) {
            if (open.folder == folder && now - open.began >= Limits::PictureOverdue)
                firstRefused = std::min(firstRefused, now - Limits::HeldFolderWaitedFor);
        }
        return now - firstRefused < Limits::HeldFolderWaitedFor;
    }

    void answered(const std::string& folder)
    {
        const std::lock_guard lock(mutex_);
        since_.erase(folder);
        std::erase_if(asked_, [&](const auto& entry) { return entry.second.givenUp && entry.second.folder == folder; });
    }

    // An open asked of the helper; its number is given to opened() once its answer has come, or its
    // caller gave it up with the helper's call perhaps still held.
    std::uint64_t opening(const std::string& folder)
    {
        const auto now = Clock::now();
        const std::lock_guard lock(mutex_);
        forgetOldOpens(now);
        asked_.emplace(++lastId_, Open{folder, now, false});
        return lastId_;
    }

    void opened(std::uint64_t id, bool answered)
    {
        const std::lock_guard lock(mutex_);
        if (const auto open = asked_.find(id); open != asked_.end()) {
            if (answered)
                asked_.erase(open);
            else
                open->second.givenUp = true;
        }
    }

private:
    // Called with the lock held: an open given up long ago had its call returned, or the helper asks
    // its folder again by now.
    void forgetOldOpens(Clock::time_point now)
    {
        std::erase_if(asked_, [&](const auto& entry) {
            return entry.second.givenUp && now - entry.second.began >= Limits::HeldFolderAskedAgainAfter;
        });
    }

    struct Open {
        std::string folder;
        Clock::time_point began;
        bool givenUp;
    };

    std::mutex mutex_;
    std::map<std::string, Clock::time_point> since_;
    std::map<std::uint64_t, Open> asked_;
    std::uint64_t lastId_ = 0;
};

RefusingFolders& refusingFolders()
{
    static RefusingFolders* const folders = new RefusingFolders;  // a decode worker may outlive main
    return *folders;
}

// Waits until a refused read is to be asked again, calling the caller's wait at least every 50 ms;
// false when the caller gave the wait up.
bool pauseBeforeAskingAgain(const WhileWaiting& wait)
{
    const auto due = Clock::now() + Limits::HeldFolderAskedEvery;
    for (auto now = Clock::now(); now < due; now = Clock::now()) {
        std::this_thread::sleep_for(std::min<Clock::duration>(due - now, Limits::WaitCalledEvery));
        if (wait && !wait())
            return false;
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

class FileReader::Stream : public Answer {
public:
    using Answer::Answer;
};

FileReader::FileReader(const std::string& path, WhileWaiting wait, std::uint64_t most) : path_(path)
{
    // A folder in which a call is held refuses reads with ETIMEDOUT until that call returns: on a
    // slow mount that is a moment, and the read is asked again rather than lost.
    const std::string folder = folderOf(path);
    for (;;) {
        const std::uint64_t open = refusingFolders().opening(folder);
        stream_ = std::make_unique<Stream>(requestFromHelper({Op::Read, false, most, path}, wait), wait);
        std::uint8_t opened = 0;
        const bool answered = stream_->valid() && stream_->read(&opened, 1);
        // A request the helper never took holds no call of it.
        refusingFolders().opened(open, answered || !stream_->valid());
        if (!answered)
            return;
        if (opened == 1)
            break;
        const int error = stream_->readError();
        if (error == ETIMEDOUT && refusingFolders().askAgain(folder)) {
            stream_.reset();
            if (pauseBeforeAskingAgain(wait))
                continue;
            return;
        }
        if (error != ETIMEDOUT)
            refusingFolders().answered(folder);
        qCDebug(filesLog, "%s cannot be read: %s", path.c_str(), std::strerror(error));
        return;
    }
    refusingFolders().answered(folder);
    open_ = stream_->read(&size_, sizeof size_);
    lengthNow_ = size_;
}

FileReader::~FileReader() = default;

void FileReader::close()
{
    stream_.reset();
    open_ = false;
}

bool FileReader::ask(std::uint64_t offset, std::uint64_t length, std::uint64_t& lengthNow)
{
    if (!open_)
        return false;
    const std::string request = encode(Range{offset, length});
    ++ranges_;
    // Nothing else is on its way to the helper: the socket's buffer takes the request at once.
    if (send(stream_->fd(), request.data(), request.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(request.size()) ||
        !stream_->read(&lengthNow, sizeof lengthNow)) {
        open_ = false;
        return false;
    }
    lengthNow_ = lengthNow;
    return true;
}

// Takes the chunks of one range up to its end; false when it broke, failed or brought more than
// `most` bytes.
bool FileReader::receive(std::string& to, std::size_t most)
{
    std::size_t got = 0;
    for (;;) {
        std::uint32_t length = 0;
        if (!stream_->read(&length, sizeof length))
            break;
        if (length == ReadFailed) {
            const int error = stream_->readError();
            qCDebug(filesLog, "%s cannot be read: %s", path_.c_str(), std::strerror(error));
            break;
        }
        if (length == EndOfList)
            return true;
        if (length > most - got)
            break;
        const std::size_t at = to.size();
        to.resize(at + length);
        if (!stream_->read(to.data() + at, length))
            break;
        got += length;
        bytesRead_ += length;
        readFromFiles += length;
    }
    open_ = false;
    return false;
}

bool FileReader::read(std::string& to, std::uint64_t offset, std::size_t length)
{
    std::uint64_t lengthNow = 0;
    if (!ask(offset, length, lengthNow))
        return false;
    const std::size_t before = to.size();
    if (!receive(to, length))
        return false;
    if (lengthNow != size_) {
        qCDebug(filesLog, "%s changed its length while it was read", path_.c_str());
        return false;
    }
    return to.size() - before == length;
}

bool FileReader::readToEnd(std::string& to, std::uint64_t offset, std::size_t allowed)
{
    std::uint64_t lengthNow = 0;
    if (to.size() > allowed || !ask(offset, ToTheEnd, lengthNow))
        return false;
    to.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(allowed, to.size() + (lengthNow > offset ? lengthNow - offset : 0))));
    return receive(to, allowed - to.size());
}

std::uint64_t bytesReadFromFiles()
{
    return readFromFiles;
}

std::optional<std::string> readFile(const std::string& path, const std::function<std::size_t(std::uint64_t)>& allow,
                                    const WhileWaiting& wait, std::uint64_t most)
{
    FileReader file(path, wait, most);
    if (!file.isOpen())
        return std::nullopt;
    const std::size_t allowed = allow(file.size());
    std::string bytes;
    if (allowed == 0 || !file.readToEnd(bytes, 0, allowed))
        return std::nullopt;
    return bytes;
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
    Answer answer(requestFromHelper({Op::MakeFolders, false, 0, path}, wait), wait);
    std::uint8_t made = 0;
    if (!answer.valid() || !answer.read(&made, 1))
        return false;
    if (made != 1)
        qCWarning(filesLog, "the folder %s cannot be made: %s", path.c_str(), std::strerror(answer.readError()));
    return made == 1;
}
