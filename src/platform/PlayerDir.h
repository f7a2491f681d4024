// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The player's own folder of subjects, in the desktop's place for a user's data.
#pragma once

#include <string>

// $XDG_DATA_HOME/duplora, or $HOME/.local/share/duplora when XDG_DATA_HOME is unset, empty or not
// an absolute path; "" when HOME gives no place either. Raw bytes, without a trailing "/".
std::string playerDataDirectory();
