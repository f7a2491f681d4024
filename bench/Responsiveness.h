// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How long the window goes without handling its events, and what memory it takes, while a subject
// of a million entries loads and while a help text at its limit opens.
#pragma once

#include <QString>

// Run in a process of its own: measures one case and prints its figures on one line.
int measureResponsiveness(const QString& mode, const QString& dir);

// Measures both cases, each in a child process, and prints their table.
void reportResponsiveness();
