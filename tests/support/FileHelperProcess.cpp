// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The file helper that this program has started, found among its child processes.
#include "FileHelperProcess.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

// A process's parent, state and start time from /proc; false when it has gone.
bool processFacts(const std::string& pid, std::string& name, char& state, long& parent, unsigned long long& started)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The name is cut between the first "(" and the last ")", so a name that itself holds ")" or
    // spaces is kept whole.
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return false;
    name = line.substr(open + 1, close - open - 1);
    // Skipping ") " leaves the state as the first word, followed by the parent's pid.
    std::istringstream rest(line.substr(close + 2));
    rest >> state >> parent;
    std::string skipped;
    // After the state (field 3) and parent (field 4), fields 5 to 21 are skipped, so the next read
    // is field 22, the start time since boot in clock ticks.
    for (int field = 5; field < 22; ++field)
        rest >> skipped;
    rest >> started;
    return static_cast<bool>(rest);
}

}  // namespace

int fileHelperProcess()
{
    int newest = -1;
    unsigned long long newestStart = 0;
    std::error_code gone;
    // Errors go to `gone` and end the walk rather than throwing.
    for (std::filesystem::directory_iterator it("/proc", gone), end; !gone && it != end; it.increment(gone)) {
        const std::string pid = it->path().filename().string();
        // Only the all-digit entries of /proc are processes.
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string name;
        char state = 0;
        long parent = 0;
        unsigned long long started = 0;
        if (!processFacts(pid, name, state, parent, started) || parent != getpid() || name != "duplora-files" ||
            state == 'Z' || state == 'X')
            continue;
        // With ">=", a tie on start ticks goes to the helper met later in the listing.
        if (newest < 0 || started >= newestStart) {
            newest = std::stoi(pid);
            newestStart = started;
        }
    }
    return newest;
}
