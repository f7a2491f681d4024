// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The file agent under hostile folders and files, many requests, and an agent that is killed: every
// answer is the one the file system gives, and nothing is left behind in either process.
#include "TempDir.h"
#include "game/PictureName.h"
#include "platform/DirListing.h"
#include "platform/FileAgent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::size_t openDescriptors(int pid)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++count;
    return count;
}

// The process's state letter from /proc, or 0 once it has gone altogether.
char processState(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

std::size_t threadsOf(int pid)
{
    std::error_code gone;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", gone), end; !gone && it != end;
         it.increment(gone))
        ++count;
    return count;
}

}  // namespace

// Names that a line- or NUL-based answer would cut, bytes that are not UTF-8, names of the exact
// length of the sort's held key and one past it: each comes back whole and in the listing's order.
TEST(FileAgent, HostileNamesComeBackWholeAndInListingOrder)
{
    TempDir dir;
    const std::vector<std::string> hostile = {
        "a\nb.jpg", "\xFF\xFE.gif", "abcdefghijkl.jpg", "ABCDEFGHIJKL.jpg", "abcdefghijklm.jpg",
        "abcdefghijkl.JPG", std::string(251, 'z') + ".bmp", "\r\t .jpg", "x.jpg.jpg", "...jpg",
        ".jpg", "a\\b.gif", "zz.jpeg",
    };
    for (const std::string& name : hostile)
        dir.write(name, "x");
    dir.mkdir("cartella.jpg");

    const std::optional<std::vector<std::string>> names = listPictureNames(dir.dir(), {});

    ASSERT_TRUE(names);
    std::vector<std::string> expected;
    for (const std::string& name : hostile) {
        if (name.front() != '.' && isPictureName(name))
            expected.push_back(name);
    }
    expected.push_back("cartella.jpg");  // the listing examines nothing beyond the names
    sortAsListed(expected);
    EXPECT_EQ(*names, expected);
}

TEST(FileAgent, AnAgentKilledMidRunIsStartedAgainAndLeavesNoZombie)
{
    TempDir dir;
    dir.write("a.jpg", "bytes");
    const int first = fileAgentProcess();
    ASSERT_GT(first, 0);
    ASSERT_EQ(kill(first, SIGKILL), 0);
    // Gone once its last thread has: the leader of a process waits as a zombie for the others.
    while (processState(first) != 0 && (processState(first) != 'Z' || threadsOf(first) > 1))
        std::this_thread::sleep_for(1ms);

    EXPECT_EQ(readFileUpTo(dir.dir() + "a.jpg", 100, {}), "bytes");
    EXPECT_EQ(listPictureNames(dir.dir(), {}), std::vector<std::string>{"a.jpg"});
    const int second = fileAgentProcess();
    EXPECT_NE(second, first);
    EXPECT_EQ(processState(first), 0) << "the killed agent is left a zombie";
}

// An agent that has stopped taking requests (stopped, or held by a thread the kernel cannot wake)
// holds no caller: the requests it does not take give up, and a new agent answers them.
TEST(FileAgent, AnAgentThatTakesNoRequestsHoldsNoCallerAndIsReplaced)
{
    TempDir dir;
    dir.write("a.jpg", "bytes");
    const int stopped = fileAgentProcess();
    ASSERT_EQ(kill(stopped, SIGSTOP), 0);
    // Callers that give up at their first chance, 50 ms into each wait.
    std::atomic<int> callersDone{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 32; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                if (readFileUpTo(dir.dir() + "a.jpg", 100, [] { return false; }) == "bytes")
                    ++answered;
            }
            ++callersDone;
        });
    }
    const auto due = std::chrono::steady_clock::now() + 20s;
    while (callersDone < 32 && std::chrono::steady_clock::now() < due)
        std::this_thread::sleep_for(10ms);
    const int doneWhileStopped = callersDone;
    if (processState(stopped) == 'T')  // still there: let it take the callers that wait on it
        kill(stopped, SIGCONT);
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(doneWhileStopped, 32) << "callers held by an agent that takes no requests";
    EXPECT_GT(answered, 0) << "no new agent answered";
    EXPECT_EQ(readFileUpTo(dir.dir() + "a.jpg", 100, {}), "bytes");
}

