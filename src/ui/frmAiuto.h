// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: the help text file shown one line per list entry.
#pragma once

#include "ui/DialogWithoutCancel.h"
#include "platform/Limits.h"
#include "ui/WaitClock.h"

#include <cstddef>
#include <functional>
#include <string>

class HelpList;

class frmAiuto : public DialogWithoutCancel {
    Q_OBJECT

public:
    static constexpr std::size_t MaxHelpBytes = Limits::MaxHelpBytes;

    // `boardClosing` tells when the window that opened the help has closed: the help text is waited
    // for no longer then. The time the help text may take is measured on `clock`.
    explicit frmAiuto(const std::string& appDir, std::function<bool()> boardClosing = {},
                      WaitClock clock = steadyWaitClock());

    // Fills the list from the help file; when the file cannot be read it says so in a message box
    // and returns false, and the window is not to be shown.
    bool Form_Load();

private:
    std::string appDir_;
    std::function<bool()> boardClosing_;
    WaitClock clock_;
    HelpList* Listai = nullptr;
};
