// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the board of 32 tile slots, the move counter, "VIA", "Fine"/"Azzera" and the menus.
#pragma once

#include "game/BoardWindow.h"
#include "game/MemoryGame.h"
#include "game/ProgramValues.h"
#include "ui/SubjectBoard.h"
#include "ui/WaitClock.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPixmap>
#include <QString>

#include <array>
#include <string>

class QAction;
class CommandButton;
class QLabel;
class TileSlot;

class frmMemory : public QMainWindow, public BoardWindow, public SubjectBoard {
    Q_OBJECT

public:
    // The start's wait for the player's folder and the help text's wait are measured on `waitClock`.
    frmMemory(const std::string& programDir, RandomSource& random, PauseClock& clock,
              WaitClock waitClock = steadyWaitClock(), QWidget* parent = nullptr);

    ProgramValues& values() { return values_; }
    MemoryGame& game() { return game_; }

    int facePixels() const override;
    void setFacePicture(int holder, const QImage& picture, const QString& name) override;
    void setCaption(const QString& caption) override;
    // The picture face holder k holds: none until a subject is loaded.
    const QPixmap& facePicture(int holder) const { return imgChoice[static_cast<std::size_t>(holder)].picture; }

    void setWindowWidth(float twips) override;
    float windowWidth() const override;
    void giveSlotBackPicture(int slot) override;
    void giveSlotFacePicture(int slot, int face) override;
    void showSlotMatched(int slot) override;
    void setSlotVisible(int slot, bool visible) override;
    void repaintSlotNow(int slot) override;
    void setNewEnabled(bool enabled) override;
    // Whether "VIA" can be pressed now.
    bool isNewEnabled() const;
    void focusNew() override;
    void setOptionsEnabled(bool enabled) override;
    void setExitCaption(ExitCaption caption) override;
    void setMovesCaption(int moves) override;
    std::optional<OptionsChoice> runOptionsDialog() override;
    void endProgram() override;
    bool isClosing() const override { return closing_; }

public slots:
    void mOpzioni_Click();
    void mAiuto_Click();

signals:
    // "Fine" was pressed while no game runs: the program is to end now.
    void endRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void cmdExitClicked();
    void buildMenus();
    void Form_Load(const std::string& programDir);
    void describeSlot(int slot);
    void hideSlotsCutByTheEdge();

    ProgramValues values_;
    MemoryGame game_;
    WaitClock waitClock_;
    bool closing_ = false;
    QElapsedTimer sinceAbandon_;  // since "Azzera" abandoned the last game
    // What each slot shows, for screen readers: NoPicture, BackPicture or the face number.
    static constexpr int NoPicture = -2;
    static constexpr int BackPicture = -1;
    struct SlotShows {
        int face = NoPicture;
        bool matched = false;
    };
    std::array<SlotShows, SlotCount> slotShows_{};
    // The pictures the slots take theirs from: the back of every tile, and one per face.
    struct FacePicture {
        QPixmap picture;
        QString name;  // what a screen reader says for it
    };
    QPixmap imgBack;
    std::array<FacePicture, FaceHolderCount> imgChoice{};

    QLabel* Label1 = nullptr;
    QLabel* lblMosse = nullptr;
    CommandButton* cmdNew = nullptr;
    CommandButton* cmdExit = nullptr;
    std::array<TileSlot*, SlotCount> imgHidden{};
    QAction* mfine = nullptr;
    QAction* mOpzioni = nullptr;
    QAction* mAiuto = nullptr;
};
