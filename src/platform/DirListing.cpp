// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Directory listings with attribute masks, and the attributes of a path, in the old desktop's terms.
#include "DirListing.h"

#include "game/AsciiCase.h"

#include <algorithm>
#include <utility>
#include <dirent.h>
#include <sys/stat.h>

namespace {

bool isHiddenName(const std::string& name)
{
    return !name.empty() && name.front() == '.';
}

bool wanted(const std::string& folder, const std::string& name, int mask)
{
    if (mask & Attribute::Directory)
        return name == "." || name == ".." || !isHiddenName(name);
    if (isHiddenName(name))
        return false;
    struct stat info {};
    return stat((folder + name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::optional<int> attributesOf(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return std::nullopt;
    int attributes = 0;
    if (S_ISDIR(info.st_mode))
        attributes |= Attribute::Directory;
    if ((info.st_mode & S_IWUSR) == 0)
        attributes |= Attribute::ReadOnly;
    const auto slash = path.find_last_of('/');
    if (isHiddenName(slash == std::string::npos ? path : path.substr(slash + 1)))
        attributes |= Attribute::Hidden;
    return attributes;
}

std::vector<std::string> listFolder(const std::string& folder, int mask)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return {};
    try {
        while (const dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (wanted(folder, name, mask))
                names.push_back(std::move(name));
        }
    } catch (...) {
        closedir(dir);
        throw;
    }
    closedir(dir);
    sortAsListed(names);
    return names;
}

void sortAsListed(std::vector<std::string>& names)
{
    // Each name with its upper-cased form, made once rather than at every comparison.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names)
        keyed.emplace_back(asciiUpper(name), std::move(name));
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (auto& [upper, name] : keyed)
        names.push_back(std::move(name));
}
