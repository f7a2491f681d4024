// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the board of 32 tile slots, the move counter, "VIA", "Fine"/"Azzera" and the menus.
#include "frmMemory.h"

#include "Artwork.h"
#include "BoardGeometry.h"
#include "Fonts.h"
#include "DecodeBudget.h"
#include "PictureDecoder.h"
#include "PictureLoader.h"
#include "PlayerDir.h"
#include "TileSlot.h"
#include "Twips.h"
#include "frmAiuto.h"
#include "frmOpzioni.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

namespace {

constexpr int DesignedClientWidth = 5370;
constexpr int OuterHeight = 7300;
constexpr int WindowLeft = 1275;
constexpr int WindowTop = 600;

// Face holders 8 to 15 lie out of order in the design.
constexpr std::array<int, 8> UpperHolderLefts = {5400, 4920, 7800, 8280, 7320, 6840, 6360, 5880};

int holderLeft(int k)
{
    return k < 8 ? 960 + 480 * k : UpperHolderLefts[static_cast<std::size_t>(k - 8)];
}

}  // namespace

frmMemory::frmMemory(const std::string& programDir, RandomSource& random, PauseClock& clock, QWidget* parent)
    : QMainWindow(parent), game_(values_, *this, random, clock)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("    Duplora by T.Vurrado"));
    setWindowIcon(QPixmap::fromImage(Artwork::programIcon()));
    buildControls();
    buildMenus();
    setGeometry(Twips::toPixels(WindowLeft), Twips::toPixels(WindowTop), Twips::toPixels(DesignedClientWidth),
                Twips::innerHeight(OuterHeight));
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
        connect(slot, &TileSlot::clicked, this, [this, i] {
            game_.imgHidden_Click(static_cast<std::int16_t>(i));
            describeSlots();
        });
        imgHidden[static_cast<std::size_t>(i)] = slot;
    }
    slotShows_.fill(NoPicture);
    describeSlots();

    cmdNew = new QPushButton(QStringLiteral("VIA"), board);
    cmdNew->setObjectName(QStringLiteral("cmdNew"));
    cmdNew->setGeometry(Twips::rect(1080, 6000, 1575, 495));
    cmdNew->setFont(designFont(9.75));
    cmdNew->setAccessibleDescription(QStringLiteral("Distribuisce una nuova partita"));
    connect(cmdNew, &QPushButton::clicked, this, [this] {
        game_.cmdNew_Click();
        describeSlots();
    });

    cmdExit = new QPushButton(QStringLiteral("Fine"), board);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setGeometry(Twips::rect(2760, 6000, 1575, 495));
    cmdExit->setFont(designFont(9.75));
    connect(cmdExit, &QPushButton::clicked, this, [this] {
        game_.cmdExit_Click();
        describeSlots();
    });
    setTabOrder(cmdNew, cmdExit);

    imgBack = new TileSlot(board);
    imgBack->setObjectName(QStringLiteral("imgBack"));
    imgBack->setGeometry(Twips::rect(240, 6600, 615, 615));
    imgBack->setPicture(QPixmap::fromImage(Artwork::backPicture()));
    imgBack->hide();

    for (int k = 0; k < FaceHolderCount; ++k) {
        auto* holder = new TileSlot(board);
        holder->setObjectName(QStringLiteral("imgChoice%1").arg(k));
        holder->setGeometry(Twips::rect(holderLeft(k), 6720, 375, 375));
        holder->hide();
        imgChoice[static_cast<std::size_t>(k)] = holder;
    }

    cmdNew->setFocus();
}

void frmMemory::buildMenus()
{
    QMenu* mFile = menuBar()->addMenu(QStringLiteral("File"));
    mFile->setObjectName(QStringLiteral("mFile"));
    // "Fine" under "File" only closes its menu.
    mfine = mFile->addAction(QStringLiteral("Fine"));
    mfine->setObjectName(QStringLiteral("mfine"));

    mOpzioni = menuBar()->addAction(QStringLiteral("Opzioni"));
    mOpzioni->setObjectName(QStringLiteral("mOpzioni"));
    connect(mOpzioni, &QAction::triggered, this, &frmMemory::mOpzioni_Click);

    mAiuto = menuBar()->addAction(QStringLiteral("Aiuto"));
    mAiuto->setObjectName(QStringLiteral("mAiuto"));
    connect(mAiuto, &QAction::triggered, this, &frmMemory::mAiuto_Click);
}

