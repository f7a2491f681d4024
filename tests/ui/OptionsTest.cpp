// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The options dialog: the subject scan, the choices, and loading a subject's pictures.
#include "platform/SystemClock.h"
#include "platform/SystemRandom.h"
#include "ui/TileSlot.h"
#include "UiSupport.h"
#include "WindowParts.h"
#include "ui/frmMemory.h"
#include "ui/frmOpzioni.h"

#include <QBuffer>
#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

// Each test makes a player's folder, a program folder holding a program file and a help file, and
// a main window on them; cleanup destroys the window first and then the folders it reads.
class OptionsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void theScanListsEveryPlainFolderOnce_data();
    void theScanListsEveryPlainFolderOnce();
    void aFolderCreatedBetweenTwoOpeningsIsListed();
    void aPlayersSubjectLoadsFromThePlayersFolder_data();
    void aPlayersSubjectLoadsFromThePlayersFolder();
    void aNameInBothPlacesLoadsFromTheFolderListed_data();
    void aNameInBothPlacesLoadsFromTheFolderListed();
    void thePlayersFolderIsMadeAtTheFirstStart_data();
    void thePlayersFolderIsMadeAtTheFirstStart();
    void withoutThePlayersFolderOnlyTheProgramsSubjectsAreListed_data();
    void withoutThePlayersFolderOnlyTheProgramsSubjectsAreListed();
    void theFirstOpening();
    void reopeningPreselectsTheConfirmedCountButNoSubject();
    void confirmingLoadsTheFirstPicturesAndLaysOutTheBoard_data();
    void confirmingLoadsTheFirstPicturesAndLaysOutTheBoard();
    void filesThatAreNoPicturesArePassedOver();
    void aSubjectFolderThatVanishedLoadsNothing();
    void aLargePhotoIsHeldAtTheSlotsSize();
    void picturesAreShownAsAPlayerSeesThem();
    void theCloseBoxAfterAPickActsAsOk();
    void theCloseBoxWithoutAPickAppliesNothing();
    void inputWhileLoadingChangesNothing();
    void namesAreKeptByteForByte();
    void onlyAFocusedOkTakesReturn();
    void theBoardTakesNoClickWhileTheDialogIsPrepared();
    void thePickedSubjectStaysSelected_data();
    void thePickedSubjectStaysSelected();

private:
    // The dialog is built on the window's values and fills its subject list while being
    // constructed, so tests read the list without showing it; the caller owns the dialog.
    frmOpzioni* openDialog() { return new frmOpzioni(window->values(), *window); }
    // The texts of the subject list, top to bottom.
    QStringList listed(frmOpzioni* dialog) const;
    // Runs "Opzioni" and, inside the dialog, the given action.
    void runOptions(const std::function<void(QWidget*)>& inside);
    // Picks the subject, checks tile-count option k and clicks OK, all within one run of the
    // options dialog.
    void confirm(const QString& subject, int option);

    // Held by pointer so that cleanup can destroy them after the window.
    std::unique_ptr<PlayerFolder> player;
    std::unique_ptr<ProgramFolder> folder;
    SystemRandom random;
    SystemClock clock;
    std::unique_ptr<frmMemory> window;
};

