// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog: the subject list, the tile count, and loading the subject's face pictures.
#pragma once

#include "game/OptionsChoice.h"
#include "game/ProgramValues.h"
#include "ui/SubjectBoard.h"

#include "ui/DialogWithoutCancel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class QRadioButton;
class QWidget;

class frmOpzioni : public DialogWithoutCancel {
    Q_OBJECT

public:
    // Lists the subjects of the program's and the player's folders and preselects the tile count
    // confirmed last time; the values are only read.
    frmOpzioni(const ProgramValues& values, SubjectBoard& board);

    // The subject picked, with the tiles its loaded pictures fill, once the dialog has closed after
    // a pick; nothing when it closed before one.
    const std::optional<OptionsChoice>& choice() const { return choice_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void Form_Load();
    void ListSubDirs();
    void List1_Click();
    void cmdEsci_Click();
    void Form_Unload();
    // Loads up to `wanted` face pictures of the subject into the board's holders; how many loaded.
    std::int16_t loadFacePictures(std::int16_t wanted);
    std::string subjectFolder() const;

    const ProgramValues& values_;
    SubjectBoard& board_;
    std::string subject_;  // the subject picked in the list; "" until a pick
    std::optional<OptionsChoice> choice_;
    std::int16_t Confirmed = 0;
    bool loading_ = false;
    bool stopRequested_ = false;  // the close box was used while the pictures load
    std::set<std::string> playerSubjects_;  // the subjects listed from the player's folder
    std::vector<std::string> listed_;       // the name of each row of the list, as bytes

    QWidget* Frame1 = nullptr;
    QWidget* Frame2 = nullptr;
    QListWidget* List1 = nullptr;
    std::array<QRadioButton*, 6> NumTess{};  // 1 to 5
    QPushButton* cmdEsci = nullptr;
};
