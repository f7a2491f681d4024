// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the file helper watch from outside: its processes and threads in /proc, the
// game's standard error, and conditions that another process brings about.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace HelperWatch {

using namespace std::chrono_literals;

// Waits up to `most` for a condition that another process brings about.
inline bool eventually(const std::function<bool()>& holds, std::chrono::seconds most = 30s)
{
    const auto due = std::chrono::steady_clock::now() + most;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= due)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The process's state letter from /proc, or 0 once it has gone altogether.
inline char processState(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

inline bool hasEnded(int pid)
{
    const char state = processState(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

inline std::size_t threadsOf(int pid)
{
    std::error_code gone;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", gone), end; !gone && it != end;
         it.increment(gone))
        ++count;
    return count;
}

// Every file helper of this program that has not ended, replaced ones included.
inline std::vector<int> liveFileHelpers()
{
    std::vector<int> helpers;
    std::error_code gone;
    for (std::filesystem::directory_iterator it("/proc", gone), end; !gone && it != end; it.increment(gone)) {
        const std::string pid = it->path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long parent = 0;
        rest >> state >> parent;
        if (line.substr(open + 1, close - open - 1) == "duplora-files" && parent == getpid() && state != 'Z' &&
            state != 'X')
            helpers.push_back(std::stoi(pid));
    }
    return helpers;
}

// What this program writes to its standard error while it lives, kept in a file.
class CapturedStandardError {
public:
    CapturedStandardError()
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        file_ = std::tmpfile();
        if (file_ != nullptr)
            dup2(fileno(file_), STDERR_FILENO);
    }
    ~CapturedStandardError()
    {
        restore();
        if (file_ != nullptr)
            std::fclose(file_);
    }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    // The lines written so far; standard error is the program's own again afterwards.
    std::vector<std::string> lines()
    {
        restore();
        std::vector<std::string> all;
        if (file_ == nullptr)
            return all;
        std::rewind(file_);
        std::string line;
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            all.push_back(line);
            line.clear();
        }
        if (!line.empty())
            all.push_back(line);
        return all;
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }

    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

}  // namespace HelperWatch
