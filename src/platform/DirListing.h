// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Directory listings with attribute masks, and the attributes of a path, in the old desktop's terms.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>

namespace Attribute {
inline constexpr int ReadOnly = 1;   // the owner's write bit is clear
inline constexpr int Hidden = 2;     // the name begins with "."
inline constexpr int Directory = 16;
}

// The attributes of a path, following symlinks; empty when the entry cannot be examined.
std::optional<int> attributesOf(const std::string& path);

// The names in a folder (its path followed by "/"), with a mask: Attribute::Directory gives ".",
// ".." and every entry that is not hidden; 0 gives the regular files that are not hidden. Names
// come sorted by their bytes after ASCII upper-casing, ties by the plain bytes. A folder that
// cannot be listed gives none.
std::vector<std::string> listFolder(const std::string& folder, int mask);

// A folder opened for reading its entries, closed when it goes, whatever is thrown meanwhile.
struct CloseFolder {
    void operator()(DIR* dir) const { closedir(dir); }
};
using OpenFolder = std::unique_ptr<DIR, CloseFolder>;

// Sorts names as listings give them: by their bytes after ASCII upper-casing, ties by the plain bytes.
void sortAsListed(std::vector<std::string>& names);
