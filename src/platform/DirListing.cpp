// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Directory listings with attribute masks, and the attributes of a path, in the old desktop's terms.
#include "DirListing.h"

#include "game/AsciiCase.h"

#include <algorithm>
#include <string_view>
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
    // The upper-cased names are made once, side by side in one string, rather than at every
    // comparison or in a string each.
    std::string upper;
    std::size_t total = 0;
    for (const std::string& name : names)
        total += name.size();
    upper.reserve(total);
    for (const std::string& name : names)
        upper += name;
    upper = asciiUpper(upper);
    struct Key {
        std::string_view upper;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(names.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        keys.push_back({std::string_view(upper).substr(at, names[i].size()), i});
        at += names[i].size();
    }
    std::sort(keys.begin(), keys.end(), [&names](const Key& a, const Key& b) {
        if (a.upper != b.upper)
            return a.upper < b.upper;
        return names[a.index] < names[b.index];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const Key& key : keys)
        sorted.push_back(std::move(names[key.index]));
    names = std::move(sorted);
}
