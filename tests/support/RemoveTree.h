// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Removing a folder a test made, read-only folders in it included.
#pragma once

#include <filesystem>
#include <system_error>

// Removes the folder and everything in it. A read-only folder keeps its entries from anyone but
// root, so each folder is given back its owner's rights before anything is removed; links are not
// followed.
inline void removeTree(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (fs::symlink_status(root, ignored).type() != fs::file_type::directory) {
        fs::remove(root, ignored);
        return;
    }
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    std::error_code walking;
    // A folder comes before what it holds, so it is opened only once it may be.
    for (fs::recursive_directory_iterator it(root, walking), end; !walking && it != end; it.increment(walking)) {
        if (it->symlink_status(ignored).type() == fs::file_type::directory)
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root, ignored);
}
