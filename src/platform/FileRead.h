// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a whole file as raw bytes.
#pragma once

#include <optional>
#include <string>

// The file's bytes, its length taken from the file system before it is opened; empty when the
// file is missing, is not a regular file, cannot be opened or yields fewer bytes than its length.
std::optional<std::string> readWholeFile(const std::string& path);
