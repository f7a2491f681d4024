// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own drawing threads, started once while threads can be started, and kept.
#pragma once

// Qt's raster engine splits a large fill (a progress bar, a window's background, a smooth scale)
// into parts run on a pool of Qt's threads, and waits until every part has run. The pool starts
// its threads when a fill asks for them and ends each after 30 s without work; a fill that needs a
// new thread where none can be started (a low `ulimit -u` or `ulimit -v`, a machine out of
// processes) waits for ever, and the window with it. Called once after the application object:
// starts every thread the pool may use and keeps them, so that later fills only wake threads that
// wait. Returns false, with a warning, when not all of them started; the game still runs.
bool keepDrawingThreads();
