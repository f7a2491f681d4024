// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Directory listings with attribute masks, and the attributes of a path, in the old desktop's terms.
#include "DirListing.h"

#include "game/AsciiCase.h"

#include <algorithm>
#include <cstdint>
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
    const OpenFolder dir(opendir(folder.c_str()));
    if (!dir)
        return {};
    while (const dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        if (wanted(folder, name, mask))
            names.push_back(std::move(name));
    }
    sortAsListed(names);
    return names;
}

namespace {

unsigned char upperByte(char c)
{
    return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// Eight bytes of the upper-cased name from `at`, as a number that orders as the bytes do; a name
// that ends sooner is filled with zeros, which order before any byte of a name.
std::uint64_t upperWord(const std::string& name, std::size_t at)
{
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < 8; ++k)
        word = (word << 8) | (at + k < name.size() ? upperByte(name[at + k]) : 0u);
    return word;
}

// The order of the upper-cased names from byte 16 on, without making them.
int compareUpperTails(const std::string& a, const std::string& b)
{
    for (std::size_t k = 16; k < a.size() && k < b.size(); ++k) {
        if (upperByte(a[k]) != upperByte(b[k]))
            return upperByte(a[k]) < upperByte(b[k]) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

void sortAsListed(std::vector<std::string>& names)
{
    // Each name is ordered by its first sixteen upper-cased bytes, held beside it as two numbers, so
    // that most comparisons look at no name at all; a folder of a million names sorts in a fraction
    // of a second.
    struct Key {
        std::uint64_t first;
        std::uint64_t second;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        keys.push_back({upperWord(names[i], 0), upperWord(names[i], 8), i});
    std::sort(keys.begin(), keys.end(), [&names](const Key& a, const Key& b) {
        if (a.first != b.first)
            return a.first < b.first;
        if (a.second != b.second)
            return a.second < b.second;
        const std::string& x = names[a.index];
        const std::string& y = names[b.index];
        if (const int tails = compareUpperTails(x, y); tails != 0)
            return tails < 0;
        return x < y;
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const Key& key : keys)
        sorted.push_back(std::move(names[key.index]));
    names = std::move(sorted);
}
