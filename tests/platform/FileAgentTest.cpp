// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The file helper under hostile folders and files, many requests, a mount that stops answering and
// a helper that is killed or stopped: every answer is the one the file system gives, the helper's
// threads stay few, and nothing is left behind in either process.
#include "FileHelperProcess.h"
#include "HelperWatch.h"
#include "HeldReads.h"
#include "TempDir.h"
#include "game/PictureName.h"
#include "platform/DirListing.h"
#include "platform/FileAgent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using HelperWatch::eventually;
using HelperWatch::processState;
using HelperWatch::threadsOf;

std::size_t openDescriptors(int pid)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++count;
    return count;
}

// A caller that gives up at its first chance.
const WhileWaiting GiveUp = [] { return false; };

// The helper after a request has started it.
int startedHelper(const TempDir& dir)
{
    listPictureNames(dir.dir(), {});
    return fileHelperProcess();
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

// The helper has its socket, its standard streams on /dev/null and nothing else of the game's, and
// a name of its own.
TEST(FileAgent, TheHelperInheritsNothingButItsSocket)
{
    TempDir dir;
    const int helper = startedHelper(dir);
    ASSERT_GT(helper, 0);
    // The answer has come; the helper closes what it answered with a moment later.
    EXPECT_TRUE(eventually([&] { return openDescriptors(helper) == 4; }));
    const std::string fds = "/proc/" + std::to_string(helper) + "/fd/";
    std::vector<std::string> open;
    for (const auto& entry : std::filesystem::directory_iterator(fds))
        open.push_back(entry.path().filename().string() + " " + std::filesystem::read_symlink(entry.path()).string());
    std::sort(open.begin(), open.end());
    ASSERT_EQ(open.size(), 4u) << testing::PrintToString(open);
    EXPECT_EQ(open[0], "0 /dev/null");
    EXPECT_EQ(open[1], "1 /dev/null");
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers its reports go where the game's own go.
    EXPECT_EQ(open[2], "2 " + std::filesystem::read_symlink("/proc/self/fd/2").string());
#else
    EXPECT_EQ(open[2], "2 /dev/null");
#endif
    EXPECT_EQ(open[3].rfind("3 socket:", 0), 0u) << open[3];
    std::ifstream comm("/proc/" + std::to_string(helper) + "/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(name, "duplora-files");
}

// A helper of another version, as an upgrade leaves beside a game still running, refuses to start
// instead of misreading the game's requests.
TEST(FileAgent, AHelperStartedForAnotherVersionRefuses)
{
    const std::string helper = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/duplora-files";
    for (const std::string arguments : {"", " 0", " 1 1"}) {
        const int status = std::system((helper + arguments + " 3</dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(status)) << arguments;
        EXPECT_EQ(WEXITSTATUS(status), 2) << "started with \"" << arguments << "\"";
    }
}

// A helper killed while one of its threads is held by a mount that does not answer: the next
// requests are answered by a new helper, and the old one is reaped once it has gone.
TEST(FileAgent, AHelperKilledWhileAMountHoldsItIsReplacedAndReaped)
{
    TempDir dir;
    dir.mkdir("Soggetto");
    dir.write("a.jpg", "bytes");
    TempDir share;
    share.write("Appesa.jpg", "bytes");
    const int first = startedHelper(dir);
    ASSERT_GT(first, 0);
    {
        const Stall stall("Appesa");
        EXPECT_EQ(readFileUpTo(share.dir() + "Appesa.jpg", 100, GiveUp), std::nullopt);
        ASSERT_EQ(kill(first, SIGKILL), 0);

        const auto subjects = listSubjects({{dir.dir(), true}}, std::chrono::steady_clock::now() + 30s, {});
        EXPECT_EQ(subjects, std::vector<std::vector<std::string>>{{"Soggetto"}});
        EXPECT_EQ(readFileUpTo(dir.dir() + "a.jpg", 100, {}), "bytes");
        const int second = fileHelperProcess();
        EXPECT_GT(second, 0);
        EXPECT_NE(second, first);
    }
    EXPECT_TRUE(eventually([&] {
        readFileUpTo(dir.dir() + "a.jpg", 100, {});
        return processState(first) == 0;
    })) << "the killed helper is left a zombie";
}

// A helper that has stopped taking requests (stopped, or its reading thread held where no signal
// reaches it) holds no caller: it is ended, and a new helper answers every request.
TEST(FileAgent, AHelperThatTakesNoRequestsIsReplaced)
{
    TempDir dir;
    dir.write("a.jpg", "bytes");
    const int stopped = startedHelper(dir);
    ASSERT_GT(stopped, 0);
    ASSERT_EQ(kill(stopped, SIGSTOP), 0);
    std::atomic<int> answered{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                if (readFileUpTo(dir.dir() + "a.jpg", 100, {}) == "bytes")
                    ++answered;
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(answered, 8 * 20);
    EXPECT_NE(fileHelperProcess(), stopped);
    EXPECT_TRUE(eventually([&] { return processState(stopped) == 0 || processState(stopped) == 'Z'; }))
        << "the stopped helper was not ended";
}

// Reads and scans held by a mount that never answers, given up by their callers again and again:
// the helper holds no more threads than its bound, and once every one of them has been held for a
// while, a request elsewhere is still answered, by a new helper.
TEST(FileAgent, HeldCallsCostNoMoreThanTheBoundAndAStuckHelperIsReplaced)
{
    TempDir dir;
    dir.mkdir("Soggetto");
    TempDir share;
    share.mkdir("Appesa");
    TempDir links;
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(::symlink((share.dir() + "Appesa").c_str(), (links.dir() + "Rete" + std::to_string(i)).c_str()), 0);
    ASSERT_GT(startedHelper(dir), 0);
    const Stall stall("Rete");
    const Stall reads("Appesa");
    for (int load = 0; load < 10; ++load) {
        // A load stopped with two reads under way, and a scan of the links given up.
        for (int picture = 0; picture < 2; ++picture)
            readFileUpTo(share.dir() + "Appesa/" + std::to_string(load) + "-" + std::to_string(picture) + ".jpg", 100, GiveUp);
        listSubjects({{links.dir(), false}}, std::chrono::steady_clock::now() + 100ms, {});
        EXPECT_LE(threadsOf(fileHelperProcess()), 1u + 16u) << "after " << load + 1 << " rounds";
    }
    const int held = fileHelperProcess();
    // Its threads have been held longer than a helper is given before it counts as stuck.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(listSubjects({{dir.dir(), true}}, std::chrono::steady_clock::now() + 30s, {}),
              std::vector<std::vector<std::string>>{{"Soggetto"}});
    EXPECT_NE(fileHelperProcess(), held);
}

// A share that stops answering has held most of the helper's threads on links into it: every
// later opening of the subjects still lists the game's own subjects, whose entries need examining.
TEST(FileAgent, ThreadsHeldByAHungShareDoNotEmptyTheGameSubjects)
{
    TempDir own;
    own.mkdir("Animali");
    own.mkdir("Forme");
    TempDir share;
    share.mkdir("Appesa");
    TempDir links;
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(::symlink((share.dir() + "Appesa").c_str(), (links.dir() + "Rete" + std::to_string(i)).c_str()), 0);
    ASSERT_GT(startedHelper(own), 0);
    const Stall stall("Rete");
    const std::vector<SubjectPlace> places{{own.dir(), true}, {links.dir(), false}};
    // Far longer than the game waits: what does not come in this time never comes.
    for (int opening = 0; opening < 3; ++opening) {
        const auto subjects = listSubjects(places, std::chrono::steady_clock::now() + 5s, {});
        ASSERT_EQ(subjects.size(), 2u);
        EXPECT_EQ(subjects[0], (std::vector<std::string>{"Animali", "Forme"})) << "opening " << opening + 1;
    }
}

// Callers that name paths as long as a request may carry, beside others that read a real file: the
// long paths fail as the file system says, and cost the others nothing, the helper included.
TEST(FileAgent, LongestPathsFromManyCallersDoNotEndTheHelper)
{
    TempDir dir;
    dir.write("a.jpg", "bytes");
    const int helper = startedHelper(dir);
    ASSERT_GT(helper, 0);
    std::string longest(65536, 'a');
    longest.front() = '/';
    std::atomic<int> answered{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 16; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (readFileUpTo(dir.dir() + "a.jpg", 100, {}) == "bytes")
                    ++answered;
                EXPECT_EQ(readFileUpTo(longest, 100, {}), std::nullopt);
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(answered, 16 * 50);
    EXPECT_EQ(fileHelperProcess(), helper) << "the helper was replaced";
}

TEST(FileAgent, ManyRequestsLeaveNoDescriptorOpenInEitherProcess)
{
    TempDir dir;
    dir.write("a.jpg", std::string(100000, 'a'));
    dir.mkdir("soggetto");
    ASSERT_TRUE(readFileUpTo(dir.dir() + "a.jpg", 1 << 20, {}));
    const std::size_t gameBefore = openDescriptors(getpid());

    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                const auto whole = readFileUpTo(dir.dir() + "a.jpg", 1 << 20, {});
                if (!whole || whole->size() != 100000)
                    ++wrong;
                if (readFileUpTo(dir.dir() + "a.jpg", 10, {}))
                    ++wrong;
                if (!listPictureNames(dir.dir(), {}))
                    ++wrong;
                // A caller that gives up in the middle of an answer.
                int calls = 0;
                readFile(dir.dir() + "a.jpg", [](std::uint64_t) { return std::size_t{1} << 20; },
                         [&calls] { return ++calls < 0; }, 1 << 20);
                const auto subjects = listSubjects({{dir.dir(), t % 2 == 0}}, std::chrono::steady_clock::now() + 30s, {});
                if (subjects.size() != 1 || subjects[0] != std::vector<std::string>{"soggetto"})
                    ++wrong;
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(openDescriptors(getpid()), gameBefore);
    // The helper closes an answer's socket once it has sent it, however long that takes here.
    const int helper = fileHelperProcess();
    EXPECT_TRUE(eventually([&] { return openDescriptors(helper) == 4; }))
        << openDescriptors(helper) << " descriptors open in the helper";
}

long helperResidentKb()
{
    std::ifstream status("/proc/" + std::to_string(fileHelperProcess()) + "/status");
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

// Every link to a folder is examined and listed, however many there are.
TEST(FileAgent, AFolderOfFiftyThousandLinksToFoldersIsListedWhole)
{
    TempDir dir;
    dir.mkdir(".vero");
    constexpr int Links = 50'000;
    for (int i = 0; i < Links; ++i)
        ASSERT_EQ(::symlink(".vero", (dir.dir() + "l" + std::to_string(i)).c_str()), 0);

    for (const bool writeBitCounts : {false, true}) {
        const auto subjects = listSubjects({{dir.dir(), writeBitCounts}}, std::chrono::steady_clock::now() + 60s, {});
        ASSERT_EQ(subjects.size(), 1u);
        EXPECT_EQ(subjects[0].size(), std::size_t{Links}) << "write bit counts: " << writeBitCounts;
    }
}

// A listing of many pictures' names is held by the helper only while it answers: the helper lives
// as long as the game, and what it keeps is kept from the player's other programs.
TEST(FileAgent, TheHelperGivesBackWhatALongListingHeld)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator holds freed memory back on purpose";
#endif
    TempDir few;
    few.write("a.jpg", "a");
    TempDir many;
    constexpr int Names = 100'000;
    makeEmptyFiles(many, "una-figura-dal-nome-piuttosto-lungo-", Names, ".jpg");
    // The helper's threads and buffers, made once.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(listPictureNames(few.dir(), {}));
    std::this_thread::sleep_for(100ms);
    const long before = helperResidentKb();

    for (int i = 0; i < 3; ++i) {
        const auto names = listPictureNames(many.dir(), {});
        ASSERT_TRUE(names);
        ASSERT_EQ(names->size(), std::size_t{Names});
    }

    // The helper gives its memory back once it has sent the answer, a moment after the caller has it.
    EXPECT_TRUE(eventually([&] { return helperResidentKb() - before < 2048; }))
        << helperResidentKb() - before << " kB still held";
}
