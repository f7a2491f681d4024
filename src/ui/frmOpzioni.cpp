// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog: the subject list, the tile count, and loading the subject's face pictures.
#include "frmOpzioni.h"

#include "ui/Artwork.h"
#include "ui/CommandButton.h"
#include "platform/FileAgent.h"
#include "platform/Limits.h"
#include "ui/EventsButInput.h"
#include "ui/Fonts.h"
#include "pictures/DecodePool.h"
#include "pictures/PicturesLog.h"
#include "game/PictureName.h"
#include "ui/Twips.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

int tileCountOf(std::size_t option)
{
    return 12 + 4 * static_cast<int>(option);
}

constexpr auto ScanTime = Limits::SubjectScanTime;


// The window that shows a load still running a second after "OK", with its one button that stops
// the load. The bar shows the pictures loaded out of those wanted.
class StopWindow : public QProgressDialog {
public:
    static constexpr int MinimumWidth = Twips::toPixels(4800);

    StopWindow(QWidget* parent, int wanted, int loaded) : QProgressDialog(parent)
    {
        setWindowTitle(QStringLiteral("Caricamento figure"));
        setLabel(nullptr);  // the caption says what loads; the bar counts the pictures
        auto* count = new QProgressBar;
        count->setFormat(QStringLiteral("%v / %m"));
        setBar(count);
        setCancelButtonText(QStringLiteral("Interrompi"));
        setAutoClose(false);
        setAutoReset(false);
        // Not modal: the options dialog's close box stops the load too.
        setWindowModality(Qt::NonModal);
        setMinimumDuration(0);
        // Wide enough that a title bar in a common font, beside its buttons, shows the whole caption.
        setMinimumWidth(MinimumWidth);
        setRange(0, wanted);
        setValue(loaded);
    }

    // Escape stops the load as the button does.
    void reject() override { cancel(); }
};

// Shows the stop window once a load has run a second, and tells when the player asks to stop.
class LoadProgress {
public:
    LoadProgress(QWidget* over, int wanted) : over_(over), wanted_(wanted) { running_.start(); }

    bool stopAsked()
    {
        if (!window_ && running_.hasExpired(1000)) {
            window_ = std::make_unique<StopWindow>(over_, wanted_, loaded_);
            window_->show();
        }
        return window_ && window_->wasCanceled();
    }

    void setLoaded(int loaded)
    {
        loaded_ = loaded;
        if (window_)
            window_->setValue(loaded);
    }

private:
    QWidget* over_;
    int wanted_;
    int loaded_ = 0;
    QElapsedTimer running_;
    std::unique_ptr<StopWindow> window_;
};

QLabel* boldLabel(const QString& text, QWidget* parent, const QRect& where)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(where);
    label->setFont(designFont(9.75, true));
    return label;
}

}  // namespace

frmOpzioni::frmOpzioni(const ProgramValues& values, SubjectBoard& board) : values_(values), board_(board)
{
    setWindowTitle(QStringLiteral("        OPZIONI DEL GIOCO   DUPLORA"));
    setFont(designFont(8.25));
    resize(Twips::toPixels(5490), Twips::toPixels(3255));
    buildControls();
    Form_Load();
}

