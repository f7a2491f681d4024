// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: the help file shown line by line, or a message when it cannot be read.
#include "platform/SystemClock.h"
#include "platform/SystemRandom.h"
#include "UiSupport.h"
#include "game/HelpText.h"
#include "ui/frmAiuto.h"
#include "ui/frmMemory.h"

#include <QAccessible>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

// Puts something in the place of the file of that name in the program's folder.
using PutInPlace = std::function<void(const ProgramFolder& folder, const QString& name)>;
// Registering the std::function type lets QTest::addColumn and QFETCH carry it as a data column.
Q_DECLARE_METATYPE(PutInPlace)

class HelpTest : public QObject {
    Q_OBJECT

private slots:
    // Each test function gets a new program folder and main window, so no file or window state
    // from an earlier test carries over.
    void init();
    // The window is destroyed first, while the folder it was opened on still exists.
    void cleanup();
    void aMissingFileIsReportedAndNoWindowShown_data();
    void aMissingFileIsReportedAndNoWindowShown();
    void theWindowShowsTheFileAfreshAtEveryOpening();
    void aScreenReaderReadsTheLinesAsText();
    void aLargeTextShowsEveryLineToTheLast_data();
    void aLargeTextShowsEveryLineToTheLast();
    void aControlCharacterIsMarkedOnItsLine_data();
    void aControlCharacterIsMarkedOnItsLine();
    void aLineFarWiderThanTheWindowIsCut();
    void theShippedHelpShowsItsAccentedLetters();
    void onlyAFocusedChiudiTakesAKey_data();
    void onlyAFocusedChiudiTakesAKey();

private:
    // Runs "Aiuto"; returns the entries the help window showed, or the message it gave instead.
    // `look` is given the shown list instead of reading every entry.
    struct Outcome {
        // Stays empty when runHelp is given `look`, because the entries are then not read.
        QStringList entries;
        // Holds "title|text" of a message box, or a note when the box or help window differs from
        // the design; empty when all was as expected.
        QString message;
        // Counts every modal window the handler saw, boxes and help windows alike, so a box
        // followed by a help window counts 2.
        int modalWindows = 0;
    };
    Outcome runHelp(const std::function<void(QListView*)>& look = {});

    std::unique_ptr<ProgramFolder> folder;
    SystemRandom random;
    SystemClock clock;
    std::unique_ptr<frmMemory> window;
};

void HelpTest::init()
{
    folder = std::make_unique<ProgramFolder>();
    window = openMainWindow(*folder, random, clock);
    QVERIFY(window);
}

void HelpTest::cleanup()
{
    window.reset();
    folder.reset();
}

HelpTest::Outcome HelpTest::runHelp(const std::function<void(QListView*)>& look)
{
    Outcome outcome;
    QObject watches;
    // The handler captures itself by reference so that after answering a box it can register again
    // for a window that might follow.
    std::function<void(QWidget*)> answer = [&](QWidget* modal) {
        ++outcome.modalWindows;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // For the missing file this gives "Richiesta ignorata ...|File DuploraAiuto non
            // trovato", the text the first test compares.
            outcome.message = box->windowTitle() + QLatin1Char('|') + box->text();
            // Appending a note makes the exact comparison of `message` fail when the box has the
            // wrong icon or buttons.
            if (box->icon() != QMessageBox::Information || box->standardButtons() != QMessageBox::Ok)
                outcome.message += QStringLiteral("|wrong kind of box");
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            whenModal(answer, &watches);  // in case a help window follows the box
            return;
        }
        auto* help = qobject_cast<frmAiuto*>(modal);
        // Any other modal window is closed so the modal run ends and the test cannot hang on it.
        if (help == nullptr) {
            modal->close();
            return;
        }
        auto* list = help->findChild<QListView*>(QStringLiteral("Listai"));
        // The window must be on screen first, because `look` measures geometry or queries
        // accessibility on the shown list.
        if (look) {
            QVERIFY(QTest::qWaitForWindowExposed(help));
            look(list);
        }
        // `!look` in the condition skips the whole read when `look` is given, so a list of
        // millions of rows is never copied entry by entry.
        for (int i = 0; !look && i < list->model()->rowCount(); ++i)
            outcome.entries << list->model()->index(i, 0).data().toString();
        // Overwriting `message` makes every test that expects an empty message fail when the title
        // or the 538 by 412 size differs.
        if (help->windowTitle() != QStringLiteral("    AIUTO    -    DUPLORA") || help->size() != QSize(538, 412))
            outcome.message = QStringLiteral("help window not as designed");
        // Command1 is the window's close button; clicking it ends the modal help window so
        // mAiuto_Click returns.
        QTest::mouseClick(help->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    };
    whenModal(answer, &watches);
    // The handler registered above answers whatever modal window this call opens.
    window->mAiuto_Click();
    // A box that never came leaves the watcher waiting: give it a moment to see nothing more comes.
    QTest::qWait(30);
    return outcome;
}

