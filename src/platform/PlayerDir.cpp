// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The player's own folder of subjects, in the desktop's place for a user's data.
#include "PlayerDir.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// A variable that holds an absolute path; the desktop's rule ignores any other value.
std::string absolutePathIn(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string playerDataDirectory()
{
    const std::string dataHome = absolutePathIn("XDG_DATA_HOME");
    if (!dataHome.empty())
        return dataHome + "/duplora";
    const std::string home = absolutePathIn("HOME");
    if (!home.empty())
        return home + "/.local/share/duplora";
    return {};
}

bool makeDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    // Each folder from the top down; one that is already there is passed, whoever made it.
    for (std::size_t end = path.find('/', 1); ; end = path.find('/', end + 1)) {
        const std::string step = path.substr(0, end);
        if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (end == std::string::npos)
            break;
    }
    return isDirectory(path);
}
