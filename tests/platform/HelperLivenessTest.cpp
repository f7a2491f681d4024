// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A slow file helper is not a dead one: a machine whose cores are all busy replaces no helper and
// loses no answer, while a helper that has truly stopped, a program that is not the game's helper
// and a mount that holds every call are worked around in bounded time, threads and processes.
#include "FileHelperProcess.h"
#include "HeldReads.h"
#include "HelperWatch.h"
#include "TempDir.h"
#include "platform/FileAgent.h"
#include "platform/Limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace HelperWatch;
using Clock = std::chrono::steady_clock;

// Threads that keep every core busy while they live.
class BusyLoops {
public:
    explicit BusyLoops(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i) {
            loops_.emplace_back([this] {
                volatile std::uint64_t spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
        }
    }
    ~BusyLoops()
    {
        stop_ = true;
        for (std::thread& loop : loops_)
            loop.join();
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::atomic<bool> stop_ = false;
    std::vector<std::thread> loops_;
};

// The helper after a request has started it.
int startedHelper(const TempDir& dir)
{
    listPictureNames(dir.dir(), {});
    return fileHelperProcess();
}

std::string helperBesideTheTests()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/duplora-files";
}

}  // namespace

// Four busy loops for every core while many callers read, list and scan: every answer comes and is
// right, and the helper that started them all is still the one answering.
TEST(HelperLiveness, ABusyMachineReplacesNoHelperAndLosesNoAnswer)
{
    TempDir dir;
    dir.write("a.jpg", "bytes");
    const std::string large(3 << 20, 'x');
    dir.write("grande.bmp", large);
    dir.mkdir("Soggetto");
    const int helper = startedHelper(dir);
    ASSERT_GT(helper, 0);

    std::atomic<int> wrong{0};
    {
        const BusyLoops busy(std::max(8u, 4 * std::thread::hardware_concurrency()));
        std::vector<std::thread> callers;
        for (int t = 0; t < 8; ++t) {
            callers.emplace_back([&] {
                for (int i = 0; i < 40; ++i) {
                    if (readFileUpTo(dir.dir() + "a.jpg", 100, {}) != "bytes")
                        ++wrong;
                    if (readFileUpTo(dir.dir() + "grande.bmp", 4 << 20, {}) != large)
                        ++wrong;
                    const auto names = listPictureNames(dir.dir(), {});
                    if (!names || names->size() != 2)
                        ++wrong;
                    const auto subjects = listSubjects({{dir.dir(), true}}, Clock::now() + 60s, {});
                    if (subjects != std::vector<std::vector<std::string>>{{"Soggetto"}})
                        ++wrong;
                }
            });
        }
        for (std::thread& caller : callers)
            caller.join();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(fileHelperProcess(), helper) << "a busy helper was replaced";
    EXPECT_EQ(liveFileHelpers(), std::vector<int>{helper});
}

// A helper stopped by a signal takes no request: the subjects still come within the time the
// options dialog gives them, from another helper, and the stopped one is ended.
TEST(HelperLiveness, AStoppedHelperIsWorkedAroundWithinTheScansTime)
{
    TempDir dir;
    dir.mkdir("Animali");
    dir.mkdir("Forme");
    dir.write("a.jpg", "bytes");
    const int stopped = startedHelper(dir);
    ASSERT_GT(stopped, 0);
    ASSERT_EQ(kill(stopped, SIGSTOP), 0);

    const auto subjects = listSubjects({{dir.dir(), true}}, Clock::now() + Limits::SubjectScanTime, {});
    EXPECT_EQ(subjects, (std::vector<std::vector<std::string>>{{"Animali", "Forme"}}));
    EXPECT_EQ(readFileUpTo(dir.dir() + "a.jpg", 100, {}), "bytes");
    EXPECT_NE(fileHelperProcess(), stopped);
    EXPECT_TRUE(eventually([&] { return hasEnded(stopped); })) << "the stopped helper was not ended";
}

// A helper stopped in the middle of an answer: the answer ends as a failure instead of being waited
// for without end, and the next read is answered by another helper.
TEST(HelperLiveness, AHelperStoppedInTheMiddleOfAnAnswerEndsIt)
{
    TempDir dir;
    dir.write("a.jpg", "bytes");
    dir.write("grande.bmp", std::string(16 << 20, 'x'));
    const int stopped = startedHelper(dir);
    ASSERT_GT(stopped, 0);

    std::atomic<bool> ended = false;
    std::optional<std::string> got;
    std::thread reader([&] {
        // Told the file's length, the caller has the start of the answer: the helper stops there.
        got = readFile(dir.dir() + "grande.bmp",
                       [&](std::uint64_t size) {
                           kill(stopped, SIGSTOP);
                           return static_cast<std::size_t>(size);
                       },
                       {}, 32 << 20);
        ended = true;
    });
    const bool answered = eventually([&] { return ended.load(); });
    if (!answered)
        kill(stopped, SIGKILL);  // lets the reader go, so that the test ends
    reader.join();
    EXPECT_TRUE(answered) << "the answer of a stopped helper was waited for without end";
    EXPECT_EQ(got, std::nullopt);
    EXPECT_EQ(readFileUpTo(dir.dir() + "a.jpg", 100, {}), "bytes");
    EXPECT_NE(fileHelperProcess(), stopped);
}

// A folder of two pictures on a mount that holds the open of the first until the test lets it
// go: the held read runs on a thread of its own from the start, with the wait it is given.
class HeldOpenBeside {
public:
    HeldOpenBeside(const std::string& folder, WhileWaiting heldWait = {}) : folder_(dir_.dir() + folder + "/")
    {
        dir_.mkdir(folder);
        dir_.write(folder + "/0-ferma.bmp", HeldBytes);
        dir_.write(folder + "/1.bmp", "beside");
        started_ = startedHelper(dir_) > 0;
        held_ = std::async(std::launch::async, [this, heldWait] { return readFileUpTo(folder_ + "0-ferma.bmp", 100, heldWait); });
    }

    static constexpr const char* HeldBytes = "held";

    // The helper has started and the held open has begun to wait.
    bool holding() { return started_ && eventually([&] { return stall_.holds(); }); }
    // Once the helper takes the open as held, it lists the folder no more: listings are not waited for.
    bool refusing() { return eventually([&] { return !listPictureNames(folder_, {}); }); }

    std::string beside() const { return folder_ + "1.bmp"; }
    Stall& stall() { return stall_; }
    std::future<std::optional<std::string>>& held() { return held_; }

private:
    TempDir dir_;
    std::string folder_;
    bool started_ = false;
    std::future<std::optional<std::string>> held_;  // its read is let go when the stall goes, first
    Stall stall_{"-ferma"};
};

// A mount slow enough that one open in a folder outlasts the time after which the helper takes a
// call as held: a read of another file there waits for the folder to answer instead of failing, and
// has its bytes once the slow open has returned, as does the slow read.
TEST(HelperLiveness, AReadBesideASlowOneWaitsForTheFolderToAnswer)
{
    HeldOpenBeside slow("Lenta");
    ASSERT_TRUE(slow.holding());
    ASSERT_TRUE(slow.refusing());

    // The slow open returns while the read beside it waits.
    const WhileWaiting answerTheSlowOne = [&slow] {
        slow.stall().answer();
        return true;
    };
    EXPECT_EQ(readFileUpTo(slow.beside(), 100, answerTheSlowOne), "beside");
    slow.stall().answer();
    EXPECT_EQ(slow.held().get(), HeldOpenBeside::HeldBytes);
}

// A folder whose held call never returns: a read beside it is given up after the time a picture has
// to come, and later reads there fail without waiting, so that a load on a hung mount ends as soon.
TEST(HelperLiveness, AReadBesideAHungOneIsGivenUpInAPicturesTime)
{
    HeldOpenBeside hung("Appesa");
    ASSERT_TRUE(hung.holding());
    ASSERT_TRUE(hung.refusing());

    int waited = 0;
    const WhileWaiting counted = [&waited] {
        ++waited;
        return true;
    };
    auto beside = std::async(std::launch::async, [&] { return readFileUpTo(hung.beside(), 100, counted); });
    ASSERT_EQ(beside.wait_for(60s), std::future_status::ready) << "a read beside a hung one waits without end";
    EXPECT_EQ(beside.get(), std::nullopt);
    EXPECT_GT(waited, 0) << "the read beside the hung one was not waited for at all";
    waited = 0;
    EXPECT_EQ(readFileUpTo(hung.beside(), 100, counted), std::nullopt);
    // Waits for the helper's answer alone, far shorter than another picture's time.
    EXPECT_LT(waited, 40) << "a read in a folder known to hang waited again";
    EXPECT_EQ(hung.held().wait_for(0s), std::future_status::timeout);
}

class ReadsBesideAnOverdueOne : public testing::TestWithParam<bool> {};

// A read in a folder whose held read has already had a picture's whole time, still waited for or
// passed over by its caller as late: the folder is hung, and the read beside fails without waiting,
// so that a load which passed its late picture over ends then instead of waiting for the folder.
TEST_P(ReadsBesideAnOverdueOne, FailWithoutWaiting)
{
    const bool passedOver = GetParam();
    std::atomic<Clock::time_point> overdue{Clock::time_point::max()};
    const WhileWaiting untilOverdue = [&] { return !passedOver || Clock::now() < overdue.load(); };
    HeldOpenBeside late("Tarda", untilOverdue);
    ASSERT_TRUE(late.holding());
    overdue = Clock::now() + Limits::PictureOverdue;  // the held read began before this
    if (passedOver) {
        ASSERT_EQ(late.held().wait_for(60s), std::future_status::ready) << "the late read was not given up";
        EXPECT_EQ(late.held().get(), std::nullopt);
    } else {
        ASSERT_TRUE(eventually([&] { return Clock::now() >= overdue.load(); }, 60s));
    }

    int waited = 0;
    const WhileWaiting counted = [&waited] {
        ++waited;
        return true;
    };
    EXPECT_EQ(readFileUpTo(late.beside(), 100, counted), std::nullopt);
    // Waits for the helper's answer alone, far shorter than the time given a slow folder.
    EXPECT_LT(waited, 40) << "a read beside one a picture's time old waited for the folder again";
}

INSTANTIATE_TEST_SUITE_P(HelperLiveness, ReadsBesideAnOverdueOne, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "PassedOverByItsCaller" : "StillWaitedFor";
                         });

