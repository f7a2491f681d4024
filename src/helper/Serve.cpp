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
#include <condition_variable>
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

// How many jobs examine one folder's entries at once, at most: an entry whose examination never
// ends holds one of them, and a few such folders must leave threads for the others.
constexpr std::size_t ExaminedAtOnce = 4;
// How often a subject scan sends what its examinations have found.
constexpr auto SentEvery = std::chrono::milliseconds(20);
constexpr std::size_t ChunkBytes = std::size_t{256} << 10;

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

void serveListPictures(int reply, const std::string& folder)
{
    std::vector<std::string> names;
    std::string answer;
    {
        const OpenFolder dir(opendir(folder.c_str()));
        if (!dir) {
            appendWord(answer, 0);
            sendAll(reply, answer);
            return;
        }
        while (const dirent* entry = readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name.front() != '.' && isPictureName(name))
                names.emplace_back(name);
        }
    }
    sortAsListed(names);
    // The whole answer in one buffer: a send per name would cost more than the listing.
    appendWord(answer, 1);
    for (const std::string& name : names)
        appendName(answer, name);
    appendWord(answer, EndOfList);
    names = {};
    sendAll(reply, answer);
}

// One folder's scan for subjects. Entries whose kind the listing gives are answered at once; the
// others are examined by a few jobs that take them in turn, so that one entry that never answers
// holds up only its own thread. The serving thread sends what has been found every few
// milliseconds, and leaves the scan to its examiners once the caller has gone.
class SubjectScan {
public:
    SubjectScan(std::string folder, bool writeBitCounts) : folder_(std::move(folder)), writeBitCounts_(writeBitCounts) {}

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
        for (std::size_t i = claim(); i < unknown_.size(); i = claim())
            examine(unknown_[i]);
        examinerEnds();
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
    std::size_t claim()
    {
        const std::lock_guard lock(mutex_);
        return abandoned_ ? unknown_.size() : next_++;
    }

    // An entry whose attributes cannot be read counts as a subject.
    void examine(const std::string& name)
    {
        const std::string path = folder_ + name;
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 ||
            (S_ISDIR(info.st_mode) && (!writeBitCounts_ || (info.st_mode & S_IWUSR) != 0)))
            found(name);
    }

    void found(std::string_view name)
    {
        const std::lock_guard lock(mutex_);
        appendName(found_, name);
    }

    const std::string folder_;
    const bool writeBitCounts_;
    std::vector<std::string> unknown_;  // filled before the examinations start, read-only after
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string found_;  // names found and not yet sent, each after its length
    std::size_t next_ = 0;
    int examining_ = 0;
    bool abandoned_ = false;
};

void serveListSubjects(int reply, const std::string& folder, bool writeBitCounts, Workers& workers)
{
    const auto scan = std::make_shared<SubjectScan>(folder, writeBitCounts);
    if (const OpenFolder dir(opendir(folder.c_str())); dir) {
        while (const dirent* entry = readdir(dir.get()))
            scan->list(*entry);
    }
    // Examiners only on threads to be had now: one waiting behind jobs held by a mount would hold
    // this scan too. With none, this thread examines the entries itself and sends them at the end.
    std::size_t started = 0;
    for (; started < std::min(ExaminedAtOnce, scan->toExamine()); ++started) {
        scan->examinerStarts();
        if (!workers.tryAdd([scan] { scan->examineAll(); })) {
            scan->examinerEnds();
            break;
        }
    }
    if (started == 0 && scan->toExamine() > 0) {
        scan->examinerStarts();
        scan->examineAll();
    }
    std::string found;
    for (bool ended = false; !ended;) {
        ended = scan->collect(found, SentEvery);
        if ((!found.empty() && !sendAll(reply, found)) || callerHasGone(reply)) {
            scan->abandon();
            return;
        }
    }
    std::string end;
    appendWord(end, EndOfList);
    sendAll(reply, end);
}

// The file's length as the file system gives it, then its bytes in chunks, sent without waiting for
// the caller: a caller that does not want them closes its end, and the socket's own buffer is all
// that is read ahead of it.
void serveRead(int reply, const std::string& path, std::uint64_t limit)
{
    ReadOnlyFile file(path);
    std::string out;
    out.push_back(file.isOpen() ? 1 : 0);
    if (!file.isOpen()) {
        sendAll(reply, out);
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
        if (!sendAll(reply, out) || length == ReadFailed || length == EndOfList)
            return;
        out.clear();
    }
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes the folder and any missing folder above it, each readable by its owner only, as the desktop
// makes a user's data folders: from the top down, passing one that is already there, whoever made
// it. True when the folder is there afterwards.
bool makeDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string step = path.substr(0, end);
        if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (end == std::string::npos)
            break;
    }
    return isDirectory(path);
}

// A listing of a million names leaves its memory free inside the allocator, where the system does
// not get it back unless asked: the helper lives as long as the game.
void giveBackFreedMemory()
{
    malloc_trim(0);
}

}  // namespace

bool callerHasGone(int reply)
{
    pollfd state{reply, 0, 0};
    return poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR)) != 0;
}

void serve(const Request& request, int reply, Workers& workers)
{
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
        const char made = makeDirectories(request.path) ? 1 : 0;
        sendAll(reply, &made, 1);
        break;
    }
    }
}
