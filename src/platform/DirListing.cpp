// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Directory listings with attribute masks, and the attributes of a path, in the old desktop's terms.
#include "DirListing.h"

#include <algorithm>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace {

bool isHiddenName(const std::string& name)
{
    return !name.empty() && name.front() == '.';
}

std::string upperAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool listingOrder(const std::string& a, const std::string& b)
{
    const std::string ua = upperAscii(a);
    const std::string ub = upperAscii(b);
    return ua != ub ? ua < ub : a < b;
}

bool matchesPattern(const std::string& namePattern, const std::string& name)
{
    if (namePattern.empty() || namePattern == "*" || namePattern == "*.*")
        return true;
    return fnmatch(namePattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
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

std::string DirListing::first(const std::string& pattern, int mask)
{
    const auto slash = pattern.find_last_of('/');
    directory_ = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash + 1);
    const std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    mask_ = mask;
    names_.clear();
    position_ = 0;

    DIR* dir = opendir(directory_.c_str());
    if (dir == nullptr)
        return {};
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (matchesPattern(namePattern, name))
            names_.push_back(name);
    }
    closedir(dir);
    std::sort(names_.begin(), names_.end(), listingOrder);
    return next();
}

std::string DirListing::next()
{
    while (position_ < names_.size()) {
        const std::string& name = names_[position_++];
        if (wanted(name))
            return name;
    }
    return {};
}

bool DirListing::wanted(const std::string& name) const
{
    if (mask_ & Attribute::Directory) {
        if (name == "." || name == "..")
            return true;
        return !isHiddenName(name);
    }
    if (isHiddenName(name))
        return false;
    struct stat info {};
    return stat((directory_ + name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
