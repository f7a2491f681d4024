// Reading a whole file as raw bytes.
#pragma once

#include <optional>
#include <string>

// The file's bytes, its length taken from the file system before it is opened; empty when the
// file is missing, is not a regular file, cannot be opened or yields fewer bytes than its length.
std::optional<std::string> readWholeFile(const std::string& path);
