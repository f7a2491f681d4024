// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Which files of a subject folder are face pictures.
#pragma once

#include <string_view>

// True when the last four characters of the name are ".gif", ".jpg" or ".bmp" in any mix of cases.
bool isPictureName(std::string_view name);