// Each row puts something other than a readable help file in the file's place; all must give the
// same message box.
void HelpTest::aMissingFileIsReportedAndNoWindowShown_data()
{
    QTest::addColumn<PutInPlace>("inItsPlace");
    QTest::newRow("no file") << PutInPlace([](const ProgramFolder&, const QString&) {});
    QTest::newRow("a folder") << PutInPlace([](const ProgramFolder& folder, const QString& name) { folder.mkdir(name); });
    // Opened as a plain open() would, a FIFO without a writer waits for ever.
    QTest::newRow("a FIFO") << PutInPlace([](const ProgramFolder& folder, const QString& name) {
        QCOMPARE(mkfifo(QFile::encodeName(folder.path(name)).constData(), 0600), 0);
    });
    QTest::newRow("a sparse file of 100 GB") << PutInPlace([](const ProgramFolder& folder, const QString& name) {
        folder.write(name, "");
        // 100 << 30 is 107,374,182,400 bytes, made sparse by truncate, so the disk holds almost
        // none of it.
        QCOMPARE(truncate(QFile::encodeName(folder.path(name)).constData(), qint64{100} << 30), 0);
    });
    // Sparse: its length alone refuses it, before a byte is read.
    QTest::newRow("a text one byte over its bound") << PutInPlace([](const ProgramFolder& folder, const QString& name) {
        folder.write(name, "");
        // A sparse file exactly one byte longer than frmAiuto::MaxHelpBytes.
        QCOMPARE(truncate(QFile::encodeName(folder.path(name)).constData(), off_t(frmAiuto::MaxHelpBytes + 1)), 0);
    });
}

void HelpTest::aMissingFileIsReportedAndNoWindowShown()
{
    QFETCH(PutInPlace, inItsPlace);
    inItsPlace(*folder, QStringLiteral("DuploraAiuto.txt"));
    // A failed QCOMPARE inside the lambda returns only from the lambda, so this check stops the
    // test before help is run on a half-made file.
    if (QTest::currentTestFailed())
        return;

    const Outcome outcome = runHelp();

    QCOMPARE(outcome.message, QStringLiteral("Richiesta ignorata ...|File DuploraAiuto non trovato"));
    // Exactly one modal window, the box, means no help window opened after it.
    QCOMPARE(outcome.modalWindows, 1);
    QVERIFY(outcome.entries.isEmpty());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(window->isEnabled());
    QVERIFY(window->isNewEnabled());

    // Put in place, the file is shown at the next try.
    QDir().rmdir(folder->path(QStringLiteral("DuploraAiuto.txt")));
    // rmdir clears the folder case and remove clears the file, FIFO and sparse cases; each simply
    // fails when the other kind is there.
    QFile::remove(folder->path(QStringLiteral("DuploraAiuto.txt")));
    // The CRLF breaks separate the entries and do not appear in them.
    folder->write(QStringLiteral("DuploraAiuto.txt"), "Riga uno\r\nRiga due\r\n");
    QCOMPARE(runHelp().entries, (QStringList{"Riga uno", "Riga due"}));
}

void HelpTest::theWindowShowsTheFileAfreshAtEveryOpening()
{
    // The second and third runs show that the file is read anew at each opening, not kept from the
    // first.
    folder->write(QStringLiteral("DuploraAiuto.txt"), "Prima\r\nSeconda\r\n");
    const Outcome first = runHelp();
    QCOMPARE(first.entries, (QStringList{"Prima", "Seconda"}));
    QVERIFY(first.message.isEmpty());
    QCOMPARE(runHelp().entries, first.entries);

    folder->write(QStringLiteral("DuploraAiuto.txt"), "Nuova\r\n");
    QCOMPARE(runHelp().entries, QStringList{"Nuova"});
}