void frmMemory::Form_Load(const std::string& programDir)
{
    game_.Form_Load(programDir);
    // The player's folder is made at the first start, so that it is there to be found; where it
    // cannot be made, the game goes on with its own subjects only.
    const std::string playerDir = playerDataDirectory();
    values_.PlayerDir = makeDirectories(playerDir) ? playerDir + "/" : std::string();
    setFixedHeight(Twips::innerHeight(OuterHeight));
    setFixedWidth(width());
    setExitCaption(ExitCaption::End);
}

bool frmMemory::loadFacePicture(int holder, const QString& path)
{
    DecodeBudget budget(PictureDecoder::BudgetBytes);
    const std::atomic<bool> cancel{false};
    const QImage picture = decodeFacePicture(QFile::encodeName(path).toStdString(), facePixels(), budget, cancel);
    if (picture.isNull())
        return false;
    setFacePicture(holder, picture, QFileInfo(path).completeBaseName());
    return true;
}

int frmMemory::facePixels() const
{
    return qRound(Twips::toPixels(BoardGeometry::SlotSize) * devicePixelRatioF());
}

void frmMemory::setFacePicture(int holder, const QImage& picture, const QString& name)
{
    QPixmap pixmap = QPixmap::fromImage(picture);
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    imgChoice[static_cast<std::size_t>(holder)]->setPicture(pixmap);
    imgChoice[static_cast<std::size_t>(holder)]->setAccessibleName(name);
}

// A face-down tile is described by its number alone, so a screen reader never gives its face away.
void frmMemory::describeSlot(int slot)
{
    const int shows = slotShows_[static_cast<std::size_t>(slot)];
    QString state;
    if (shows == NoPicture) {
        state = QStringLiteral("vuota");
    } else if (shows == BackPicture) {
        state = QStringLiteral("coperta");
    } else {
        const bool matched = values_.TileFace[static_cast<std::size_t>(slot)] == -1;
        state = (matched ? QStringLiteral("abbinata: ") : QStringLiteral("scoperta: ")) +
                imgChoice[static_cast<std::size_t>(shows)]->accessibleName();
    }
    imgHidden[static_cast<std::size_t>(slot)]->setAccessibleName(QStringLiteral("Tessera %1, %2").arg(slot + 1).arg(state));
}

void frmMemory::describeSlots()
{
    for (int i = 0; i < SlotCount; ++i)
        describeSlot(i);
}

void frmMemory::setWindowWidth(float twips)
{
    setFixedWidth(Twips::innerWidth(static_cast<int>(twips)));
}

float frmMemory::windowWidth() const
{
    return static_cast<float>(Twips::outerWidth(width()));
}

void frmMemory::giveSlotBackPicture(int slot)
{
    imgHidden[static_cast<std::size_t>(slot)]->setPicture(imgBack->picture());
    slotShows_[static_cast<std::size_t>(slot)] = BackPicture;
    describeSlot(slot);
}

void frmMemory::giveSlotFacePicture(int slot, int face)
{
    imgHidden[static_cast<std::size_t>(slot)]->setPicture(imgChoice[static_cast<std::size_t>(face)]->picture());
    slotShows_[static_cast<std::size_t>(slot)] = face;
    describeSlot(slot);
}

void frmMemory::setSlotVisible(int slot, bool visible)
{
    imgHidden[static_cast<std::size_t>(slot)]->setVisible(visible);
}

void frmMemory::repaintSlotNow(int slot)
{
    imgHidden[static_cast<std::size_t>(slot)]->repaint();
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
    emit endRequested();
}

void frmMemory::mOpzioni_Click()
{
    {
        frmOpzioni dialog(values_, *this);
        dialog.exec();
    }
    game_.afterOptions();
}

void frmMemory::mAiuto_Click()
{
    frmAiuto help(values_.AppDir);
    if (help.Form_Load())
        help.exec();
}