namespace {

// Makes entries given as "kind:name": d a folder, f a file, r a read-only folder, l a dangling link.
void makeEntries(const SubjectsFolder& where, const QStringList& entries)
{
    // Each entry is a kind letter, a colon and the name, so the name starts at the third
    // character; an unknown letter makes nothing.
    for (const QString& entry : entries) {
        const QString name = entry.mid(2);
        switch (entry[0].toLatin1()) {
        case 'd':
            where.mkdir(name);
            break;
        case 'f':
            where.write(name, "x");
            break;
        case 'r':
            where.mkdir(name);
            // Owner read and search only, no write, set after the folder is made.
            QFile::setPermissions(where.path(name), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            break;
        case 'l':
            // The target is a relative name that does not exist beside the link, so the link
            // dangles; a failed call stops the test.
            QVERIFY(symlink("nowhere", QFile::encodeName(where.path(name)).constData()) == 0);
            break;
        }
    }
}

QRadioButton* option(QWidget* dialog, int k)
{
    // The tile-count buttons are NumTess1 to NumTess5; a k with no button gives null.
    return dialog->findChild<QRadioButton*>(QStringLiteral("NumTess%1").arg(k));
}

}  // namespace

void OptionsTest::init()
{
    player = std::make_unique<PlayerFolder>();
    folder = std::make_unique<ProgramFolder>();
    folder->write(QStringLiteral("duplora"), "program");
    folder->write(QStringLiteral("DuploraAiuto.txt"), "aiuto\r\n");
    window = openMainWindow(*folder, random, clock);
    QVERIFY(window);
}

void OptionsTest::cleanup()
{
    window.reset();
    folder.reset();
    player.reset();
}

QStringList OptionsTest::listed(frmOpzioni* dialog) const
{
    QStringList names;
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("List1"));
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

void OptionsTest::runOptions(const std::function<void(QWidget*)>& inside)
{
    // Fails the test when the free helper of the same name reports that the dialog did not run.
    QVERIFY(::runOptions(*window, inside));
}

void OptionsTest::confirm(const QString& subject, int k)
{
    // Option k chooses 12 + 4 × k tiles: 1 gives 16, 2 gives 20, 4 gives 28, 5 gives 32.
    runOptions([&](QWidget* dialog) {
        clickSubject(dialog, subject);
        option(dialog, k)->click();
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
}

void OptionsTest::theScanListsEveryPlainFolderOnce_data()
{
    QTest::addColumn<QStringList>("entries");  // beside the program, made by makeEntries
    QTest::addColumn<QStringList>("players");  // in the player's folder
    QTest::addColumn<QStringList>("expected");

    // From the program's folder, hidden and read-only folders and plain files are left out, but
    // the dangling link is listed; names are sorted without regard to case.
    QTest::newRow("files, dots, hidden and read-only folders, a dangling link")
        << QStringList{"d:bandiere", "d:Animali", "d:.nascosta", "r:Bloccata", "l:Fantasma", "f:notes.gif"}
        << QStringList{} << QStringList{"Animali", "bandiere", "Fantasma"};
    QTest::newRow("no folder at all") << QStringList{"f:readme"} << QStringList{} << QStringList{};

    // A folder copied from a read-only medium is the player's all the same.
    QTest::newRow("the player's folders after the program's, read-only ones too")
        << QStringList{"d:Numeri", "d:Forme"}
        << QStringList{"d:nonni", "d:Gita", "d:.nascosta", "r:Bloccata", "l:Fantasma", "f:foto.jpg"}
        << QStringList{"Forme", "Numeri", "Bloccata", "Fantasma", "Gita", "nonni"};
    QTest::newRow("only the player's") << QStringList{"f:readme"} << QStringList{"d:Gita"} << QStringList{"Gita"};
    // "Forme", in both places, is listed once and among the player's; "forme" differs in case and
    // counts as another name.
    QTest::newRow("a name in both places, once, among the player's")
        << QStringList{"d:Bandiere", "d:Forme", "d:Numeri"} << QStringList{"d:Forme", "d:Animali", "d:forme"}
        << QStringList{"Bandiere", "Numeri", "Animali", "Forme", "forme"};
    // Neither hidden ".Numeri" is listed.
    QTest::newRow("a hidden folder of the player's leaves the program's in place")
        << QStringList{"d:Forme", "d:.Numeri"} << QStringList{"d:.Numeri"} << QStringList{"Forme"};
}

void OptionsTest::theScanListsEveryPlainFolderOnce()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, players);
    QFETCH(QStringList, expected);
    // Both folders are filled before the dialog is built, as it lists the subjects when built.
    makeEntries(*folder, entries);
    makeEntries(*player, players);
    std::unique_ptr<frmOpzioni> dialog(openDialog());
    QCOMPARE(listed(dialog.get()), expected);
}

void OptionsTest::aFolderCreatedBetweenTwoOpeningsIsListed()
{
    folder->mkdir(QStringLiteral("Forme"));
    std::unique_ptr<frmOpzioni> first(openDialog());
    QCOMPARE(listed(first.get()), QStringList{"Forme"});
    // The list is made anew at each opening: a folder made after the first dialog closed shows in
    // the second, in its sorted place.
    first.reset();
    folder->mkdir(QStringLiteral("Animali"));
    std::unique_ptr<frmOpzioni> second(openDialog());
    QCOMPARE(listed(second.get()), (QStringList{"Animali", "Forme"}));
}

void OptionsTest::aPlayersSubjectLoadsFromThePlayersFolder_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("a plain name") << QByteArray("Nonni");
    QTest::newRow("wildcard and caption signs") << QByteArray("Gita [*] ?");
    QTest::newRow("a byte that is no UTF-8") << QByteArray("Citt\xE0 2023");
}

