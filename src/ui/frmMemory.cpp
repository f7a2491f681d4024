// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the board of 32 tile slots, the move counter, "VIA", "Fine"/"Azzera" and the menus.
#include "frmMemory.h"

#include "ui/Artwork.h"
#include "game/BoardGeometry.h"
#include "ui/CommandButton.h"
#include "ui/DialogWithoutCancel.h"
#include "ui/EventsButInput.h"
#include "ui/FixedBorder.h"
#include "ui/WindowNotMaximized.h"
#include "ui/ShownBeforeWait.h"
#include "ui/Fonts.h"
#include "platform/FileAgent.h"
#include "platform/Limits.h"
#include "platform/PlayerDir.h"
#include "ui/TileSlot.h"
#include "ui/Twips.h"
#include "ui/frmAiuto.h"
#include "ui/frmOpzioni.h"

#include <QLabel>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QMenuBar>

#include <chrono>
#include <utility>

namespace {

constexpr int DesignedClientWidth = 5370;
constexpr int OuterHeight = 7300;
constexpr int WindowLeft = 1275;
constexpr int WindowTop = 600;
constexpr auto PlayerDirTime = Limits::PlayerFolderTime;

}  // namespace

frmMemory::frmMemory(const std::string& programDir, RandomSource& random, PauseClock& clock, WaitClock waitClock,
                     QWidget* parent)
    : QMainWindow(parent), game_(values_, *this, random, clock), waitClock_(std::move(waitClock))
{
    setWindowFlags(captionWithCloseBox(Qt::Window));
    setWindowTitle(QStringLiteral("    Duplora by T.Vurrado"));
    setWindowIcon(QPixmap::fromImage(Artwork::programIcon()));
    buildControls();
    buildMenus();
    // The window's place is that of its client area; the menu bar lies above it.
    setGeometry(Twips::toPixels(WindowLeft), Twips::toPixels(WindowTop) - menuBar()->sizeHint().height(),
                Twips::toPixels(DesignedClientWidth), Twips::innerHeight(OuterHeight));
    keepBorderFixed(this);
    keepWindowNotMaximized(this);
    Form_Load(programDir);
}

void frmMemory::buildControls()
{
    auto* board = new QWidget(this);
    board->setObjectName(QStringLiteral("board"));
    QPalette palette = board->palette();
    palette.setColor(QPalette::Window, Artwork::BoardColour);
    board->setPalette(palette);
    board->setAutoFillBackground(true);
    setCentralWidget(board);

    Label1 = new QLabel(QStringLiteral("Mosse"), board);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(Twips::rect(1200, 120, 1455, 495));
    Label1->setFont(designFont(18, true));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    lblMosse = new QLabel(QStringLiteral("0"), board);
    lblMosse->setObjectName(QStringLiteral("lblMosse"));
    lblMosse->setGeometry(Twips::rect(2760, 120, 1215, 495));
    lblMosse->setFont(designFont(18, true));
    lblMosse->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMosse->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblMosse->setLineWidth(1);
    // A framed label indents its text from the edge it is aligned to; the counter's digits stand
    // at its top, as "Mosse" does, just inside the border line.
    lblMosse->setIndent(0);
    QPalette white = lblMosse->palette();
    white.setColor(QPalette::Window, Qt::white);
    lblMosse->setPalette(white);
    lblMosse->setAutoFillBackground(true);
    lblMosse->setAccessibleName(QStringLiteral("Mosse: 0"));

    for (int i = 0; i < SlotCount; ++i) {
        auto* slot = new TileSlot(board);
        slot->setObjectName(QStringLiteral("imgHidden%1").arg(i));
        slot->setGeometry(Twips::rect(BoardGeometry::slotLeft(i), BoardGeometry::slotTop(i),
                                      BoardGeometry::SlotSize, BoardGeometry::SlotSize));
        connect(slot, &TileSlot::clicked, this, [this, i] { game_.imgHidden_Click(static_cast<std::int16_t>(i)); });
        imgHidden[static_cast<std::size_t>(i)] = slot;
        describeSlot(i);
    }

    cmdNew = new CommandButton(QStringLiteral("VIA"), board);
    cmdNew->setObjectName(QStringLiteral("cmdNew"));
    cmdNew->setGeometry(Twips::rect(1080, 6000, 1575, 495));
    cmdNew->setFont(designFont(9.75));
    cmdNew->setAccessibleDescription(QStringLiteral("Distribuisce una nuova partita"));
    connect(cmdNew, &QPushButton::clicked, this, [this] { game_.cmdNew_Click(); });

    cmdExit = new CommandButton(QStringLiteral("Fine"), board);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setGeometry(Twips::rect(2760, 6000, 1575, 495));
    cmdExit->setFont(designFont(9.75));
    connect(cmdExit, &QPushButton::clicked, this, &frmMemory::cmdExitClicked);
    setTabOrder(cmdNew, cmdExit);

    imgBack = QPixmap::fromImage(Artwork::backPicture());

    cmdNew->setFocus();
}