class DeadLinks : public testing::TestWithParam<int> {};

// Links to folders whose attributes never come, beside the healthy subjects: each dead link holds
// one examination, and every healthy subject is listed within the scan's time all the same.
TEST_P(DeadLinks, HideNoHealthySubject)
{
    TempDir place;
    TempDir share;
    std::vector<std::string> healthy;
    for (int i = 0; i < 6; ++i) {
        healthy.push_back("Sano" + std::to_string(i));
        place.mkdir(healthy.back());
    }
    for (int i = 0; i < GetParam(); ++i) {
        share.mkdir("Lontana" + std::to_string(i));
        ASSERT_EQ(::symlink((share.dir() + "Lontana" + std::to_string(i)).c_str(),
                            (place.dir() + "Morto" + std::to_string(i)).c_str()),
                  0);
    }
    ASSERT_GT(startedHelper(place), 0);
    const Stall stall("Morto");

    // The program's own folder: every entry is examined for its owner's write bit.
    const auto subjects = listSubjects({{place.dir(), true}}, Clock::now() + Limits::SubjectScanTime, {});
    EXPECT_EQ(subjects, std::vector<std::vector<std::string>>{healthy}) << GetParam() << " dead links";
}

INSTANTIATE_TEST_SUITE_P(HelperLiveness, DeadLinks, testing::Values(1, 4, 8),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "DeadLinks"; });