void OptionsTest::aPlayersSubjectLoadsFromThePlayersFolder()
{
    QFETCH(QByteArray, name);
    folder->subject(QStringLiteral("Forme"), 8);
    player->subject(QStringLiteral("nuovo"), 5);
    // Renamed through the C call, so the folder gets exactly the bytes of name, including one that
    // is no UTF-8.
    QCOMPARE(::rename(QFile::encodeName(player->path(QStringLiteral("nuovo"))).constData(),
                      (QFile::encodeName(player->path()) + name).constData()),
             0);
    // The name as the list shows it, decoded from the file system's bytes.
    const QString shown = QFile::decodeName(name);

    std::unique_ptr<frmOpzioni> dialog(openDialog());
    QCOMPARE(listed(dialog.get()), (QStringList{"Forme", shown}));
    dialog.reset();
    confirm(shown, 1);

    // Subject keeps the folder name's bytes, not the shown text encoded again.
    QCOMPARE(window->values().Subject, name.toStdString());
    // The caption as the title bar shows it.
    QCOMPARE(window->windowHandle()->title(), QStringLiteral("    Twinzo by T.Vurrado  -  Ora usa ") + shown);
    // Five pictures under option 1 give five pairs, 10 tiles rather than 16; holders 0 to 4 hold
    // them in order.
    QCOMPARE(window->values().GameTiles.number(), 10.0);
    for (int k = 0; k < 5; ++k)
        QVERIFY2(near(centreColour(holder(*window, k)), ProgramFolder::colourOf(k), 2), qPrintable(QString::number(k)));
}

void OptionsTest::aNameInBothPlacesLoadsFromTheFolderListed_data()
{
    QTest::addColumn<bool>("playersReadOnly");
    QTest::addColumn<int>("gameTiles");
    // Six tiles are the player's three pictures; the program's eight would give 16.
    QTest::newRow("the player's folder") << false << 6;
    QTest::newRow("the player's, read-only as copied from a disc") << true << 6;
}

