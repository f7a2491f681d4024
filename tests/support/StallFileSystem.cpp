// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A file system that stops answering where the tests say: the file helpers that the test program
// starts get a stand-in preloaded that holds the calls on the marked paths.
#include "StallFileSystem.h"

#include "StallControl.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The shared page and the folder it lives in, made before the test program starts its first
// helper, which inherits the environment that names them; removed when the program ends.
class Stalls {
public:
    Stalls()
    {
        std::string folder = (std::filesystem::temp_directory_path() / "duplora-stall-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr)
            return;
        folder_ = folder;
        const std::string path = folder_ + "/control";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ftruncate(fd, sizeof(StallControl)) != 0)
            return;
        void* page = mmap(nullptr, sizeof(StallControl), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (page == MAP_FAILED)
            return;
        control_ = static_cast<StallControl*>(page);
        setenv(StallControlVariable, path.c_str(), 1);
        const char* preloaded = std::getenv("LD_PRELOAD");
        const std::string preload = std::string(DUPLORA_STALL_SHIM) + (preloaded ? std::string(":") + preloaded : "");
        setenv("LD_PRELOAD", preload.c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
        // The stand-in comes before the sanitizer's library in the helper, which is harmless here.
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string asan = std::string(options ? options : "") + (options ? ":" : "") + "verify_asan_link_order=0";
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
#endif
    }
    ~Stalls()
    {
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }

    void stall(const std::string& marker, int releaseFd)
    {
        if (control_ == nullptr)
            return;
        if (marker.empty()) {
            control_->write({}, {});
            return;
        }
        const std::string lock = folder_ + "/lock-" + std::to_string(++locks_);
        const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (held < 0 || flock(held, LOCK_EX) != 0)
            return;
        const int release = fcntl(releaseFd, F_DUPFD_CLOEXEC, 0);
        control_->write(marker, lock);
        // The lock goes when every write end of the test's pipe has closed; a call that comes later
        // finds no lock file and does not wait.
        std::thread([held, release, lock] {
            char byte = 0;
            while (release >= 0) {
                const ssize_t got = ::read(release, &byte, 1);
                if (got == 0 || (got < 0 && errno != EINTR))
                    break;
            }
            if (release >= 0)
                ::close(release);
            ::unlink(lock.c_str());
            ::close(held);
        }).detach();
    }

    unsigned held() const { return control_ == nullptr ? 0 : control_->held.load(std::memory_order_acquire); }

private:
    std::string folder_;
    StallControl* control_ = nullptr;
    int locks_ = 0;
};

Stalls& stalls()
{
    static Stalls made;
    return made;
}

// Made as the program starts, before any helper.
[[maybe_unused]] const Stalls& madeAtStart = stalls();

}  // namespace

void stallFileSystemForTesting(const std::string& marker, int releaseFd)
{
    stalls().stall(marker, releaseFd);
}

unsigned heldCallsForTesting()
{
    return stalls().held();
}
