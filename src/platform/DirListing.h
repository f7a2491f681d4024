// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Directory listings with attribute masks, and the attributes of a path, in the old desktop's terms.
#pragma once

#include <cstddef>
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

// A listing started with a pattern and a mask and continued name by name. The pattern is a
// directory followed by "/" and an optional name pattern ("*.*" and "*" match every name).
// Mask Attribute::Directory gives ".", ".." and every entry that is not hidden; mask 0 gives the
// regular files that are not hidden. Names come sorted by their bytes after ASCII upper-casing,
// ties by the plain bytes. An exhausted listing, or one that could not start, gives "".
class DirListing {
public:
    std::string first(const std::string& pattern, int mask);
    std::string next();

private:
    bool wanted(const std::string& name) const;

    std::string directory_;
    int mask_ = 0;
    std::vector<std::string> names_;
    std::size_t position_ = 0;
};
