// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the listings of folders share: a folder open for reading closes itself, and names sort as
// the old desktop listed them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <dirent.h>

// A folder opened for reading its entries, closed when it goes, whatever is thrown meanwhile.
struct CloseFolder {
    void operator()(DIR* dir) const { closedir(dir); }
};
using OpenFolder = std::unique_ptr<DIR, CloseFolder>;

// Sorts names as listings give them: by their bytes after ASCII upper-casing, ties by the plain bytes.
void sortAsListed(std::vector<std::string>& names);
