// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A program started with a standard stream closed.
#pragma once

// Opens /dev/null on each of the standard input, output and error that is closed, so that no
// descriptor the program opens later (the display's connection, a socket) takes its number and
// receives what is written to that stream.
void keepStandardStreamsOpen();
