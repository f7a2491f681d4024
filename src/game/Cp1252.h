// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Text in the 8-bit code page of the old desktop (Windows-1252), in which the help text is written.
#pragma once

// Every byte is one character. Bytes 0x00-0x7F and 0xA0-0xFF are the Latin-1 characters of the
// same number; this gives the character of a byte from 0x80 to 0x9F, where the code page puts its
// letters and signs, and the C1 control of the same number for its five unassigned bytes.
char16_t cp1252Character(unsigned char byte);
