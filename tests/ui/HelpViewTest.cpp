// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the help window shows of its text: every control character as the mark, the current line in
// view whatever key moved it, and a text at its bound shown whole.
#include "HandWaitClock.h"
#include "UiSupport.h"
#include "game/HelpText.h"
#include "ui/frmAiuto.h"

#include <QAbstractListModel>
#include <QListView>
#include <QMessageBox>
#include <QScopeGuard>
#include <QtTest>

#include <limits>
#include <memory>

#include <unistd.h>

class HelpViewTest : public QObject {
    Q_OBJECT

private slots:
    void everyControlCharacterIsDrawnAsTheMark_data();
    void everyControlCharacterIsDrawnAsTheMark();
    void keyboardMovesKeepTheCurrentLineInView();
    void typedLettersGoToTheLineThatStartsWithThem_data();
    void typedLettersGoToTheLineThatStartsWithThem();
    void theListsSearchAnswersAsQtsOwnOnTheSameLines();
    void aTextAtItsBoundIsShownAndOneByteMoreIsNot_data();
    void aTextAtItsBoundIsShownAndOneByteMoreIsNot();

private:
    // Loads the help window on the folder's text, on a clock that never reaches a deadline; the
    // message it gave instead, if any, goes to `message`.
    std::unique_ptr<frmAiuto> loadHelp(QString* message = nullptr);

    ProgramFolder folder;
    HandWaitClock clock;
};

std::unique_ptr<frmAiuto> HelpViewTest::loadHelp(QString* message)
{
    QObject watch;
    whenModal(
        [message](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && message != nullptr)
                *message = box->text();
            modal->close();
        },
        &watch);
    auto help = std::make_unique<frmAiuto>(folder.appDir() + "/", std::function<bool()>(), clock.clock());
    if (!help->Form_Load())
        return nullptr;
    return help;
}

void HelpViewTest::everyControlCharacterIsDrawnAsTheMark_data()
{
    QTest::addColumn<int>("byte");
    for (int byte = 0x00; byte <= 0x1F; ++byte)
        QTest::addRow("0x%02X", byte) << byte;
    QTest::addRow("0x7F") << 0x7F;
}

void HelpViewTest::everyControlCharacterIsDrawnAsTheMark()
{
    QFETCH(int, byte);
    folder.write(QStringLiteral("DuploraAiuto.txt"), "Prima\r\nA" + QByteArray(1, char(byte)) + "B\r\nUltima\r\n");

    const std::unique_ptr<frmAiuto> help = loadHelp();

    QVERIFY(help);
    auto* list = help->findChild<QListView*>(QStringLiteral("Listai"));
    QCOMPARE(list->model()->rowCount(), 3);
    QCOMPARE(list->model()->index(1, 0).data().toString(),
             QStringLiteral("A") + QChar(HelpText::ControlMark) + QStringLiteral("B"));
}

// Line by line, page by page and to either end, up and down: after every key the current line is
// whole inside the list, where a click would find it.
void HelpViewTest::keyboardMovesKeepTheCurrentLineInView()
{
    QByteArray text;
    for (int i = 0; i < 300; ++i)
        text += "Riga " + QByteArray::number(i) + "\r\n";
    folder.write(QStringLiteral("DuploraAiuto.txt"), text);
    const std::unique_ptr<frmAiuto> help = loadHelp();
    QVERIFY(help);
    help->show();
    QVERIFY(QTest::qWaitForWindowExposed(help.get()));
    auto* list = help->findChild<QListView*>(QStringLiteral("Listai"));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);

    QList<Qt::Key> keys;
    for (int i = 0; i < 60; ++i)
        keys << Qt::Key_Down;
    keys << Qt::Key_PageDown << Qt::Key_PageDown << Qt::Key_End;
    for (int i = 0; i < 60; ++i)
        keys << Qt::Key_Up;
    keys << Qt::Key_PageUp << Qt::Key_PageUp << Qt::Key_Home << Qt::Key_PageDown << Qt::Key_Down;
    for (int k = 0; k < keys.size(); ++k) {
        QTest::keyClick(list, keys[k]);
        const QModelIndex current = list->currentIndex();
        const QRect entry = list->visualRect(current);
        QVERIFY2(current.isValid() && list->viewport()->rect().contains(entry) && list->indexAt(entry.center()) == current,
                 qPrintable(QStringLiteral("after key %1 of %2, line %3 lies at %4..%5 in a list %6 high")
                                .arg(k + 1)
                                .arg(keys.size())
                                .arg(current.row())
                                .arg(entry.top())
                                .arg(entry.bottom())
                                .arg(list->viewport()->height())));
    }
}