// Fifty loads of a folder on a mount that holds every call, each stopped by the player a moment
// later: the helpers that the mount holds stay at most two, with at most 32 threads held between
// them, and files elsewhere are still read.
TEST(HelperLiveness, FiftyLoadsStoppedOnAHeldFolderHoldFewHelpers)
{
    TempDir own;
    own.write("a.jpg", "bytes");
    TempDir share;
    share.mkdir("Appesa");
    ASSERT_GT(startedHelper(own), 0);
    const Stall stall("Appesa");
    std::size_t mostHelpers = 0;
    std::size_t mostThreads = 0;
    for (int load = 0; load < 50; ++load) {
        // The player stops the load a tenth of a second after it began.
        const auto stopAt = Clock::now() + 100ms;
        const WhileWaiting untilStopped = [stopAt] { return Clock::now() < stopAt; };
        listPictureNames(share.dir() + "Appesa/", untilStopped);
        readFileUpTo(share.dir() + "Appesa/" + std::to_string(load) + ".jpg", 100, untilStopped);
        const std::vector<int> helpers = liveFileHelpers();
        std::size_t threads = 0;
        for (const int helper : helpers)
            threads += threadsOf(helper) - 1;  // its listening thread is never in the file system
        mostHelpers = std::max(mostHelpers, helpers.size());
        mostThreads = std::max(mostThreads, threads);
    }
    EXPECT_LE(mostHelpers, 2u);
    EXPECT_LE(mostThreads, 32u);
    EXPECT_EQ(readFileUpTo(own.dir() + "a.jpg", 100, {}), "bytes");
}

