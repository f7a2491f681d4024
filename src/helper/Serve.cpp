// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the file helper does for each kind of request: the listing, the examination, the read or
// the folders, its answer written to the request's own socket.
#include "Serve.h"

#include "Workers.h"
#include "game/PictureName.h"
#include "platform/DirListing.h"
#include "platform/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

using namespace FileProtocol;
using Clock = std::chrono::steady_clock;
using InFileSystem = Workers::InFileSystem;

// The folder a path is in, ending in "/": where a mount that holds a call on the path is.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string asFolder(const std::string& path)
{
    return !path.empty() && path.back() == '/' ? path : path + "/";
}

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

bool sendAll(int fd, const std::string& bytes)
{
    return sendAll(fd, bytes.data(), bytes.size());
}

// Reads the next entry of a folder as a call in the file system; null at the end.
const dirent* nextEntry(DIR* dir, const std::string& folder)
{
    const InFileSystem call(folder);
    return readdir(dir);
}

OpenFolder openFolder(const std::string& folder)
{
    const InFileSystem call(folder);
    return OpenFolder(opendir(folder.c_str()));
}

// Closing is a call in the file system too: a FUSE or network file system may hold a close (its
// flush) as long as a read. Closes what `open` holds, as such a call, when the scope ends.
template <typename Pointer>
class ClosedInFileSystem {
public:
    ClosedInFileSystem(Pointer& open, const std::string& folder) : open_(open), folder_(folder) {}
    ~ClosedInFileSystem()
    {
        const InFileSystem call(folder_);
        open_.reset();
    }
    ClosedInFileSystem(const ClosedInFileSystem&) = delete;
    ClosedInFileSystem& operator=(const ClosedInFileSystem&) = delete;

private:
    Pointer& open_;
    const std::string& folder_;
};

void serveListPictures(int reply, const std::string& folder)
{
    std::vector<std::string> names;
    std::vector<std::string> passedOver;
    {
        OpenFolder dir = openFolder(folder);
        const ClosedInFileSystem closing(dir, folder);
        if (!dir) {
            sendAll(reply, failedAnswer(Op::ListPictures, errno));
            return;
        }
        while (const dirent* entry = nextEntry(dir.get(), folder)) {
            const std::string_view name = entry->d_name;
            if (name.front() == '.')
                continue;
            if (isPictureName(name))
                names.emplace_back(name);
            else if (entry->d_type != DT_DIR && passedOver.size() < Limits::PassedOverNamesAtMost)
                passedOver.emplace_back(name);
        }
    }
    sortAsListed(names);
    sortAsListed(passedOver);
    // The whole answer in one buffer: a send per name would cost more than the listing.
    std::string answer;
    appendWord(answer, 1);
    for (const std::string& name : names)
        appendName(answer, name);
    appendWord(answer, EndOfList);
    for (const std::string& name : passedOver)
        appendName(answer, name);
    appendWord(answer, EndOfList);
    names = {};
    sendAll(reply, answer);
}

// One folder's scan for subjects. Entries whose kind the listing gives are answered at once; the
// others are examined by a few jobs that take them in turn, so that one entry that never answers
// holds up only its own thread. When every examiner has been held on its entry for a moment, as by
// links into a mount that does not answer, another is started beside them: entries held in the file
// system stand in front of healthy ones in no particular order. The serving thread sends what has
// been found every few milliseconds, and leaves the scan to its examiners once the caller has gone.
class SubjectScan {
public:
    SubjectScan(std::string folder, bool writeBitCounts, Workers& workers)
        : folder_(std::move(folder)), writeBitCounts_(writeBitCounts), workers_(workers)
    {
    }

    // Sorts a listed entry: a subject, one to examine, or neither.
    void list(const dirent& entry)
    {
        const std::string_view name = entry.d_name;
        if (name.front() == '.')
            return;
        if (entry.d_type == DT_DIR && !writeBitCounts_)
            found(name);
        else if (entry.d_type == DT_DIR || entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN)
            unknown_.emplace_back(name);
    }

    std::size_t toExamine() const { return unknown_.size(); }

    void examinerStarts()
    {
        const std::lock_guard lock(mutex_);
        ++examining_;
    }

    // Examines the entries in turn until none is left or the caller has gone.
    void examineAll()
    {
        for (std::size_t i = claim(); i < unknown_.size(); i = claim()) {
            examine(unknown_[i]);
            examined(i);
        }
        examinerEnds();
    }

    // Whether entries wait while every examiner has been on its entry for longer than a moment.
    bool wantsAnotherExaminer(Clock::time_point now)
    {
        const std::lock_guard lock(mutex_);
        if (abandoned_ || next_ >= unknown_.size() || examining_ >= static_cast<int>(Limits::ExaminersAtMost))
            return false;
        return examining_ == static_cast<int>(examiningSince_.size()) &&
               std::all_of(examiningSince_.begin(), examiningSince_.end(),
                           [&](const auto& entry) { return now - entry.second >= Limits::ExaminationSlowAfter; });
    }

