// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The file helper where a player would meet its faults: a folder listed without the kinds of its
// entries, a scan that finds no thread to spare, a descriptor of the game's, a helper whose socket
// has closed under it, and paths at their longest.
#include "FileHelperProcess.h"
#include "HelperWatch.h"
#include "StallControl.h"
#include "TempDir.h"
#include "helper/Serve.h"
#include "helper/Workers.h"
#include "platform/FileAgent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using HelperWatch::eventually;
using HelperWatch::processState;
using Subjects = std::vector<std::vector<std::string>>;

// What each descriptor of a process leads to ("/tmp/x", "pipe:[123]", "socket:[456]").
std::set<std::string> openedBy(int pid)
{
    std::set<std::string> targets;
    std::error_code gone;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", gone), end; !gone && it != end;
         it.increment(gone)) {
        std::error_code closed;
        const std::filesystem::path target = std::filesystem::read_symlink(it->path(), closed);
        if (!closed)
            targets.insert(target.string());
    }
    return targets;
}

// The game's end of its helper's socket: the one socket of packets this process holds.
int gameEndOfHelperSocket()
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        int type = 0;
        socklen_t size = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_SEQPACKET)
            return fd;
    }
    return -1;
}

// The names of a subject scan's answer, read to its end.
std::vector<std::string> namesAnswered(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    std::vector<std::string> names;
    // The first word says whether the folder could be listed at all.
    std::uint32_t listed = 0;
    if (bytes.size() < sizeof listed)
        return names;
    std::memcpy(&listed, bytes.data(), sizeof listed);
    if (listed != 1)
        return names;
    for (std::size_t at = sizeof listed; at + sizeof(std::uint32_t) <= bytes.size();) {
        std::uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at, sizeof length);
        at += sizeof length;
        if (length == FileProtocol::EndOfList)
            break;
        names.push_back(bytes.substr(at, length));
        at += length;
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Some network file systems, FUSE mounts and XFS without ftype give no entry's kind in a listing:
// every entry is then examined, and the folders among them are subjects in both places.
TEST(HelperFaults, FoldersListedWithoutTheKindsOfTheirEntriesStillGiveTheirSubjects)
{
    TempDir root;
    const std::string program = "programma" + std::string(UntypedListingMark);
    const std::string player = "giocatore" + std::string(UntypedListingMark);
    for (const char* subject : {"Animali", "Forme"})
        root.mkdir(program + "/" + subject);
    root.write(program + "/DuploraAiuto.txt", "testo");
    root.mkdir(program + "/.nascosta");
    root.mkdir(player + "/Nonni");
    root.mkdir("altrove/Mare");
    root.write(player + "/note.txt", "testo");
    ASSERT_EQ(symlink((root.dir() + "altrove/Mare").c_str(), (root.dir() + player + "/Vacanze").c_str()), 0);

    const Subjects subjects = listSubjects({{root.dir() + program + "/", true}, {root.dir() + player + "/", false}},
                                           std::chrono::steady_clock::now() + 30s, {});

    EXPECT_EQ(subjects, (Subjects{{"Animali", "Forme"}, {"Nonni", "Vacanze"}}));
}

// Every thread of the helper is held on the file system: a scan served now examines its entries on
// its own thread and still lists every subject.
TEST(HelperFaults, AScanWhileEveryThreadIsHeldStillListsTheSubjects)
{
    TempDir dir;
    dir.mkdir("Animali");
    dir.mkdir("Forme");
    dir.write("leggimi.txt", "testo");
    Workers::Limits limits;
    limits.threads = 1;
    limits.idleFor = 10ms;
    Workers workers(limits);
    std::promise<void> release;
    std::promise<void> holding;
    workers.take(
        [&holding, released = release.get_future().share()] {
            holding.set_value();
            released.wait();
        },
        [](FileProtocol::Ack) {});
    holding.get_future().wait();

    int pair[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    serve({FileProtocol::Op::ListSubjects, true, 0, dir.dir()}, pair[1], workers);
    close(pair[1]);
    const std::vector<std::string> names = namesAnswered(pair[0]);
    close(pair[0]);
    release.set_value();
    // The held thread ends before the threads' keeper does.
    ASSERT_TRUE(eventually([&] { return workers.threads() == 0; }));

    EXPECT_EQ(names, (std::vector<std::string>{"Animali", "Forme"}));
}

// The only thread is held in the file system while a job waits for it: the next request is told the
// helper is stuck, and so is the job that waits, at once, so that the game asks a new helper for both.
TEST(HelperFaults, WhenTheHelperBecomesStuckTheJobsThatWaitAreToldToo)
{
    Workers::Limits limits;
    limits.threads = 1;
    limits.idleFor = 10ms;
    limits.heldAfter = 50ms;
    Workers workers(limits);
    std::promise<void> release;
    std::promise<void> holding;
    workers.take(
        [&holding, released = release.get_future().share()] {
            const Workers::InFileSystem call("/montaggio/");
            holding.set_value();
            released.wait();
        },
        [](FileProtocol::Ack) {});
    holding.get_future().wait();
    std::promise<FileProtocol::Ack> waitingToldAgain;
    std::vector<FileProtocol::Ack> waitingTold;
    workers.take([] {}, [&](FileProtocol::Ack ack) {
        waitingTold.push_back(ack);
        if (waitingTold.size() == 2)
            waitingToldAgain.set_value(ack);
    });
    ASSERT_EQ(waitingTold, std::vector<FileProtocol::Ack>{FileProtocol::Ack::Queued});

    ASSERT_TRUE(eventually([&] { return workers.isHeld("/montaggio/"); }));
    std::optional<FileProtocol::Ack> nextTold;
    workers.take([] {}, [&](FileProtocol::Ack ack) { nextTold = ack; });
    EXPECT_EQ(nextTold, FileProtocol::Ack::Stuck);
    auto toldAgain = waitingToldAgain.get_future();
    const bool waitingWasTold = toldAgain.wait_for(0s) == std::future_status::ready;
    release.set_value();
    ASSERT_TRUE(eventually([&] { return workers.threads() == 0; }));

    ASSERT_TRUE(waitingWasTold) << "a job that waits was left waiting when the helper became stuck";
    EXPECT_EQ(toldAgain.get(), FileProtocol::Ack::Stuck);
}

// A file, pipe or socket of the game that is not marked close-on-exec is not held open by a helper
// started after it.
TEST(HelperFaults, ADescriptorOfTheGameWithoutCloseOnExecStaysOutOfTheHelper)
{
    TempDir dir;
    dir.write("a.jpg", "bytes");
    // The pipe first: one of its ends may take the number the helper's socket is given there.
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(pipe(pipeEnds), 0);
    const std::string file = dir.dir() + "del-gioco.txt";
    const int opened = open(file.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(opened, 0);
    const std::string pipe = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(pipeEnds[1])).string();
    // A helper started before the descriptors were opened is ended: the next request starts another.
    if (const int earlier = fileHelperProcess(); earlier > 0)
        kill(earlier, SIGKILL);

    ASSERT_EQ(listPictureNames(dir.dir(), {}), std::vector<std::string>{"a.jpg"});
    const int helper = fileHelperProcess();
    ASSERT_GT(helper, 0);
    const std::set<std::string> held = openedBy(helper);
    close(opened);
    close(pipeEnds[0]);
    close(pipeEnds[1]);

    EXPECT_FALSE(held.contains(file)) << "the helper holds the game's file open";
    EXPECT_FALSE(held.contains(pipe)) << "the helper holds the game's pipe open";
}

// The helper's socket is closed under it while it lives on (stopped here, as by a debugger): the next
// request fails to reach it, and it and every later request are answered by a new helper.
TEST(HelperFaults, AHelperWhoseSocketIsClosedUnderItIsReplacedAtTheNextRequest)
{
    TempDir dir;
    dir.mkdir("Soggetto");
    dir.write("a.jpg", "bytes");
    ASSERT_EQ(listPictureNames(dir.dir(), {}), std::vector<std::string>{"a.jpg"});
    const int first = fileHelperProcess();
    ASSERT_GT(first, 0);
    ASSERT_EQ(kill(first, SIGSTOP), 0);
    ASSERT_TRUE(eventually([&] { return processState(first) == 'T'; }));
    const int socket = gameEndOfHelperSocket();
    ASSERT_GE(socket, 0);
    ASSERT_EQ(shutdown(socket, SHUT_RDWR), 0);

    EXPECT_EQ(listPictureNames(dir.dir(), {}), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(readFileUpTo(dir.dir() + "a.jpg", 100, {}), "bytes");
    EXPECT_EQ(listSubjects({{dir.dir(), true}}, std::chrono::steady_clock::now() + 30s, {}), Subjects{{"Soggetto"}});
    EXPECT_NE(fileHelperProcess(), first);
    if (processState(first) == 'T')
        kill(first, SIGKILL);  // left behind: not to outlive the test
}

// The longest path the system opens is 4,095 bytes; one byte more names no file.
struct LongPath {
    const char* name;
    std::size_t bytes;  // of the path the game asks for, a folder's with its trailing "/"
    bool folder;
    bool answered;
};

class LongPaths : public testing::TestWithParam<LongPath> {
protected:
    // Makes the folders of a path of exactly `bytes` bytes below the temporary folder and returns
    // it; its last part is left to the caller.
    std::string deepPath(std::size_t bytes) const
    {
        std::string path = root_.dir();
        while (bytes - path.size() > 255) {
            path += std::string(200, 'c') + "/";
            if (mkdir(path.c_str(), 0700) != 0)
                return {};
        }
        return path + std::string(bytes - path.size(), 'f');
    }
    // Puts a file in a folder that may lie beyond the longest path, from the folder above it.
    static bool writeBeside(const std::string& parent, const std::string& name, const std::string& bytes)
    {
        const int dir = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int fd = dir < 0 ? -1 : openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const bool written = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        if (fd >= 0)
            close(fd);
        if (dir >= 0)
            close(dir);
        return written;
    }

    TempDir root_;
};

TEST_P(LongPaths, TheLongestPathIsAnsweredAndOneByteMoreIsRefused)
{
    const LongPath& path = GetParam();
    std::string asked;
    if (path.folder) {
        const std::string folder = deepPath(path.bytes - 1);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_TRUE(writeBeside(folder, "a.jpg", "bytes"));
        asked = folder + "/";
    } else {
        asked = deepPath(path.bytes);
        const std::size_t slash = asked.rfind('/');
        ASSERT_TRUE(writeBeside(asked.substr(0, slash), asked.substr(slash + 1), "bytes"));
    }
    ASSERT_EQ(asked.size(), path.bytes);

    if (path.folder) {
        const auto names = listPictureNames(asked, {});
        EXPECT_EQ(names, path.answered ? std::optional(std::vector<std::string>{"a.jpg"}) : std::nullopt);
    } else {
        EXPECT_EQ(readFileUpTo(asked, 100, {}), path.answered ? std::optional<std::string>("bytes") : std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(HelperFaults, LongPaths,
                         testing::Values(LongPath{"FileOf4095Bytes", 4095, false, true},
                                         LongPath{"FileOf4096Bytes", 4096, false, false},
                                         LongPath{"FolderOf4095Bytes", 4095, true, true},
                                         LongPath{"FolderOf4096Bytes", 4096, true, false}),
                         [](const testing::TestParamInfo<LongPath>& info) { return std::string(info.param.name); });
