// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the listings of folders share: a folder open for reading closes itself, and names sort as
// the old desktop listed them.
#include "DirListing.h"

#include "game/AsciiCase.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

namespace {

unsigned char upperByte(char c)
{
    return static_cast<unsigned char>(asciiUpper(c));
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