void frmMemory::buildMenus()
{
    QMenu* mFile = menuBar()->addMenu(QStringLiteral("File"));
    mFile->setObjectName(QStringLiteral("mFile"));
    // "Fine" under "File" ends the program in every state, as the close box does.
    mfine = mFile->addAction(QStringLiteral("Fine"));
    mfine->setObjectName(QStringLiteral("mfine"));
    connect(mfine, &QAction::triggered, this, &frmMemory::endProgram);

    mOpzioni = menuBar()->addAction(QStringLiteral("Opzioni"));
    mOpzioni->setObjectName(QStringLiteral("mOpzioni"));
    connect(mOpzioni, &QAction::triggered, this, &frmMemory::mOpzioni_Click);

    mAiuto = menuBar()->addAction(QStringLiteral("Aiuto"));
    mAiuto->setObjectName(QStringLiteral("mAiuto"));
    connect(mAiuto, &QAction::triggered, this, &frmMemory::mAiuto_Click);
}

void frmMemory::Form_Load(const std::string& programDir)
{
    // The player's folder is made at the first start, so that it is there to be found; where it
    // cannot be made, the game goes on with its own subjects only.
    const std::string playerDir = playerDataDirectory();
    const auto due = waitClock_() + PlayerDirTime;
    const bool made = !playerDir.empty() && makeFolders(playerDir, [this, due] {
        handleEventsButInput();
        return waitClock_() < due;
    });
    game_.Form_Load(programDir, made ? playerDir : std::string());
    setFixedHeight(Twips::innerHeight(OuterHeight));
    setFixedWidth(width());
    setExitCaption(ExitCaption::End);
}

int frmMemory::facePixels() const
{
    return qRound(Twips::toPixels(BoardGeometry::SlotSize) * devicePixelRatioF());
}

void frmMemory::setFacePicture(int holder, const QImage& picture, const QString& name)
{
    QPixmap pixmap = QPixmap::fromImage(picture);
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    imgChoice[static_cast<std::size_t>(holder)] = {pixmap, name};
}

