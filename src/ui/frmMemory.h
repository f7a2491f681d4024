// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the board of 32 tile slots, the move counter, "VIA", "Fine"/"Azzera" and the menus.
#pragma once

#include "BoardWindow.h"
#include "MemoryGame.h"
#include "ProgramValues.h"

#include <QMainWindow>

#include <array>
#include <string>

class QAction;
class CommandButton;
class QLabel;
class TileSlot;

class frmMemory : public QMainWindow, public BoardWindow {
    Q_OBJECT

public:
    frmMemory(const std::string& programDir, RandomSource& random, PauseClock& clock, QWidget* parent = nullptr);

    ProgramValues& values() { return values_; }
    MemoryGame& game() { return game_; }

    // Gives face holder k the picture in the file; false when the file is no picture.
    bool loadFacePicture(int holder, const QString& path);
    // The size in pixels a face picture is decoded to: a slot's size on this screen.
    int facePixels() const;
    // Gives face holder k a decoded picture; the name is what a screen reader says for it.
    void setFacePicture(int holder, const QImage& picture, const QString& name);

    void setWindowWidth(float twips) override;
    float windowWidth() const override;
    void giveSlotBackPicture(int slot) override;
    void giveSlotFacePicture(int slot, int face) override;
    void setSlotVisible(int slot, bool visible) override;
    void repaintSlotNow(int slot) override;
    void setNewEnabled(bool enabled) override;
    bool isNewEnabled() const override;
    void focusNew() override;
    void setOptionsEnabled(bool enabled) override;
    void setExitCaption(ExitCaption caption) override;
    void setMovesCaption(int moves) override;
    void endProgram() override;

public slots:
    void mOpzioni_Click() override;
    void mAiuto_Click();

signals:
    // "Fine" was pressed while no game runs: the program is to end now.
    void endRequested();

private:
    void buildControls();
    void buildMenus();
    void Form_Load(const std::string& programDir);
    void describeSlot(int slot);
    void describeSlots();
    void hideSlotsCutByTheEdge();

    ProgramValues values_;
    MemoryGame game_;
    // What each slot shows, for screen readers: NoPicture, BackPicture or the face number.
    static constexpr int NoPicture = -2;
    static constexpr int BackPicture = -1;
    std::array<int, SlotCount> slotShows_{};

    QLabel* Label1 = nullptr;
    QLabel* lblMosse = nullptr;
    CommandButton* cmdNew = nullptr;
    CommandButton* cmdExit = nullptr;
    std::array<TileSlot*, SlotCount> imgHidden{};
    TileSlot* imgBack = nullptr;
    std::array<TileSlot*, FaceHolderCount> imgChoice{};
    QAction* mfine = nullptr;
    QAction* mOpzioni = nullptr;
    QAction* mAiuto = nullptr;
};