    void examinerEnds()
    {
        const std::lock_guard lock(mutex_);
        --examining_;
        changed_.notify_all();
    }

    // Waits up to `most` for the examinations to end, then hands over what was found meanwhile; true
    // once every examination has ended.
    bool collect(std::string& into, std::chrono::milliseconds most)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, most, [this] { return examining_ == 0; });
        into.swap(found_);
        found_.clear();
        return examining_ == 0;
    }

    void abandon()
    {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
    }

private:
    // The next entry to examine, marked as under way; past the end when none is left.
    std::size_t claim()
    {
        const std::lock_guard lock(mutex_);
        if (abandoned_ || next_ >= unknown_.size())
            return unknown_.size();
        examiningSince_.emplace(next_, Clock::now());
        return next_++;
    }

    void examined(std::size_t i)
    {
        const std::lock_guard lock(mutex_);
        examiningSince_.erase(i);
    }

    // An entry whose attributes cannot be read counts as a subject. One that leads where a call has
    // been held is left out, as it would be once the caller stopped waiting for it.
    void examine(const std::string& name)
    {
        const std::string path = folder_ + name;
        if (workers_.isHeld(path + "/"))
            return;
        struct stat info {};
        bool examined = false;
        {
            const InFileSystem call(path + "/");
            examined = stat(path.c_str(), &info) == 0;
        }
        if (!examined || (S_ISDIR(info.st_mode) && (!writeBitCounts_ || (info.st_mode & S_IWUSR) != 0)))
            found(name);
    }

    void found(std::string_view name)
    {
        const std::lock_guard lock(mutex_);
        appendName(found_, name);
    }

    const std::string folder_;
    const bool writeBitCounts_;
    Workers& workers_;
    std::vector<std::string> unknown_;  // filled before the examinations start, read-only after
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string found_;  // names found and not yet sent, each after its length
    std::size_t next_ = 0;
    int examining_ = 0;
    // When each examination under way began, by its entry; an examiner between entries has none.
    std::map<std::size_t, Clock::time_point> examiningSince_;
    bool abandoned_ = false;
};

// Starts an examiner of the scan on a thread to be had now: one waiting behind jobs held by a mount
// would hold this scan too.
bool startExaminer(const std::shared_ptr<SubjectScan>& scan, Workers& workers)
{
    scan->examinerStarts();
    if (workers.tryAdd([scan] { scan->examineAll(); }))
        return true;
    scan->examinerEnds();
    return false;
}

void serveListSubjects(int reply, const std::string& folder, bool writeBitCounts, Workers& workers)
{
    const auto scan = std::make_shared<SubjectScan>(folder, writeBitCounts, workers);
    {
        OpenFolder dir = openFolder(folder);
        const ClosedInFileSystem closing(dir, folder);
        if (!dir) {
            sendAll(reply, failedAnswer(Op::ListSubjects, errno));
            return;
        }
        while (const dirent* entry = nextEntry(dir.get(), folder))
            scan->list(*entry);
    }
    std::string listed;
    appendWord(listed, 1);
    if (!sendAll(reply, listed))
        return;
    // With no thread to be had, this thread examines the entries itself and sends them at the end.
    std::size_t started = 0;
    while (started < std::min(Limits::ExaminersAtFirst, scan->toExamine()) && startExaminer(scan, workers))
        ++started;
    if (started == 0 && scan->toExamine() > 0) {
        scan->examinerStarts();
        scan->examineAll();
    }
    std::string found;
    for (bool ended = false; !ended;) {
        ended = scan->collect(found, Limits::ScanSentEvery);
        if ((!found.empty() && !sendAll(reply, found)) || callerHasGone(reply)) {
            scan->abandon();
            return;
        }
        if (!ended && scan->wantsAnotherExaminer(Clock::now()))
            startExaminer(scan, workers);
    }
    std::string end;
    appendWord(end, EndOfList);
    sendAll(reply, end);
}

// Waits for the caller's next range; false once the caller has closed its end. Waiting here is no
// call in the file system: it waits on a game worker, which may be decoding what it has.
bool nextRange(int reply, Range& range)
{
    char bytes[RangeBytes];
    std::size_t got = 0;
    while (got < RangeBytes) {
        const ssize_t part = recv(reply, bytes + got, RangeBytes - got, 0);
        if (part < 0 && errno == EINTR)
            continue;
        if (part <= 0)
            return false;
        got += static_cast<std::size_t>(part);
    }
    range = decodeRange(bytes);
    return true;
}