void frmMemory::setCaption(const QString& caption)
{
    // A "[*]" in a folder's name is shown as typed, not taken for the window's modified mark.
    QString title = caption;
    setWindowTitle(title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}

// A face-down tile is described by its number alone, so a screen reader never gives its face away.
void frmMemory::describeSlot(int slot)
{
    const SlotShows& shows = slotShows_[static_cast<std::size_t>(slot)];
    QString state;
    if (shows.face == NoPicture) {
        state = QStringLiteral("vuota");
    } else if (shows.face == BackPicture) {
        state = QStringLiteral("coperta");
    } else {
        state = (shows.matched ? QStringLiteral("abbinata: ") : QStringLiteral("scoperta: ")) +
                imgChoice[static_cast<std::size_t>(shows.face)].name;
    }
    imgHidden[static_cast<std::size_t>(slot)]->setAccessibleName(QStringLiteral("Tessera %1, %2").arg(slot + 1).arg(state));
    imgHidden[static_cast<std::size_t>(slot)]->setFaceUp(shows.face >= 0);
}

void frmMemory::setWindowWidth(float twips)
{
    setFixedWidth(Twips::innerWidth(static_cast<int>(twips)));
    hideSlotsCutByTheEdge();
}

// The width of seven columns reaches one pixel into the eighth, whose slots are out of the game.
// A slot the window can show only in part is hidden, so that no edge of it is seen or clicked;
// the slots in play always lie wholly inside.
void frmMemory::hideSlotsCutByTheEdge()
{
    for (TileSlot* slot : imgHidden) {
        if (slot->x() < width() && slot->geometry().right() >= width())
            slot->hide();
    }
}

float frmMemory::windowWidth() const
{
    return static_cast<float>(Twips::outerWidth(width()));
}

void frmMemory::giveSlotBackPicture(int slot)
{
    imgHidden[static_cast<std::size_t>(slot)]->setPicture(imgBack);
    slotShows_[static_cast<std::size_t>(slot)] = {BackPicture, false};
    describeSlot(slot);
}

void frmMemory::giveSlotFacePicture(int slot, int face)
{
    imgHidden[static_cast<std::size_t>(slot)]->setPicture(imgChoice[static_cast<std::size_t>(face)].picture);
    slotShows_[static_cast<std::size_t>(slot)] = {face, false};
    describeSlot(slot);
}

void frmMemory::showSlotMatched(int slot)
{
    slotShows_[static_cast<std::size_t>(slot)].matched = true;
    describeSlot(slot);
}

void frmMemory::setSlotVisible(int slot, bool visible)
{
    imgHidden[static_cast<std::size_t>(slot)]->setVisible(visible);
}

void frmMemory::repaintSlotNow(int slot)
{
    imgHidden[static_cast<std::size_t>(slot)]->repaint();
    // The pause that may follow holds the thread: the tile must be on the screen before it.
    handPaintingToTheScreen();
}

void frmMemory::setNewEnabled(bool enabled)
{
    cmdNew->setEnabled(enabled);
}

bool frmMemory::isNewEnabled() const
{
    return cmdNew->isEnabled();
}

void frmMemory::focusNew()
{
    cmdNew->setFocus();
}

void frmMemory::setOptionsEnabled(bool enabled)
{
    mOpzioni->setEnabled(enabled);
}

void frmMemory::setExitCaption(ExitCaption caption)
{
    const bool end = caption == ExitCaption::End;
    cmdExit->setText(end ? QStringLiteral("Fine") : QStringLiteral("Azzera"));
    cmdExit->setAccessibleDescription(end ? QStringLiteral("Chiude il programma") : QStringLiteral("Abbandona la partita"));
}

void frmMemory::setMovesCaption(int moves)
{
    lblMosse->setText(QString::number(moves));
    lblMosse->setAccessibleName(QStringLiteral("Mosse: %1").arg(moves));
}

void frmMemory::endProgram()
{
    closing_ = true;
    emit endRequested();
}

void frmMemory::closeEvent(QCloseEvent* event)
{
    closing_ = true;
    QMainWindow::closeEvent(event);
}

// The second click of a double click on "Azzera" would land on the "Fine" the first has just made of
// it and end the program: a click within the double-click time of the abandoning one is taken for
// part of it.
void frmMemory::cmdExitClicked()
{
    if (isNewEnabled() && sinceAbandon_.isValid() &&
        sinceAbandon_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval())
        return;
    const bool abandoning = !isNewEnabled();
    game_.cmdExit_Click();
    if (abandoning)
        sinceAbandon_.start();
    else
        sinceAbandon_.invalidate();
}

void frmMemory::mOpzioni_Click()
{
    game_.mOpzioni_Click();
}

std::optional<OptionsChoice> frmMemory::runOptionsDialog()
{
    frmOpzioni dialog(values_, *this);
    // The board may have closed while the subjects were listed: nobody is left to choose.
    if (!closing_)
        dialog.exec();
    return dialog.choice();
}

void frmMemory::mAiuto_Click()
{
    frmAiuto help(values_.AppDir, [this] { return closing_; }, waitClock_);
    if (help.Form_Load())
        help.exec();
}