void HelpViewTest::typedLettersGoToTheLineThatStartsWithThem_data()
{
    // Letters typed together make one word, looked for after the current line and round.
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("row");
    QTest::newRow("a letter, the next line with it") << 0 << QStringLiteral("c") << 1;
    QTest::newRow("the same from there") << 1 << QStringLiteral("c") << 2;
    QTest::newRow("past lines without it") << 2 << QStringLiteral("c") << 5;
    QTest::newRow("round past the last line") << 5 << QStringLiteral("c") << 1;
    QTest::newRow("round to the first line") << 1 << QStringLiteral("r") << 0;
    QTest::newRow("a word") << 0 << QStringLiteral("com") << 1;
    QTest::newRow("a longer word, further on") << 0 << QStringLiteral("coma") << 5;
    QTest::newRow("in either case, from the code page") << 0 << QStringLiteral("\u00E8") << 3;
    QTest::newRow("on no line") << 2 << QStringLiteral("x") << 2;
}

void HelpViewTest::typedLettersGoToTheLineThatStartsWithThem()
{
    QFETCH(int, from);
    QFETCH(QString, typed);
    QFETCH(int, row);
    folder.write(QStringLiteral("DuploraAiuto.txt"),
                 "Regole del gioco\r\ncome si gioca\r\nCitt\xE0 e campagna\r\n\xC8lite\r\n\x01"
                 "controllo\r\nComandi\r\n");
    const std::unique_ptr<frmAiuto> help = loadHelp();
    QVERIFY(help);
    help->show();
    QVERIFY(QTest::qWaitForWindowExposed(help.get()));
    auto* list = help->findChild<QListView*>(QStringLiteral("Listai"));
    list->setFocus();
    list->setCurrentIndex(list->model()->index(from, 0));
    // However slowly the keys come on a busy machine, they make one word.
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(std::numeric_limits<int>::max());
    const auto restore = qScopeGuard([interval] { QApplication::setKeyboardInputInterval(interval); });

    for (const QChar letter : typed)
        QTest::sendKeyEvent(QTest::Click, list, Qt::Key_unknown, QString(letter), Qt::NoModifier);

    QCOMPARE(list->currentIndex().row(), row);
}

namespace {

// The help list's lines with Qt's own search over them.
class SameLines : public QAbstractListModel {
public:
    explicit SameLines(const QAbstractItemModel& lines) : lines_(lines) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : lines_.rowCount(); }
    QVariant data(const QModelIndex& index, int role) const override { return lines_.index(index.row(), 0).data(role); }

private:
    const QAbstractItemModel& lines_;
};

QList<int> rowsOf(const QModelIndexList& found)
{
    QList<int> rows;
    for (const QModelIndex& index : found)
        rows.append(index.row());
    return rows;
}

}  // namespace

