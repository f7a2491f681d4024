// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog: the subject list, the tile count, and loading the subject's face pictures.
#pragma once

#include "game/ProgramValues.h"
#include "ui/SubjectBoard.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class QRadioButton;
class QWidget;

class frmOpzioni : public QDialog {
    Q_OBJECT

public:
    frmOpzioni(ProgramValues& values, SubjectBoard& board);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void Form_Load();
    void ListSubDirs();
    void List1_Click();
    void cmdEsci_Click();
    void Form_Unload();
    void loadFacePictures();
    std::string subjectFolder() const;

    ProgramValues& values_;
    SubjectBoard& board_;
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
