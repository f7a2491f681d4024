// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The game's connection to its file helper: starts it, hands it each request, and waits for the
// word that it has taken it.
#pragma once

#include "platform/FileAgent.h"
#include "platform/FileProtocol.h"
#include "platform/Limits.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(filesLog)

// How often a caller's wait is called while the game waits for its helper.
constexpr auto WaitCalledEvery = Limits::WaitCalledEvery;

// Sends a request to the helper, starting or replacing it as needed, and waits until the helper
// has taken it: the socket its answer then comes on, or -1 when no helper took it, the path names
// no file, or the wait was given up.
int requestFromHelper(const FileProtocol::Request& request, const WhileWaiting& wait);

// Called by a caller whose answer has been silent for a while: a helper that has stopped (as by
// SIGSTOP) will never send it, and is ended, so that its answers end at once and the next request
// starts another.
void endFileHelperIfStopped();
