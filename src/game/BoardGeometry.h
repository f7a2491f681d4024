// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The board's fixed geometry in twips: tiles are numbered down each column of four.
#pragma once

namespace BoardGeometry {

inline constexpr int SlotSize = 1215;
inline constexpr int SlotPitch = 1320;
inline constexpr int SlotsLeft = 120;
inline constexpr int SlotsTop = 720;
inline constexpr int RowsPerColumn = 4;

inline constexpr int ColumnWidth = 1335;  // window width added by each column in play
inline constexpr int LeftMargin = 120;
inline constexpr int MinimumWidth = 5460;  // a board of four columns
inline constexpr int LastSlotHiddenAtMinimum = 17;

inline constexpr int slotLeft(int slot) { return SlotsLeft + SlotPitch * (slot / RowsPerColumn); }
inline constexpr int slotTop(int slot) { return SlotsTop + SlotPitch * (slot % RowsPerColumn); }

}  // namespace BoardGeometry