void OptionsTest::aNameInBothPlacesLoadsFromTheFolderListed()
{
    QFETCH(bool, playersReadOnly);
    QFETCH(int, gameTiles);
    folder->subject(QStringLiteral("Forme"), 8);
    player->subject(QStringLiteral("Forme"), 3);
    // Read and search only, yet the player's copy is still the one loaded.
    if (playersReadOnly)
        QFile::setPermissions(player->path(QStringLiteral("Forme")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    confirm(QStringLiteral("Forme"), 1);

    QCOMPARE(window->values().GameTiles.number(), double(gameTiles));
    QCOMPARE(window->windowTitle(), QStringLiteral("    Twinzo by T.Vurrado  -  Ora usa Forme"));
}

void OptionsTest::thePlayersFolderIsMadeAtTheFirstStart_data()
{
    QTest::addColumn<bool>("throughHome");  // XDG_DATA_HOME unset: the folder goes under HOME
    QTest::newRow("in XDG_DATA_HOME") << false;
    QTest::newRow("under HOME, with the folders above it") << true;
}

void OptionsTest::thePlayersFolderIsMadeAtTheFirstStart()
{
    QFETCH(bool, throughHome);
    // The window from init goes first, as the player's folder is made when a window starts.
    window.reset();
    const QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    // Without XDG_DATA_HOME the folder goes under HOME, here an empty temporary folder, so the
    // folders above it must be made too.
    if (throughHome) {
        qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
    }
    const QString made = throughHome ? home.path() + QStringLiteral("/.local/share/duplora") : player->path();
    // Removed so that only the start of the new window can make it.
    QVERIFY(QDir(player->path()).removeRecursively());
    QVERIFY(!QFileInfo::exists(made));
    folder->subject(QStringLiteral("Forme"), 8);

    window = openMainWindow(*folder, random, clock);
    // HOME is put back once the window has started, since the folder is made during the start.
    qputenv("HOME", savedHome);
    QVERIFY(window);
    QVERIFY(QFileInfo(made).isDir());
    // The folder is made empty: no file, not even a hidden one, is put in it.
    QVERIFY(QDir(made).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // A folder of pictures put there is offered at the next opening.
    QDir().mkdir(made + QStringLiteral("/Nonni"));
    std::unique_ptr<frmOpzioni> dialog(openDialog());
    QCOMPARE(listed(dialog.get()), (QStringList{"Forme", "Nonni"}));
}

void OptionsTest::withoutThePlayersFolderOnlyTheProgramsSubjectsAreListed_data()
{
    QTest::addColumn<bool>("removedAfterTheStart");
    QTest::addColumn<bool>("dataHomeIsAFile");  // XDG_DATA_HOME names a file: no folder can be made under it
    QTest::addColumn<bool>("noHome");           // neither XDG_DATA_HOME nor HOME is set
    QTest::newRow("removed after the start") << true << false << false;
    QTest::newRow("no place for it: under a file") << false << true << false;
    QTest::newRow("no place for it: no HOME") << false << false << true;
}

void OptionsTest::withoutThePlayersFolderOnlyTheProgramsSubjectsAreListed()
{
    QFETCH(bool, removedAfterTheStart);
    QFETCH(bool, dataHomeIsAFile);
    QFETCH(bool, noHome);
    window.reset();
    const QByteArray savedHome = qgetenv("HOME");
    // XDG_DATA_HOME names a plain file, so no folder can be made under it.
    if (dataHomeIsAFile) {
        QFile file(player->dataHome() + QStringLiteral("/fuori"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        qputenv("XDG_DATA_HOME", QFile::encodeName(player->dataHome() + QStringLiteral("/fuori")));
    }
    if (noHome) {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("HOME");
    }
    folder->subject(QStringLiteral("Forme"), 8);
    // A folder in the working directory must not pass for the player's.
    const QTemporaryDir elsewhere;
    QDir(elsewhere.path()).mkdir(QStringLiteral("Intruso"));
    const QString savedDirectory = QDir::currentPath();
    // Working in a folder that holds "Intruso": a player's folder taken from the working folder
    // would list it or add something beside it.
    QDir::setCurrent(elsewhere.path());

    window = openMainWindow(*folder, random, clock);
    qputenv("HOME", savedHome);
    // Removed while the window runs, so the dialog opens with the folder gone.
    if (removedAfterTheStart)
        QVERIFY(QDir(player->path()).removeRecursively());
    std::unique_ptr<frmOpzioni> dialog(openDialog());
    const QStringList names = listed(dialog.get());
    dialog.reset();
    confirm(QStringLiteral("Forme"), 1);
    // The working folder is put back only after the dialog has been used.
    QDir::setCurrent(savedDirectory);

    QCOMPARE(names, QStringList{"Forme"});
    // The program's eight pictures give 16 tiles under option 1.
    QCOMPARE(window->values().GameTiles.number(), 16.0);
    // Nothing was made in the working folder.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"Intruso"});
}

void OptionsTest::theFirstOpening()
{
    folder->subject(QStringLiteral("Forme"), 3);
    folder->subject(QStringLiteral("Numeri"), 3);
    runOptions([&](QWidget* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("        OPZIONI DEL GIOCO   DUPLORA"));
        QVERIFY(!dialog->windowIcon().isNull());
        // At the first opening option 1 is checked, no subject is selected and OK stays disabled
        // until one is.
        QVERIFY(option(dialog, 1)->isChecked());
        QCOMPARE(option(dialog, 5)->text(), QStringLiteral("32"));
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("List1"));
        QCOMPARE(list->count(), 2);
        QVERIFY(list->selectedItems().isEmpty());
        QVERIFY(!okButton(dialog)->isEnabled());
        QCOMPARE(dialog->size(), QSize(366, 217));
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            texts << label->text();
            // Every text fits its place in full, whatever font stands in for the design's.
            const int flags = Qt::TextWordWrap | static_cast<int>(label->alignment());
            // Word-wrapped at the label's width in a box 1000 pixels high, the text must need no
            // more height and width than the label has.
            const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1000), flags, label->text());
            QVERIFY2(needed.height() <= label->height() && needed.width() <= label->width(), qPrintable(label->text()));
        }
        QVERIFY(texts.contains(QStringLiteral("SOGGETTO")));
        // A screen reader names the list and the group of tile counts by their labels.
        QCOMPARE(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name), QStringLiteral("SOGGETTO"));
        QCOMPARE(QAccessible::queryAccessibleInterface(option(dialog, 1)->parentWidget())->text(QAccessible::Name),
                 QStringLiteral("NUMERO TESSERE"));
        QVERIFY(texts.contains(QStringLiteral("NUMERO TESSERE")));
        QVERIFY(texts.contains(QStringLiteral("Per cambiare queste scelte richiamare il menu Opzioni, al termine o "
                                              "dopo l'annullamento di una partita")));
        // Closing without a pick leaves no subject.
        dialog->close();
    });
    QVERIFY(window->values().Subject.empty());
}

void OptionsTest::reopeningPreselectsTheConfirmedCountButNoSubject()
{
    folder->subject(QStringLiteral("Forme"), 16);
    confirm(QStringLiteral("Forme"), 4);
    // Option 4 gives 12 + 4 × 4 = 28 tiles.
    QCOMPARE(window->values().ChosenTiles.number(), 28.0);

    runOptions([&](QWidget* dialog) {
        // The count confirmed last is checked again at the next opening, but the subject is not:
        // nothing is selected, OK is disabled, and Subject is already empty while the dialog is
        // open.
        QVERIFY(option(dialog, 4)->isChecked());
        QVERIFY(!option(dialog, 1)->isChecked());
        QVERIFY(dialog->findChild<QListWidget*>(QStringLiteral("List1"))->selectedItems().isEmpty());
        QVERIFY(!okButton(dialog)->isEnabled());
        QVERIFY(window->values().Subject.empty());
        dialog->close();
    });
}

void OptionsTest::confirmingLoadsTheFirstPicturesAndLaysOutTheBoard_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("gameTiles");
    QTest::newRow("20 pictures, 32 tiles") << 20 << 5 << 32;
    QTest::newRow("8 pictures, 16 tiles") << 8 << 1 << 16;
    // Five pictures allow only five pairs, so 16 tiles become 10; with no picture there is no
    // tile.
    QTest::newRow("5 pictures, 16 tiles") << 5 << 1 << 10;
    QTest::newRow("no picture") << 0 << 1 << 0;
}

