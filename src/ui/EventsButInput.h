// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' events while the game waits for the file system before a window is shown.
#pragma once

// Handles the pending events of every window, dropping the player's input (keys, the pointer,
// shortcuts): the board must not play while a wait holds it, and the window to come is not there
// yet. A request to close a window is handled, although some window systems count it as input.
void handleEventsButInput();
