// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A file system that stops answering, for the tests: preloaded into the file helper, it holds every
// listing, examination, open and folder made on a path that holds the tests' marker until the test
// lets the lock go, as a mount whose server has stopped would hold it.
#include "StallControl.h"

#include <cstdarg>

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
    return next<DIR* (*)(const char*)>("opendir")(path);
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