// One range of the open file: its length now, then its bytes in chunks, sent without waiting for
// the caller (the socket's own buffer is all that is read ahead of it). False when the read ended
// in a failure, after which nothing more is read.
bool serveRange(int reply, ReadOnlyFile& file, const std::string& folder, const Range& range, std::uint64_t limit)
{
    std::uint64_t length = 0;
    bool known = false;
    {
        const InFileSystem call(folder);
        known = file.lengthNow(length);
    }
    std::string out;
    if (!known) {
        out.append(reinterpret_cast<const char*>(&length), sizeof length);
        appendWord(out, ReadFailed);
        appendWord(out, static_cast<std::uint32_t>(file.readError()));
        sendAll(reply, out);
        return false;
    }
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    const bool toTheEnd = range.length == ToTheEnd;
    // A small file is read in one chunk of its own size and one read that finds the end.
    const std::uint64_t wanted = toTheEnd ? (length > range.offset ? length - range.offset : 0) + 1 : range.length;
    const auto chunk = static_cast<std::size_t>(std::clamp<std::uint64_t>(wanted, toTheEnd ? 4096 : 1, Limits::ReadChunkBytes));
    std::uint64_t at = range.offset;
    std::uint64_t left = range.length;
    for (;;) {
        // Each chunk is its length, then its bytes, read straight into place. Only the read is a
        // call in the file system: a thread waiting in sendAll waits for the game to take bytes.
        const std::size_t start = out.size();
        const std::size_t asked = toTheEnd ? chunk : static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk));
        long got = 0;
        if (asked > 0) {
            out.resize(start + sizeof(std::uint32_t) + asked);
            const InFileSystem call(folder);
            got = file.readAt(out.data() + start + sizeof(std::uint32_t), asked, at);
        }
        at += got > 0 ? static_cast<std::uint64_t>(got) : 0;
        left -= toTheEnd || got <= 0 ? 0 : static_cast<std::uint64_t>(got);
        const std::uint32_t word = got < 0 || at > limit ? ReadFailed : static_cast<std::uint32_t>(got);
        out.resize(start + sizeof word + (word == ReadFailed ? 0 : word));
        std::memcpy(out.data() + start, &word, sizeof word);
        if (word == ReadFailed)
            appendWord(out, static_cast<std::uint32_t>(got < 0 ? file.readError() : EFBIG));
        if (!sendAll(reply, out) || word == ReadFailed)
            return false;
        if (word == EndOfList)
            return true;
        out.clear();
    }
}

// The file's length as the file system gives it, then the ranges the caller asks for, until it
// closes its end: a caller that has what it needs reads no further.
void serveRead(int reply, const std::string& path, std::uint64_t limit)
{
    const std::string folder = folderOf(path);
    auto file = [&] {
        const InFileSystem call(folder);
        return std::make_unique<ReadOnlyFile>(path);
    }();
    const ClosedInFileSystem closing(file, folder);
    if (!file->isOpen()) {
        sendAll(reply, failedAnswer(Op::Read, file->error()));
        return;
    }
    std::string out;
    out.push_back(1);
    const std::uint64_t size = file->size();
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    if (!sendAll(reply, out))
        return;
    for (Range range; nextRange(reply, range);) {
        if (!serveRange(reply, *file, folder, range, limit))
            return;
    }
}

// Makes the folder and any missing folder above it, each readable by its owner only, as the desktop
// makes a user's data folders: from the top down, passing one that is already there, whoever made
// it. 0 when the folder is there afterwards, else the error number that says why not.
int makeDirectories(const std::string& path)
{
    if (path.empty())
        return ENOENT;
    const InFileSystem call(asFolder(path));
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string step = path.substr(0, end);
        if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (end == std::string::npos)
            break;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// The folder in which a request's calls are made.
std::string folderOfRequest(const Request& request)
{
    return request.op == Op::Read ? folderOf(request.path) : asFolder(request.path);
}

// A listing of a million names leaves its memory free inside the allocator, where the system does
// not get it back unless asked: the helper lives as long as the game.
// Under AddressSanitizer the memory is the sanitizer's, which holds freed blocks back on purpose:
// the C library's allocator is never set up there, and trimming it made the helper fault inside
// malloc_trim when a test's listings ended on two threads at once.
void giveBackFreedMemory()
{
#if !defined(__SANITIZE_ADDRESS__)
    malloc_trim(0);
#endif
}

}  // namespace

bool callerHasGone(int reply)
{
    pollfd state{reply, 0, 0};
    return poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR)) != 0;
}

void serve(const Request& request, int reply, Workers& workers)
{
    if (workers.isHeld(folderOfRequest(request))) {
        sendAll(reply, failedAnswer(request.op, ETIMEDOUT));
        return;
    }
    switch (request.op) {
    case Op::ListPictures:
        serveListPictures(reply, request.path);
        giveBackFreedMemory();
        break;
    case Op::ListSubjects:
        serveListSubjects(reply, request.path, request.writeBitCounts, workers);
        giveBackFreedMemory();
        break;
    case Op::Read:
        serveRead(reply, request.path, request.limit);
        break;
    case Op::MakeFolders: {
        const int error = makeDirectories(request.path);
        sendAll(reply, error == 0 ? std::string(1, 1) : failedAnswer(Op::MakeFolders, error));
        break;
    }
    }
}
