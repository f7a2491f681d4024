// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Text in the 8-bit code page of the old desktop (Windows-1252).
#pragma once

#include <string>
#include <string_view>

// Each byte is one character; the result is UTF-8. The five unassigned bytes become the C1
// controls of the same number.
std::string decodeCp1252(std::string_view bytes);
