// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The file helper that this program has started, found among its child processes.
#pragma once

// The newest file helper started by this process that has not ended, or -1.
int fileHelperProcess();
