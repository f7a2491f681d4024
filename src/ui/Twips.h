// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Twips, the unit of the window designs, and the window frame the program counts with.
#pragma once

#include <QRect>

namespace Twips {

inline constexpr int PerPixel = 15;
// The frame and caption assumed around every window, so outer sizes are the same on every system.
inline constexpr int Frame = 45;
inline constexpr int Caption = 285;

inline constexpr int toPixels(int twips) { return (2 * twips + PerPixel) / (2 * PerPixel); }
inline constexpr int fromPixels(int pixels) { return pixels * PerPixel; }

inline QRect rect(int left, int top, int width, int height)
{
    return {toPixels(left), toPixels(top), toPixels(width), toPixels(height)};
}

// Between the outer size of a window and the size of the toolkit's window (menu bar included).
inline constexpr int innerWidth(int outerTwips) { return toPixels(outerTwips - 2 * Frame); }
inline constexpr int innerHeight(int outerTwips) { return toPixels(outerTwips - 2 * Frame - Caption); }
inline constexpr int outerWidth(int innerPixels) { return fromPixels(innerPixels) + 2 * Frame; }

}  // namespace Twips