// From every line, for every search the list answers itself, the same lines in the same order as
// Qt's own search finds: empty lines and words, letters whose case the code page folds, words
// longer than a line is shown, any number of hits.
void HelpViewTest::theListsSearchAnswersAsQtsOwnOnTheSameLines()
{
    folder.write(QStringLiteral("DuploraAiuto.txt"),
                 "Regole\r\n\r\n\x8A" "abato\r\n\x9A\x9F" "x\r\n\xB5m\r\n\xDF\r\nSS\r\n\xFF\r\n" + QByteArray(5000, 'a') +
                     "\r\n\x01x\r\n\r\nfine\r\n");
    const std::unique_ptr<frmAiuto> help = loadHelp();
    QVERIFY(help);
    const QAbstractItemModel& lines = *help->findChild<QListView*>(QStringLiteral("Listai"))->model();
    const SameLines qts(lines);
    QCOMPARE(qts.rowCount({}), 12);
    // Qt folds case further than lower case: the micro sign is found by the Greek capital mu.
    QCOMPARE(rowsOf(qts.match(qts.index(0, 0), Qt::DisplayRole, QStringLiteral("\u039C"), 1, Qt::MatchStartsWith)), QList<int>{4});
    const QList<QString> typed = {QString(), QStringLiteral(""), QStringLiteral("r"), QStringLiteral("R"),
                                  QStringLiteral("\u0161"), QStringLiteral("\u0160"), QStringLiteral("\u0178"),
                                  QStringLiteral("\u00FF"), QStringLiteral("\u00B5"), QStringLiteral("\u039C"),
                                  QStringLiteral("\u03BC"), QStringLiteral("\u00DF"), QStringLiteral("\u1E9E"),
                                  QStringLiteral("ss"), QStringLiteral("\u25A1"), QStringLiteral("\U0001F600"),
                                  QString(4096, u'A'), QString(4097, u'a'), QString(5000, u'a')};
    QStringList differences;
    for (const Qt::MatchFlags flags : {Qt::MatchFlags(Qt::MatchStartsWith), Qt::MatchStartsWith | Qt::MatchWrap,
                                       Qt::MatchStartsWith | Qt::MatchCaseSensitive,
                                       Qt::MatchStartsWith | Qt::MatchWrap | Qt::MatchCaseSensitive,
                                       Qt::MatchStartsWith | Qt::MatchWrap | Qt::MatchRecursive}) {
        for (const int hits : {1, 2, -1, 0}) {
            for (int from = 0; from < qts.rowCount({}); ++from) {
                for (const QString& word : typed) {
                    const QList<int> found = rowsOf(lines.match(lines.index(from, 0), Qt::DisplayRole, word, hits, flags));
                    const QList<int> expected = rowsOf(qts.match(qts.index(from, 0), Qt::DisplayRole, word, hits, flags));
                    if (found != expected)
                        differences.append(QStringLiteral("flags %1, %2 hits, from line %3, \"%4\"%5")
                                               .arg(flags.toInt())
                                               .arg(hits)
                                               .arg(from)
                                               .arg(word.left(8))
                                               .arg(word.isNull() ? QStringLiteral(" (null)") : QString()));
                }
            }
        }
    }
    QVERIFY2(differences.isEmpty(), qPrintable(QString::number(differences.size()) + QStringLiteral(" differ, first: ") +
                                               differences.mid(0, 5).join(QStringLiteral("; "))));
}

void HelpViewTest::aTextAtItsBoundIsShownAndOneByteMoreIsNot_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("shown");
    QTest::newRow("256 MiB") << (qint64{256} << 20) << true;
    QTest::newRow("256 MiB and one byte") << (qint64{256} << 20) + 1 << false;
}

// A sparse file of zero bytes: one line, shown as far as a line is shown.
void HelpViewTest::aTextAtItsBoundIsShownAndOneByteMoreIsNot()
{
    QFETCH(qint64, bytes);
    QFETCH(bool, shown);
    folder.write(QStringLiteral("DuploraAiuto.txt"), "");
    QCOMPARE(truncate(QFile::encodeName(folder.path(QStringLiteral("DuploraAiuto.txt"))).constData(), bytes), 0);

    QString message;
    const std::unique_ptr<frmAiuto> help = loadHelp(&message);

    if (!shown) {
        QVERIFY(!help);
        QCOMPARE(message, QStringLiteral("File DuploraAiuto non trovato"));
        return;
    }
    QVERIFY2(help, qPrintable(message));
    auto* list = help->findChild<QListView*>(QStringLiteral("Listai"));
    QCOMPARE(list->model()->rowCount(), 1);
    QCOMPARE(list->model()->index(0, 0).data().toString(),
             QString(qsizetype(HelpText::MaxLineCharacters), QChar(HelpText::ControlMark)));
}

QTEST_MAIN(HelpViewTest)
#include "HelpViewTest.moc"