// Each line is an entry of the list whose name is the line's text, as it is shown.
void HelpTest::aScreenReaderReadsTheLinesAsText()
{
    // The single byte 0xE9 must come out as U+00E9, as the expected names below show.
    folder->write(QStringLiteral("DuploraAiuto.txt"), "Prima riga\r\n\r\nTerza: perch\xe9\r\n");
    QStringList read;
    QString role;
    runHelp([&](QListView* list) {
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
        // The role is kept as a number so a mismatch prints two plain numbers.
        role = QString::number(view->role());
        QAccessibleTableInterface* table = view->tableInterface();
        // With no table interface `read` stays empty and the comparison below fails.
        for (int row = 0; table != nullptr && row < table->rowCount(); ++row) {
            QAccessibleInterface* entry = table->cellAt(row, 0);
            // The empty second line reads as the role followed by ":" and nothing after it.
            read << QStringLiteral("%1:%2").arg(entry->role()).arg(entry->text(QAccessible::Name));
        }
    });
    QCOMPARE(role, QString::number(QAccessible::List));
    const QString item = QString::number(QAccessible::ListItem);
    QCOMPARE(read, (QStringList{item + QStringLiteral(":Prima riga"), item + QStringLiteral(":"),
                                item + QStringLiteral(":Terza: perch\u00e9")}));
}

// The text of a large help file, and its last line.
using LargeText = std::function<QByteArray()>;
// Registered so the data rows can carry the generator; the text is built only when the row runs.
Q_DECLARE_METATYPE(LargeText)

void HelpTest::aLargeTextShowsEveryLineToTheLast_data()
{
    QTest::addColumn<LargeText>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("last");
    // Over 8 MiB in a million numbered lines, twice what the help text was once allowed.
    QTest::newRow("numbered lines") << LargeText([] {
        // Lines run "Riga numero 0" to "Riga numero 999999", each ended by CRLF.
        QByteArray text;
        for (int i = 0; i < 1'000'000; ++i)
            text += "Riga numero " + QByteArray::number(i) + "\r\n";
        return text;
    }) << 1'000'000 << QStringLiteral("Riga numero 999999");
    // Eight million empty entries: the last line break makes none.
    QTest::newRow("nothing but line breaks") << LargeText([] { return QByteArray("\r\n").repeated(8'000'001); })
                                             << 8'000'000 << QString();
}

void HelpTest::aLargeTextShowsEveryLineToTheLast()
{
    QFETCH(LargeText, text);
    QFETCH(int, lines);
    QFETCH(QString, last);
    folder->write(QStringLiteral("DuploraAiuto.txt"), text());

    int rows = 0;
    QString first;
    int endRow = -1;
    QString endText;
    bool lastInView = false;
    const Outcome outcome = runHelp([&](QListView* list) {
        rows = list->model()->rowCount();
        first = list->model()->index(0, 0).data().toString();
        list->setFocus();
        // End makes the last row current, and the view must scroll to it.
        QTest::keyClick(list, Qt::Key_End);
        const QModelIndex atEnd = list->currentIndex();
        endRow = atEnd.row();
        endText = atEnd.data().toString();
        const QRect entry = list->visualRect(atEnd);
        // The last row counts as in view only if its rectangle is non-empty, lies wholly inside
        // the viewport, and a click at its centre finds that same row.
        lastInView = !entry.isEmpty() && list->viewport()->rect().contains(entry) && list->indexAt(entry.center()) == atEnd;
    });

    QVERIFY(outcome.message.isEmpty());
    QCOMPARE(rows, lines);
    // In the row of bare line breaks the first entry is empty, as is the last.
    QCOMPARE(first, last.isEmpty() ? QString() : QStringLiteral("Riga numero 0"));
    // The current row after End must be the final one, lines minus 1.
    QCOMPARE(endRow, lines - 1);
    QCOMPARE(endText, last);
    QVERIFY(lastInView);
}

void HelpTest::aControlCharacterIsMarkedOnItsLine_data()
{
    QTest::addColumn<QByteArray>("character");
    QTest::newRow("line feed") << QByteArray("\n");
    QTest::newRow("carriage return") << QByteArray("\r");
    QTest::newRow("tab") << QByteArray("\t");
    QTest::newRow("zero byte") << QByteArray(1, '\0');
}