void frmOpzioni::buildControls()
{
    Frame2 = new QGroupBox(this);
    Frame2->setGeometry(Twips::rect(120, 120, 2655, 2535));
    QLabel* subjectLabel = boldLabel(QStringLiteral("SOGGETTO"), Frame2, Twips::rect(120, 240, 1815, 255));
    List1 = new QListWidget(Frame2);
    // Screen readers name the list and the group of tile counts by the labels above them.
    subjectLabel->setBuddy(List1);
    List1->setAccessibleName(subjectLabel->text());
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(Twips::rect(120, 480, 2415, 1815));
    List1->setUniformItemSizes(true);
    connect(List1, &QListWidget::itemSelectionChanged, this, &frmOpzioni::List1_Click);

    Frame1 = new QGroupBox(this);
    Frame1->setGeometry(Twips::rect(2880, 120, 2535, 2535));
    Frame1->setAccessibleName(boldLabel(QStringLiteral("NUMERO TESSERE"), Frame1, Twips::rect(120, 240, 2295, 255))->text());
    const std::array<QRect, 6> optionPlaces = {QRect(), Twips::rect(240, 720, 735, 255),
                                               Twips::rect(240, 1020, 735, 255), Twips::rect(240, 1320, 615, 255),
                                               Twips::rect(240, 1620, 855, 375), Twips::rect(240, 2040, 615, 255)};
    for (std::size_t k = 1; k <= 5; ++k) {
        NumTess[k] = new QRadioButton(QString::number(tileCountOf(k)), Frame1);
        NumTess[k]->setObjectName(QStringLiteral("NumTess%1").arg(k));
        NumTess[k]->setGeometry(optionPlaces[k]);
    }
    NumTess[1]->setChecked(true);

    cmdEsci = new CommandButton(QStringLiteral("OK"), this);
    cmdEsci->setObjectName(QStringLiteral("cmdEsci"));
    cmdEsci->setGeometry(Twips::rect(4440, 2760, 855, 375));
    cmdEsci->setEnabled(false);
    connect(cmdEsci, &QPushButton::clicked, this, &frmOpzioni::cmdEsci_Click);

    auto* Label3 = new QLabel(QStringLiteral("Per cambiare queste scelte richiamare il menu Opzioni, al termine o "
                                             "dopo l'annullamento di una partita"),
                              this);
    Label3->setGeometry(Twips::rect(120, 2760, 4215, 375));
    Label3->setWordWrap(true);
    shrinkToFit(Label3);

    for (std::size_t k = 1; k < 5; ++k)
        setTabOrder(NumTess[k], NumTess[k + 1]);
    setTabOrder(NumTess[5], cmdEsci);
    setTabOrder(cmdEsci, List1);
}

void frmOpzioni::Form_Load()
{
    Confirmed = 0;
    for (std::size_t k = 1; k <= 5; ++k) {
        if (values_.ChosenTiles == tileCountOf(k))
            NumTess[k]->setChecked(true);
    }
    for (QRadioButton* option : NumTess) {
        if (option != nullptr && option->isChecked())
            option->setFocus();
    }
    ListSubDirs();
}

void frmOpzioni::ListSubDirs()
{
    // The program's subjects come first, then the player's own. A name found in both places is
    // the player's folder, listed once among the player's: the player can mend or rename a folder of
    // their own, but not the program's. A folder copied from a read-only medium keeps its mode, so the
    // write bit counts only among the program's subjects.
    std::vector<SubjectPlace> places{{values_.AppDir, true}};
    if (!values_.PlayerDir.empty())
        places.push_back({values_.PlayerDir, false});
    std::vector<std::vector<std::string>> found =
        listSubjects(places, std::chrono::steady_clock::now() + ScanTime, [this] {
            // The windows repaint and answer the desktop, without taking the player's input: the
            // dialog is not on the screen yet, and the board must not play. A board closed meanwhile
            // ends the wait.
            handleEventsButInput();
            return !board_.isClosing();
        });
    found.resize(2);
    const std::vector<std::string>& players = found[1];
    playerSubjects_ = std::set<std::string>(players.begin(), players.end());
    std::vector<std::string> SubDirs;
    for (std::string& name : found[0]) {
        if (!playerSubjects_.contains(name))
            SubDirs.push_back(std::move(name));
    }
    SubDirs.insert(SubDirs.end(), players.begin(), players.end());

    // The list is filled in one step, with the names' bytes kept beside it row by row: item by item,
    // twenty thousand folders would hold the window for a good part of a second.
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(SubDirs.size()));
    for (const std::string& name : SubDirs)
        shown.append(QFile::decodeName(QByteArray::fromStdString(name)));
    listed_ = std::move(SubDirs);
    List1->addItems(shown);
    // The dialog is still not on the screen, so nothing holds the board yet: a click given meanwhile,
    // the second of a double click on "VIA" or "Opzioni", would open a second dialog from this one.
    handleEventsButInput();
}

void frmOpzioni::List1_Click()
{
    const QList<QListWidgetItem*> selected = List1->selectedItems();
    if (selected.isEmpty()) {
        // A list box keeps its pick: Ctrl with a click or Space takes the selection from the subject
        // picked, which "OK" would still load. The subject taken from is the current one.
        if (QListWidgetItem* picked = List1->currentItem(); picked != nullptr && !subject_.empty())
            picked->setSelected(true);
        return;
    }
    subject_ = listed_[static_cast<std::size_t>(List1->row(selected.first()))];
    cmdEsci->setEnabled(true);
}