void OptionsTest::confirmingLoadsTheFirstPicturesAndLaysOutTheBoard()
{
    QFETCH(int, pictures);
    QFETCH(int, option);
    QFETCH(int, gameTiles);
    folder->subject(QStringLiteral("Colori"), pictures);
    // A text file in the subject must be passed over and not counted as a picture.
    folder->write(QStringLiteral("Colori/leggimi.txt"), "not a picture");

    confirm(QStringLiteral("Colori"), option);

    const ProgramValues& values = window->values();
    QCOMPARE(values.Subject, std::string("Colori"));
    QCOMPARE(values.ChosenTiles.number(), double(12 + 4 * option));
    QCOMPARE(values.GameTiles.number(), double(gameTiles));
    QCOMPARE(values.GamePairs.number(), gameTiles / 2.0);
    QCOMPARE(window->windowTitle(), QStringLiteral("    Twinzo by T.Vurrado  -  Ora usa Colori"));
    QVERIFY(window->isNewEnabled());
    // Holder k shows the k-th picture for each pair in play; the holders after the last pair stay
    // empty up to the sixteenth.
    for (int k = 0; k < gameTiles / 2; ++k)
        QVERIFY2(near(centreColour(holder(*window, k)), ProgramFolder::colourOf(k), 2), qPrintable(QString::number(k)));
    for (int k = gameTiles / 2; k < 16; ++k)
        QVERIFY(holder(*window, k).isNull());
    // Fewer than four columns: the window keeps four, and their slots not in play are hidden.
    for (int i = 0; i < 32; ++i)
        QCOMPARE(slot(*window, i)->isHidden(), gameTiles < 16 && i >= gameTiles && i <= 17);
}

void OptionsTest::filesThatAreNoPicturesArePassedOver()
{
    folder->mkdir(QStringLiteral("Misti"));
    // Of the files made here, only a.jpg and f.gif must become pictures, red and blue in that
    // order; the rest, g.png and h.jpeg among them, must add none.
    folder->picture(QStringLiteral("Misti/a.jpg"), Qt::red);
    folder->write(QStringLiteral("Misti/b.bmp"), "");
    folder->write(QStringLiteral("Misti/c.gif"), "GIF? no, only text");
    // A bitmap header that claims 65535 x 65535 pixels and holds none.
    QByteArray huge("BM");
    huge.append(QByteArray::fromHex("36000000" "00000000" "36000000" "28000000" "ffff0000" "ffff0000"
                                    "0100" "1800" "00000000" "00000000" "130b0000" "130b0000" "00000000" "00000000"));
    folder->write(QStringLiteral("Misti/d.bmp"), huge);
    folder->picture(QStringLiteral("Misti/e-full.jpg"), Qt::yellow, {200, 200});
    // The 200 × 200 JPEG is written only to take its head, and is removed before the confirm so
    // that only the cut copy is left.
    QFile full(folder->path(QStringLiteral("Misti/e-full.jpg")));
    QVERIFY(full.open(QIODevice::ReadOnly));
    folder->write(QStringLiteral("Misti/e.jpg"), full.read(120));  // cut off before any pixel
    full.close();
    full.remove();
    folder->picture(QStringLiteral("Misti/f.gif"), Qt::blue);
    folder->picture(QStringLiteral("Misti/g.png"), Qt::green);
    QImage(8, 8, QImage::Format_RGB32).save(folder->path(QStringLiteral("Misti/h.jpeg")), "JPG");

    confirm(QStringLiteral("Misti"), 1);

    // Two pictures give two pairs, four tiles.
    QCOMPARE(window->values().GameTiles.number(), 4.0);
    QCOMPARE(window->values().GamePairs.number(), 2.0);
    QVERIFY(near(centreColour(holder(*window, 0)), Qt::red));
    QVERIFY(near(centreColour(holder(*window, 1)), Qt::blue));
    QVERIFY(holder(*window, 2).isNull());
}

