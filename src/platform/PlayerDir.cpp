// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The player's own folder of subjects, in the desktop's place for a user's data.
#include "PlayerDir.h"

#include <cstdlib>

namespace {

// A variable that holds an absolute path; the desktop's rule ignores any other value.
std::string absolutePathIn(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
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