TEST(FileAgent, ManyRequestsLeaveNoDescriptorOpenInEitherProcess)
{
    TempDir dir;
    dir.write("a.jpg", std::string(100000, 'a'));
    dir.mkdir("soggetto");
    // Warm up the agent's threads.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(readFileUpTo(dir.dir() + "a.jpg", 1 << 20, {}));
    const int agent = fileAgentProcess();
    const std::size_t gameBefore = openDescriptors(getpid());
    const std::size_t agentBefore = openDescriptors(agent);

    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                if (readFileUpTo(dir.dir() + "a.jpg", 1 << 20, {})->size() != 100000)
                    ++wrong;
                if (readFileUpTo(dir.dir() + "a.jpg", 10, {}))
                    ++wrong;
                if (!listPictureNames(dir.dir(), {}))
                    ++wrong;
                // A caller that gives up in the middle of an answer.
                int calls = 0;
                readFile(dir.dir() + "a.jpg", [](std::uint64_t) { return std::size_t{1} << 20; },
                         [&calls] { return ++calls < 0; }, 1 << 20);
                const auto subjects =
                    listSubjects({{dir.dir(), t % 2 == 0}}, std::chrono::steady_clock::now() + 5s, {});
                if (subjects.size() != 1 || subjects[0] != std::vector<std::string>{"soggetto"})
                    ++wrong;
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(openDescriptors(getpid()), gameBefore);
    // The agent closes an answer's socket once it has sent it.
    const auto due = std::chrono::steady_clock::now() + 5s;
    while (openDescriptors(agent) != agentBefore && std::chrono::steady_clock::now() < due)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(openDescriptors(agent), agentBefore);
}

long agentResidentKb()
{
    std::ifstream status("/proc/" + std::to_string(fileAgentProcess()) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

void makeEmptyFiles(const TempDir& dir, const std::string& prefix, int count, const char* ending)
{
    for (int i = 0; i < count; ++i) {
        const std::string name = dir.dir() + prefix + std::to_string(i) + ending;
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
}

// The dialog gives the scan 1.8 s; links to folders on a local disk are each examined in
// microseconds, so none of them may be missing from the list.
TEST(FileAgent, AFolderOfFiftyThousandLinksToFoldersIsListedWholeInTheDialogsTime)
{
    TempDir dir;
    dir.mkdir(".vero");
    constexpr int Links = 50'000;
    for (int i = 0; i < Links; ++i)
        ASSERT_EQ(::symlink(".vero", (dir.dir() + "l" + std::to_string(i)).c_str()), 0);

    for (const bool writeBitCounts : {false, true}) {
        const auto subjects = listSubjects({{dir.dir(), writeBitCounts}}, std::chrono::steady_clock::now() + 1800ms, {});
        ASSERT_EQ(subjects.size(), 1u);
        EXPECT_EQ(subjects[0].size(), std::size_t{Links}) << "write bit counts: " << writeBitCounts;
    }
}

// A listing of many pictures' names is held by the agent only while it answers: the agent lives as
// long as the game, and what it keeps is kept from the player's other programs.
TEST(FileAgent, TheAgentGivesBackWhatALongListingHeld)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator holds freed memory back on purpose";
#endif
    TempDir few;
    few.write("a.jpg", "a");
    TempDir many;
    constexpr int Names = 100'000;
    makeEmptyFiles(many, "una-figura-dal-nome-piuttosto-lungo-", Names, ".jpg");
    // The agent's threads and buffers, made once.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(listPictureNames(few.dir(), {}));
    std::this_thread::sleep_for(100ms);
    const long before = agentResidentKb();

    for (int i = 0; i < 3; ++i) {
        const auto names = listPictureNames(many.dir(), {});
        ASSERT_TRUE(names);
        ASSERT_EQ(names->size(), std::size_t{Names});
    }

    // The agent gives its memory back once it has sent the answer, a moment after the caller has it.
    const auto due = std::chrono::steady_clock::now() + 5s;
    while (agentResidentKb() - before >= 2048 && std::chrono::steady_clock::now() < due)
        std::this_thread::sleep_for(10ms);
    EXPECT_LT(agentResidentKb() - before, 2048) << "kB still held";
}
