// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The directory that holds the running program.
#pragma once

#include <string>

// The directory of the running executable with symlinks resolved, without a trailing "/"
// (except for the root directory itself).
std::string programDirectory();