void frmOpzioni::cmdEsci_Click()
{
    Confirmed = -1;  // the old desktop's True: "OK" has run, and the close that follows must not run it again
    if (subject_.empty())
        return;

    int chosenTiles = 0;
    for (std::size_t k = 1; k <= 5; ++k) {
        if (NumTess[k]->isChecked())
            chosenTiles = tileCountOf(k);
    }

    // Nothing in the dialog may change the subject or start a second load while the pictures load.
    loading_ = true;
    stopRequested_ = false;
    Frame1->setEnabled(false);
    Frame2->setEnabled(false);
    cmdEsci->setEnabled(false);
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    const std::int16_t loaded = loadFacePictures(static_cast<std::int16_t>(chosenTiles / 2));
    QGuiApplication::restoreOverrideCursor();
    loading_ = false;
    // Fewer pictures than half the tile count: the folder ran out, or the player stopped the load.
    choice_ = OptionsChoice{subject_, chosenTiles, 2 * loaded};

    // "Twinzo", not "Duplora": the caption after a pick names the game so on purpose; keep it.
    board_.setCaption(QStringLiteral("    Twinzo by T.Vurrado  -  Ora usa ") +
                      QFile::decodeName(QByteArray::fromStdString(subject_)));
    close();
}

std::int16_t frmOpzioni::loadFacePictures(std::int16_t wanted)
{
    LoadProgress progress(this, wanted);
    const auto stop = [this, &progress] { return progress.stopAsked() || stopRequested_; };
    const std::string folder = subjectFolder();
    std::vector<std::string> passedOver;
    const auto names = std::make_shared<const std::vector<std::string>>(
        listPictureNames(folder, [&stop] {
            QCoreApplication::processEvents();
            return !stop();
        }, &passedOver).value_or(std::vector<std::string>()));
    // Players ask why a photo did not show: a ".png" or a ".jpeg" is no face picture here.
    for (const std::string& name : passedOver)
        qCDebug(picturesLog) << shownPath(folder + name) << "passed over: only names ending in .gif, .jpg or .bmp are pictures";

    DecodePool pool(folder, names, board_.facePixels(), Artwork::BoardColour, static_cast<std::size_t>(wanted));
    std::int16_t loaded = 0;
    const auto show = [&](const QImage& picture, const std::string& name) {
        board_.setFacePicture(loaded, picture, QFileInfo(QFile::decodeName(QByteArray::fromStdString(name))).completeBaseName());
        progress.setLoaded(++loaded);
    };
    std::size_t next = 0;
    for (; next < names->size() && !stop(); ++next) {
        QCoreApplication::processEvents();
        const std::optional<QImage> picture = pool.take(next, stop);
        if (!picture)
            break;
        // A file that does not decode is passed over and not counted, so every holder in play
        // holds a picture.
        if (picture->isNull())
            continue;
        show(*picture, (*names)[next]);
        if (loaded == wanted)
            return loaded;
    }
    // Stopped by the player: the pictures already decoded are used as if the folder held no other.
    for (; next < names->size() && loaded < wanted; ++next) {
        const QImage picture = pool.takeIfDone(next);
        if (!picture.isNull())
            show(picture, (*names)[next]);
    }
    // The folder ran out before half the tile count of pictures was found.
    if (loaded < wanted)
        QCoreApplication::processEvents();
    return loaded;
}

std::string frmOpzioni::subjectFolder() const
{
    const std::string& home = playerSubjects_.contains(subject_) ? values_.PlayerDir : values_.AppDir;
    return home + subject_ + "/";
}

void frmOpzioni::Form_Unload()
{
    if (Confirmed == 0)
        cmdEsci_Click();
}

void frmOpzioni::closeEvent(QCloseEvent* event)
{
    // A close request while the pictures load stops the load, which then closes the dialog with the
    // pictures it has.
    if (loading_) {
        stopRequested_ = true;
        event->ignore();
        return;
    }
    Form_Unload();
    QDialog::closeEvent(event);
}
