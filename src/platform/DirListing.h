// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Directory listings with attribute masks, and the attributes of a path, in the old desktop's terms.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Attribute {
inline constexpr int ReadOnly = 1;   // the owner's write bit is clear
inline constexpr int Hidden = 2;     // the name begins with "."
inline constexpr int System = 4;     // never set here
inline constexpr int Directory = 16;
inline constexpr int Archive = 32;   // never set here
}

// The attributes of a path, following symlinks; empty when the entry cannot be examined.
std::optional<int> attributesOf(const std::string& path);

// The names in a folder (its path followed by "/"), with a mask: Attribute::Directory gives ".",
// ".." and every entry that is not hidden; 0 gives the regular files that are not hidden. Names
// come sorted by their bytes after ASCII upper-casing, ties by the plain bytes. A folder that
// cannot be listed gives none.
std::vector<std::string> listFolder(const std::string& folder, int mask);

// Sorts names as listings give them: by their bytes after ASCII upper-casing, ties by the plain bytes.
void sortAsListed(std::vector<std::string>& names);