void HelpTest::aControlCharacterIsMarkedOnItsLine()
{
    QFETCH(QByteArray, character);
    // The line is the last one too: a list whose entries share one height may take it from there.
    folder->write(QStringLiteral("DuploraAiuto.txt"), "Prima\r\nSeconda" + character + "Zanzibar Quokka\r\n");

    QList<QRect> entries;
    QList<int> heights;
    int width = 0;
    const Outcome outcome = runHelp([&](QListView* list) {
        // The option takes the list's font so the delegate's size hint matches how the entries are
        // drawn.
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.font = list->font();
        for (int row = 0; row < 2; ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            entries << list->visualRect(index);
            heights << list->itemDelegate()->sizeHint(option, index).height();
        }
        width = QFontMetrics(list->font()).horizontalAdvance(list->model()->index(1, 0).data().toString());
    });

    // Any of the four characters, a lone LF or CR too, stays inside its line as the mark: only
    // CRLF ends a line.
    const QString shown = QStringLiteral("Seconda") + QChar(HelpText::ControlMark) + QStringLiteral("Zanzibar Quokka");
    QVERIFY(outcome.message.isEmpty());
    QCOMPARE(entries.size(), 2);
    // One line high, as a line without the character, and wide enough to show it whole.
    QCOMPARE(heights[1], heights[0]);
    QCOMPARE(entries[1].height(), entries[0].height());
    // Row 1 begins on the pixel after row 0 ends, with no gap and no overlap.
    QCOMPARE(entries[1].top(), entries[0].bottom() + 1);
    QVERIFY2(width < entries[1].width(), qPrintable(QStringLiteral("%1 wide in %2").arg(width).arg(entries[1].width())));
    QCOMPARE(runHelp().entries, (QStringList{QStringLiteral("Prima"), shown}));
}

void HelpTest::aLineFarWiderThanTheWindowIsCut()
{
    // 4 << 19 is 2,097,152 x's, far more than the window can show on one line.
    folder->write(QStringLiteral("DuploraAiuto.txt"), "Prima\r\n" + QByteArray(4 << 19, 'x') + "\r\nUltima\r\n");

    const Outcome outcome = runHelp();

    QCOMPARE(outcome.entries.size(), 3);
    // The long line is cut to HelpText::MaxLineCharacters, and the line after it still comes
    // whole.
    QCOMPARE(outcome.entries[1], QString(HelpText::MaxLineCharacters, QLatin1Char('x')));
    QCOMPARE(outcome.entries[2], QStringLiteral("Ultima"));
}

void HelpTest::theShippedHelpShowsItsAccentedLetters()
{
    // Copies the help text shipped in the source tree; QFile::copy fails if the target already
    // exists.
    QVERIFY(QFile::copy(QStringLiteral(DUPLORA_SOURCE_DATA "/DuploraAiuto.txt"), folder->path(QStringLiteral("DuploraAiuto.txt"))));
    const Outcome outcome = runHelp();
    QVERIFY(outcome.entries.size() > 10);
    const QString all = outcome.entries.join(QLatin1Char('\n'));
    for (const QString& letter : {QStringLiteral("è"), QStringLiteral("à"), QStringLiteral("ù"), QStringLiteral("ò")})
        QVERIFY2(all.contains(letter), qPrintable(letter));
    // No U+FFFD means every byte was decoded, and no CR means each CRLF was removed whole.
    QVERIFY(!all.contains(QChar(0xFFFD)));
    QVERIFY(!all.contains(QLatin1Char('\r')));
    QVERIFY(all.contains(QStringLiteral("VIA")));
    QVERIFY(all.contains(QStringLiteral("Azzera")));
}

void HelpTest::onlyAFocusedChiudiTakesAKey_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void HelpTest::onlyAFocusedChiudiTakesAKey()
{
    QFETCH(int, key);
    folder->write(QStringLiteral("DuploraAiuto.txt"), "Riga\r\n");
    bool openAfterOtherKeys = false;
    bool closedByChiudi = false;
    whenModal([&](QWidget* help) {
        auto* list = help->findChild<QListView*>(QStringLiteral("Listai"));
        auto* chiudi = help->findChild<QPushButton*>(QStringLiteral("Command1"));
        // Return, Enter and Escape on the list must leave the window open, and Chiudi must not be
        // the default button that Return would press.
        for (Qt::Key other : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(list, other);
        openAfterOtherKeys = help->isVisible() && !chiudi->isDefault();
        chiudi->setFocus();
        // The key goes to the button that has focus, which must close the window.
        QTest::keyClick(chiudi, Qt::Key(key));
        closedByChiudi = !help->isVisible();
        // Closed here even when the key failed, so mAiuto_Click returns and the checks below
        // report the failure.
        if (help->isVisible())
            help->close();
    });
    window->mAiuto_Click();
    QVERIFY(openAfterOtherKeys);
    QVERIFY(closedByChiudi);
}

QTEST_MAIN(HelpTest)
#include "HelpTest.moc"
