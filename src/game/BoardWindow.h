// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the game rules need of the main window; the window implements it, tests record it.
#pragma once

#include "game/OptionsChoice.h"

#include <optional>

enum class ExitCaption { End, Abandon };

class BoardWindow {
public:
    virtual ~BoardWindow() = default;

    // Outer width of the window in twips, as set and as the window really has it.
    virtual void setWindowWidth(float twips) = 0;
    virtual float windowWidth() const = 0;

    virtual void giveSlotBackPicture(int slot) = 0;
    virtual void giveSlotFacePicture(int slot, int face) = 0;
    // The slot's face stays up for the rest of the game: its pair is matched.
    virtual void showSlotMatched(int slot) = 0;
    virtual void setSlotVisible(int slot, bool visible) = 0;
    virtual void repaintSlotNow(int slot) = 0;

    virtual void setNewEnabled(bool enabled) = 0;
    virtual void focusNew() = 0;
    virtual void setOptionsEnabled(bool enabled) = 0;
    virtual void setExitCaption(ExitCaption caption) = 0;
    virtual void setMovesCaption(int moves) = 0;

    // Runs the options dialog modally and returns, once it has closed, the subject picked and
    // loaded in it; nothing when it closed before a pick.
    virtual std::optional<OptionsChoice> runOptionsDialog() = 0;
    // Ends the program at once.
    virtual void endProgram() = 0;
};
