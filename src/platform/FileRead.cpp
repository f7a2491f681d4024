// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a whole file as raw bytes.
#include "FileRead.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

std::optional<std::string> readWholeFile(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;

    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return std::nullopt;
    return bytes;
}
