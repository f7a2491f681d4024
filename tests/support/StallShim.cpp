// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A file system that stops answering, for the tests: preloaded into the file helper, it holds every
// listing, examination, open and folder made on a path that holds the tests' marker until the test
// lets the lock go, as a mount whose server has stopped would hold it. A file whose own path holds
// the marker, opened by another name, gives its first block and then holds its reads, as a mount
// that stops in the middle of a read. It also lists the folders that ask for it without the kinds
// of their entries, as some network file systems do.
#include "StallControl.h"

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using Open = int (*)(const char*, int, ...);

StallControl* control()
{
    static StallControl* const shared = []() -> StallControl* {
        const char* path = getenv(StallControlVariable);
        if (path == nullptr)
            return nullptr;
        const int fd = next<Open>("open")(path, O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        void* page = mmap(nullptr, sizeof(StallControl), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        return page == MAP_FAILED ? nullptr : static_cast<StallControl*>(page);
    }();
    return shared;
}

void holdIfMarked(const char* path)
{
    StallControl* shared = control();
    if (shared == nullptr)
        return;
    const std::string lock = shared->lockFor(path);
    if (lock.empty())
        return;
    const int fd = next<Open>("open")(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    shared->held.fetch_add(1, std::memory_order_acq_rel);
    while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    close(fd);
}

// A regular file's reads past its start wait when the file's own path holds the marker: from where
// the last read ended, or from the offset a read at an offset gives (-1: the former).
void holdReadPastStart(int fd, off_t offset = -1)
{
    const StallControl* shared = control();
    if (shared == nullptr || !shared->stalling())
        return;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (offset < 0 ? lseek(fd, 0, SEEK_CUR) : offset) <= 0)
        return;
    char path[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (readlink(link.c_str(), path, sizeof path - 1) > 0)
        holdIfMarked(path);
}

// The folders open for listing whose entries are listed without their kinds.
std::mutex untypedMutex;
std::vector<DIR*> untyped;

bool listsUntyped(DIR* dir)
{
    const std::lock_guard lock(untypedMutex);
    return std::find(untyped.begin(), untyped.end(), dir) != untyped.end();
}

template <typename Entry>
Entry* withoutKind(DIR* dir, Entry* entry)
{
    if (entry != nullptr && listsUntyped(dir))
        entry->d_type = DT_UNKNOWN;
    return entry;
}

// An open of either name, held first when its path is marked.
int openHeld(const char* name, const char* path, int flags, va_list arguments)
{
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    holdIfMarked(path);
    return next<Open>(name)(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openHeld("open", path, flags, arguments);
    va_end(arguments);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openHeld("open64", path, flags, arguments);
    va_end(arguments);
    return fd;
}

DIR* opendir(const char* path)
{
    holdIfMarked(path);
    DIR* dir = next<DIR* (*)(const char*)>("opendir")(path);
    if (dir != nullptr && std::strstr(path, UntypedListingMark) != nullptr) {
        const std::lock_guard lock(untypedMutex);
        untyped.push_back(dir);
    }
    return dir;
}

int closedir(DIR* dir)
{
    {
        const std::lock_guard lock(untypedMutex);
        untyped.erase(std::remove(untyped.begin(), untyped.end(), dir), untyped.end());
    }
    return next<int (*)(DIR*)>("closedir")(dir);
}

dirent* readdir(DIR* dir)
{
    static const auto real = next<dirent* (*)(DIR*)>("readdir");
    return withoutKind(dir, real(dir));
}

dirent64* readdir64(DIR* dir)
{
    static const auto real = next<dirent64* (*)(DIR*)>("readdir64");
    return withoutKind(dir, real(dir));
}

ssize_t read(int fd, void* into, size_t size)
{
    static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    holdReadPastStart(fd);
    return real(fd, into, size);
}

ssize_t pread(int fd, void* into, size_t size, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    holdReadPastStart(fd, offset);
    return real(fd, into, size, offset);
}

ssize_t pread64(int fd, void* into, size_t size, off64_t offset)
{
    static const auto real = next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    holdReadPastStart(fd, offset);
    return real(fd, into, size, offset);
}

int stat(const char* path, struct stat* info)
{
    holdIfMarked(path);
    return next<int (*)(const char*, struct stat*)>("stat")(path, info);
}

int stat64(const char* path, struct stat64* info)
{
    holdIfMarked(path);
    return next<int (*)(const char*, struct stat64*)>("stat64")(path, info);
}

int mkdir(const char* path, mode_t mode)
{
    holdIfMarked(path);
    return next<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}
}
