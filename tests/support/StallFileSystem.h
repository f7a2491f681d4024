// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A file system that stops answering where the tests say: the file helpers that the test program
// starts get a stand-in preloaded that holds the calls on the marked paths.
#pragma once

#include <string>

// Every file-system call of the file helper on a path that contains `marker` waits, before it
// touches the file system, until every write end of the pipe whose read end is `releaseFd` has
// closed; the descriptor is copied, the caller keeps its own. An empty marker ends the stalling
// for new calls.
void stallFileSystemForTesting(const std::string& marker, int releaseFd);

// How many calls have begun to wait since the marker was last set.
unsigned heldCallsForTesting();
