// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the file helper does for each kind of request: the listing, the examination, the read or
// the folders, its answer written to the request's own socket.
#pragma once

#include "platform/FileProtocol.h"

class Workers;

// Whether the caller of a request has closed its end of the answer's socket.
bool callerHasGone(int reply);

// Serves one request and writes its answer to `reply`, which the caller closes. A subject scan
// has its entries examined by other jobs of `workers`.
void serve(const FileProtocol::Request& request, int reply, Workers& workers);