// A program in the helper's place that refuses this game's version, as after a partial upgrade: one
// line on standard error names it, it is started once for the whole opening of the options, and
// every request fails instead of waiting.
TEST(HelperLiveness, AHelperOfAnotherVersionIsNamedOnceAndStartedOnce)
{
    TempDir bin;
    const std::string program = bin.dir() + "duplora-files";
    bin.write("duplora-files", "#!/bin/sh\necho started >> '" + bin.dir() + "starts'\nexec '" + helperBesideTheTests() +
                                   "' 0\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    TempDir dir;
    dir.mkdir("Soggetto");
    dir.write("a.jpg", "bytes");

    CapturedStandardError stderrLines;
    useFileHelperProgramForTesting(program);
    // An opening of the options: the subjects of two places, then a load.
    const auto subjects = listSubjects({{dir.dir(), true}, {dir.dir(), false}}, Clock::now() + 30s, {});
    const auto names = listPictureNames(dir.dir(), {});
    std::vector<std::optional<std::string>> reads;
    for (int i = 0; i < 4; ++i)
        reads.push_back(readFileUpTo(dir.dir() + "a.jpg", 100, {}));
    useFileHelperProgramForTesting(helperBesideTheTests());
    const std::vector<std::string> lines = stderrLines.lines();

    EXPECT_EQ(subjects, (std::vector<std::vector<std::string>>{{}, {}}));
    EXPECT_EQ(names, std::nullopt);
    EXPECT_EQ(reads, std::vector<std::optional<std::string>>(4));
    std::ifstream startsFile(bin.dir() + "starts");
    const auto starts = std::count(std::istreambuf_iterator<char>(startsFile), std::istreambuf_iterator<char>(), '\n');
    EXPECT_EQ(starts, 1);
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find(program + " is not this game's file helper (version 3)"), std::string::npos) << lines[0];
    // The game's own helper, back in its place, answers again.
    EXPECT_EQ(readFileUpTo(dir.dir() + "a.jpg", 100, {}), "bytes");
}

// A request that fails says why, once, under duplora.files.
TEST(HelperLiveness, AFolderThatCannotBeListedSaysWhy)
{
    TempDir dir;
    ASSERT_GT(startedHelper(dir), 0);
    CapturedStandardError stderrLines;
    EXPECT_EQ(listPictureNames(dir.dir() + "Manca/", {}), std::nullopt);
    const std::vector<std::string> lines = stderrLines.lines();
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find(dir.dir() + "Manca/ cannot be listed: " + std::strerror(ENOENT)), std::string::npos) << lines[0];
}