void OptionsTest::aSubjectFolderThatVanishedLoadsNothing()
{
    folder->subject(QStringLiteral("Effimero"), 8);
    runOptions([&](QWidget* dialog) {
        clickSubject(dialog, QStringLiteral("Effimero"));
        // The folder is removed after it was picked and before OK, so the load finds nothing.
        QVERIFY(QDir(folder->path(QStringLiteral("Effimero"))).removeRecursively());
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
    // No tiles, yet the subject's caption is shown and "VIA" is enabled.
    QCOMPARE(window->values().GameTiles.number(), 0.0);
    QCOMPARE(window->windowTitle(), QStringLiteral("    Twinzo by T.Vurrado  -  Ora usa Effimero"));
    QVERIFY(window->isNewEnabled());
}

void OptionsTest::aLargePhotoIsHeldAtTheSlotsSize()
{
    folder->mkdir(QStringLiteral("Foto"));
    QImage photo(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb(x * 255 / 4000, y * 255 / 3000, (x ^ y) & 0xFF);
    }
    QVERIFY(photo.save(folder->path(QStringLiteral("Foto/grande.jpg")), "JPG", 90));

    confirm(QStringLiteral("Foto"), 1);
    const QPixmap held = holder(*window, 0);
    // The holder keeps the photo at the slot's 81 pixels square, times the device pixel ratio, not
    // at 4000 × 3000.
    QCOMPARE(held.size(), QSize(81, 81) * window->devicePixelRatioF());
}

namespace {

// A JPEG whose EXIF block says the camera was turned: show it rotated 90 degrees clockwise.
QByteArray withOrientationSix(const QByteArray& jpeg)
{
    const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" "0001" "011200030000000100060000" "00000000");
    QByteArray app1 = QByteArray::fromHex("ffe1");
    // The segment length counts its own two bytes, the six of the Exif header and the TIFF block,
    // but not the marker.
    const int length = 2 + 6 + static_cast<int>(tiff.size());
    app1.append(static_cast<char>(length >> 8));
    app1.append(static_cast<char>(length & 0xFF));
    app1.append("Exif\0\0", 6);
    app1.append(tiff);
    // The APP1 segment goes right after the two-byte start-of-image marker, before the rest of the
    // file.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

}  // namespace

void OptionsTest::picturesAreShownAsAPlayerSeesThem()
{
    // Stored with red on top and blue below; the camera's orientation puts the red on the right.
    QImage stored(120, 60, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            stored.setPixelColor(x, y, Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(stored.save(&buffer, "JPG", 95));
    folder->mkdir(QStringLiteral("Viste"));
    folder->write(QStringLiteral("Viste/a-girata.jpg"), withOrientationSix(buffer.data()));

    // An animated GIF shows its first frame; its transparent parts show the board's colour.
    QImage firstFrame(40, 40, QImage::Format_ARGB32);
    firstFrame.fill(Qt::transparent);
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x)
            firstFrame.setPixelColor(x, y, Qt::green);
    QImage secondFrame(40, 40, QImage::Format_ARGB32);
    secondFrame.fill(Qt::magenta);
    // Two frames: the first transparent round a green square, the second all magenta, which must
    // not show.
    QVERIFY(writeGif({firstFrame, secondFrame}, folder->path(QStringLiteral("Viste/b-animata.gif"))));

    confirm(QStringLiteral("Viste"), 1);
    // Two pictures, four tiles.
    QCOMPARE(window->values().GameTiles.number(), 4.0);
    const QImage upright = holder(*window, 0).toImage();
    // Once turned, the red top half lies on the right: a pixel right of the middle is red, one
    // left of it blue.
    QVERIFY(near(upright.pixelColor(70, 40), Qt::red, 30));
    QVERIFY(near(upright.pixelColor(10, 40), Qt::blue, 30));
    const QImage shown = holder(*window, 1).toImage();
    QVERIFY(near(shown.pixelColor(40, 40), Qt::green));
    // A corner that is transparent in the first frame shows the board's cyan, not magenta.
    QVERIFY(near(shown.pixelColor(3, 3), QColor(128, 255, 255)));
}

void OptionsTest::theCloseBoxAfterAPickActsAsOk()
{
    folder->subject(QStringLiteral("Forme"), 16);
    runOptions([&](QWidget* dialog) {
        clickSubject(dialog, QStringLiteral("Forme"));
        option(dialog, 4)->click();
        // The close box instead of OK, after a subject and option 4 were picked.
        dialog->close();
    });
    QCOMPARE(window->values().Subject, std::string("Forme"));
    QCOMPARE(window->values().GameTiles.number(), 28.0);
    QCOMPARE(window->values().GamePairs.number(), 14.0);
    QCOMPARE(window->windowTitle(), QStringLiteral("    Twinzo by T.Vurrado  -  Ora usa Forme"));
    // Option 4 is 28 tiles, 14 pairs, so holder 13 is the last filled; seven columns give a width
    // of 120 + 7 × 1335 = 9465 twips.
    QVERIFY(!holder(*window, 13).isNull());
    QCOMPARE(window->windowWidth(), float(120 + 7 * 1335));
}

void OptionsTest::theCloseBoxWithoutAPickAppliesNothing()
{
    folder->subject(QStringLiteral("Forme"), 16);
    // Option 2 is 20 tiles.
    confirm(QStringLiteral("Forme"), 2);
    const QString caption = window->windowTitle();
    // The cache key shows whether holder 0 still has the same pixmap after the dialog.
    const qint64 picture = holder(*window, 0).cacheKey();
    // Disabled before the run, and expected enabled again once a dialog closed without a pick.
    window->setOptionsEnabled(false);

    runOptions([&](QWidget* dialog) { dialog->close(); });

    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(holder(*window, 0).cacheKey(), picture);
    QCOMPARE(window->values().GameTiles.number(), 20.0);
    QCOMPARE(window->values().ChosenTiles.number(), 20.0);
    // The dialog emptied Subject when it opened, and closing without a pick leaves it empty while
    // tiles, pictures and caption stay as they were.
    QVERIFY(window->values().Subject.empty());
    QVERIFY(window->findChild<QAction*>(QStringLiteral("mOpzioni"))->isEnabled());
}

void OptionsTest::inputWhileLoadingChangesNothing()
{
    // Another subject and a second "OK" are ignored while the pictures load; the close box, which
    // stops the load, is tried elsewhere.
    folder->subject(QStringLiteral("Primo"), 16);
    folder->mkdir(QStringLiteral("Secondo"));
    // Sixteen black bitmaps, named with two zero-padded digits.
    for (int i = 0; i < 16; ++i)
        folder->picture(QStringLiteral("Secondo/%1.bmp").arg(i, 2, 10, QLatin1Char('0')), Qt::black);
    bool interfered = false;
    bool busyCursor = false;
    runOptions([&](QWidget* dialog) {
        clickSubject(dialog, QStringLiteral("Primo"));
        // Runs inside the loading loop, when it lets pending events through.
        QMetaObject::invokeMethod(
            dialog,
            [&, dialog] {
                interfered = true;
                // The busy cursor must be up during the load.
                busyCursor = QGuiApplication::overrideCursor() != nullptr &&
                             QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
                clickSubject(dialog, QStringLiteral("Secondo"));
                QTest::mouseClick(okButton(dialog), Qt::LeftButton);
            },
            Qt::QueuedConnection);
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
    QVERIFY(interfered);
    QVERIFY(busyCursor);
    // No override cursor may be left once the load is over.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    // Still "Primo": the second subject and the second OK given during the load did nothing.
    QCOMPARE(window->values().Subject, std::string("Primo"));
    QCOMPARE(window->windowTitle(), QStringLiteral("    Twinzo by T.Vurrado  -  Ora usa Primo"));
    // Option 1 over sixteen pictures loads the first eight.
    for (int k = 0; k < 8; ++k)
        QVERIFY(near(centreColour(holder(*window, k)), ProgramFolder::colourOf(k), 2));
}

void OptionsTest::namesAreKeptByteForByte()
{
    // A folder and a picture named in Latin-1 bytes, which are no UTF-8, and a name with the
    // placeholder that a window title would otherwise swallow.
    const QByteArray latin1("Citt\xE0");
    const QByteArray base = QFile::encodeName(folder->path());
    // Made through mkdir with the bytes themselves.
    QCOMPARE(::mkdir((base + "/" + latin1).constData(), 0755), 0);
    folder->picture(QStringLiteral("rosso.bmp"), Qt::red);
    // The picture's own name ends in a Latin-1 byte as well.
    QCOMPARE(::rename(QFile::encodeName(folder->path(QStringLiteral("rosso.bmp"))).constData(),
                      (base + "/" + latin1 + "/foto\xE0.bmp").constData()),
             0);
    folder->subject(QStringLiteral("Vacanze [*] 2023"), 8);

    // The list shows the decoded name; a click on it must still load the folder by its bytes.
    confirm(QFile::decodeName(latin1), 1);
    QCOMPARE(window->values().Subject, latin1.toStdString());
    // One picture: one pair, two tiles.
    QCOMPARE(window->values().GameTiles.number(), 2.0);
    QVERIFY(near(centreColour(holder(*window, 0)), Qt::red));

    confirm(QStringLiteral("Vacanze [*] 2023"), 1);
    QCOMPARE(window->values().GameTiles.number(), 16.0);
    // QWidget takes "[*]" in a title as the place of the modified mark; the title the window
    // system shows must keep it as text.
    QCOMPARE(window->windowHandle()->title(), QStringLiteral("    Twinzo by T.Vurrado  -  Ora usa Vacanze [*] 2023"));
}

void OptionsTest::onlyAFocusedOkTakesReturn()
{
    folder->subject(QStringLiteral("Forme"), 8);
    QStringList closedBy;
    bool okIsDefault = true;
    runOptions([&](QWidget* dialog) {
        clickSubject(dialog, QStringLiteral("Forme"));
        option(dialog, 4)->click();
        // Kept to be checked once the dialog has returned.
        okIsDefault = okButton(dialog)->isDefault();
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("List1"));
        // Return, Enter and Escape are tried on the list and then on option 4; a key that closes
        // the dialog is recorded and ends the run.
        for (QWidget* focus : {static_cast<QWidget*>(list), static_cast<QWidget*>(option(dialog, 4))}) {
            focus->setFocus();
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                QTest::keyClick(focus, key);
                if (!dialog->isVisible()) {
                    closedBy << QStringLiteral("%1 on %2").arg(QKeySequence(key).toString(), focus->objectName());
                    return;
                }
            }
        }
        okButton(dialog)->setFocus();
        // Return on the focused OK is the only key that may confirm.
        QTest::keyClick(okButton(dialog), Qt::Key_Return);
    });
    QVERIFY2(closedBy.isEmpty(), qPrintable(closedBy.join(QLatin1Char(' '))));
    QVERIFY(!okIsDefault);
    // 28 tiles: OK confirmed with option 4.
    QCOMPARE(window->values().ChosenTiles.number(), 28.0);
    QCOMPARE(window->windowTitle(), QStringLiteral("    Twinzo by T.Vurrado  -  Ora usa Forme"));
}

void OptionsTest::thePickedSubjectStaysSelected_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("Ctrl and a click on it") << false;
    QTest::newRow("Ctrl and Space") << true;
}

// A list box keeps the subject picked selected, as "OK" loads it: Ctrl does not take the selection
// away and leave "OK" loading a subject the list no longer shows.
void OptionsTest::thePickedSubjectStaysSelected()
{
    QFETCH(bool, byKeyboard);
    folder->subject(QStringLiteral("Forme"), 8);
    folder->subject(QStringLiteral("Numeri"), 8);
    QStringList selected;
    runOptions([&](QWidget* dialog) {
        // "Numeri" is picked first; Ctrl with a click or Space on it, which in a list can take a
        // selection away, must leave it selected.
        clickSubject(dialog, QStringLiteral("Numeri"));
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("List1"));
        if (byKeyboard) {
            QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
        } else {
            // The item's rectangle is in viewport coordinates, so the click goes to the viewport.
            const QRect place = list->visualItemRect(list->findItems(QStringLiteral("Numeri"), Qt::MatchExactly).value(0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, place.center());
        }
        for (QListWidgetItem* item : list->selectedItems())
            selected << item->text();
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
    QCOMPARE(selected, QStringList{QStringLiteral("Numeri")});
    // OK loads the subject the list still shows.
    QCOMPARE(window->values().Subject, std::string("Numeri"));
}

namespace {

// Clicks the button as the list of subjects is laid out, once the subjects are in it and before
// the dialog is on the screen: a click of the player's that the window system hands over then.
class ClickWhenListed : public QObject {
public:
    // target is the button to click; clicked makes the filter act once only.
    explicit ClickWhenListed(QAbstractButton* target) : target_(target) {}
    bool clicked = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* list = qobject_cast<QListWidget*>(watched);
        // A timer event for List1 once it holds subjects and before it is visible marks the dialog
        // as prepared but not yet shown.
        if (!clicked && event->type() == QEvent::Timer && list != nullptr &&
            list->objectName() == QLatin1String("List1") && list->count() > 0 && !list->isVisible()) {
            clicked = true;
            QTest::mouseClick(target_, Qt::LeftButton);
        }
        // Returning false lets the timer event go on to the list.
        return false;
    }

private:
    QAbstractButton* target_;
};

}  // namespace

// A double click on "VIA" at the first start: the first click opens the options, and the second
// comes while the dialog lists the subjects. It must not reach "VIA", which would open a second
// dialog from inside the first and deal twice.
void OptionsTest::theBoardTakesNoClickWhileTheDialogIsPrepared()
{
    folder->subject(QStringLiteral("Forme"), 8);
    ClickWhenListed second(button(*window, "cmdNew"));
    // Installed on the application, so it sees the events of every object, the dialog's list among
    // them.
    qApp->installEventFilter(&second);
    int dialogs = 0;
    QTimer closer;
    // Every 5 ms the closer closes whatever modal dialog is showing and counts it, so a second
    // dialog opened from the first would be counted too.
    connect(&closer, &QTimer::timeout, [&dialogs] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog != nullptr && dialog->isVisible()) {
            ++dialogs;
            dialog->close();
        }
    });
    closer.start(5);

    QTest::mouseClick(button(*window, "cmdNew"), Qt::LeftButton);
    // The filter is removed as soon as the click's handling has returned.
    qApp->removeEventFilter(&second);

    QVERIFY(second.clicked);
    QCOMPARE(dialogs, 1);
    // One dialog and then one game: the game runs and the options are disabled.
    QVERIFY(window->game().GameRunning);
    QVERIFY(!window->findChild<QAction*>(QStringLiteral("mOpzioni"))->isEnabled());
}

QTEST_MAIN(OptionsTest)
#include "OptionsTest.moc"
