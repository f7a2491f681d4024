// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The face pictures across a change of subject, in the real window with its real holders: what the
// board shows while another subject loads, and what a deal uses after the options were left
// without a pick.
#include "GameFakes.h"
#include "platform/SystemRandom.h"
#include "ui/TileSlot.h"
#include "UiSupport.h"
#include "WindowParts.h"
#include "ui/frmMemory.h"

#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <map>
#include <vector>

class SubjectChangeTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tilesLeftFaceUpKeepTheirPicturesWhileAnotherSubjectLoads();
    void optionsLeftWithoutAPickLeaveTheEarlierPicturesToTheDeal();

private:
    // What slot i paints, in its middle.
    QColor shown(int i) { return centreColour(slot(*window, i)->grab()); }
    int face(int i) const { return window->values().TileFace[static_cast<std::size_t>(i)]; }
    std::map<int, std::vector<int>> pairs() const;
    // Runs "Opzioni" and, inside the dialog, the given action; the dialog is closed afterwards if
    // the action left it open.
    void runOptions(const std::function<void(QWidget*)>& inside);
    void confirm(const QString& subject);
    void click(QWidget* widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<ProgramFolder> folder;
    SystemRandom random;
    FakeClock clock;
    std::unique_ptr<frmMemory> window;
};

void SubjectChangeTest::init()
{
    folder = std::make_unique<ProgramFolder>();
    folder->write(QStringLiteral("DuploraAiuto.txt"), "aiuto\r\n");
    // Eight pictures of eight colours, and eight black ones.
    folder->subject(QStringLiteral("Colori"), 8);
    folder->mkdir(QStringLiteral("Nero"));
    for (int i = 0; i < 8; ++i)
        folder->picture(QStringLiteral("Nero/%1.bmp").arg(i), Qt::black);
    window = openMainWindow(*folder, random, clock);
    QVERIFY(window);
}

void SubjectChangeTest::cleanup()
{
    window.reset();
    folder.reset();
}

std::map<int, std::vector<int>> SubjectChangeTest::pairs() const
{
    std::map<int, std::vector<int>> tiles;
    for (int i = 0; i < 16; ++i)
        tiles[face(i)].push_back(i);
    return tiles;
}

void SubjectChangeTest::runOptions(const std::function<void(QWidget*)>& inside)
{
    QVERIFY(::runOptions(*window, inside));
}

void SubjectChangeTest::confirm(const QString& subject)
{
    runOptions([&](QWidget* dialog) {
        clickSubject(dialog, subject);
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
    QCOMPARE(window->values().Subject, subject.toStdString());
}

void SubjectChangeTest::tilesLeftFaceUpKeepTheirPicturesWhileAnotherSubjectLoads()
{
    confirm(QStringLiteral("Colori"));
    click(button(*window, "cmdNew"));
    // The pair of face 0 found, then the game abandoned: its two tiles stay face up.
    const std::vector<int> up = pairs()[0];
    click(slot(*window, up[0]));
    click(slot(*window, up[1]));
    click(button(*window, "cmdExit"));
    QCOMPARE(button(*window, "cmdExit")->text(), QStringLiteral("Fine"));
    for (int i : up)
        QVERIFY(near(shown(i), ProgramFolder::colourOf(0)));

    // Looks at the board every time the loading lets window events run.
    int looks = 0;
    int looksAfterHolder0 = 0;
    QStringList wrong;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible())
            return;
        ++looks;
        if (near(centreColour(window->facePicture(0)), Qt::black))
            ++looksAfterHolder0;
        for (int i : up) {
            if (!near(shown(i), ProgramFolder::colourOf(0)))
                wrong << QStringLiteral("tile %1 shows %2").arg(i).arg(shown(i).name());
        }
    });
    runOptions([&](QWidget* dialog) {
        clickSubject(dialog, QStringLiteral("Nero"));
        watch.start(0);
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    });
    watch.stop();

    QVERIFY2(looksAfterHolder0 > 0, qPrintable(QStringLiteral("%1 looks, none after holder 0 was filled").arg(looks)));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    // Once the dialog has closed, the board is laid out afresh: every tile in play face down.
    QCOMPARE(window->values().Subject, std::string("Nero"));
    for (int i : up)
        QVERIFY(!near(shown(i), ProgramFolder::colourOf(0)));
}

void SubjectChangeTest::optionsLeftWithoutAPickLeaveTheEarlierPicturesToTheDeal()
{
    confirm(QStringLiteral("Colori"));
    // Opened and closed without a pick: the subject is forgotten, so "VIA" offers the options
    // again; closed once more without a pick, the deal goes on with the earlier pictures.
    runOptions([](QWidget*) {});
    QVERIFY(window->values().Subject.empty());
    int offered = 0;
    whenModal([&](QWidget* dialog) {
        ++offered;
        dialog->close();
    });
    click(button(*window, "cmdNew"));
    QCOMPARE(offered, 1);
    QCOMPARE(button(*window, "cmdExit")->text(), QStringLiteral("Azzera"));

    const auto faces = pairs();
    QCOMPARE(faces.size(), std::size_t{8});
    for (const auto& [k, tiles] : faces) {
        click(slot(*window, tiles[0]));
        click(slot(*window, tiles[1]));
        for (int i : tiles) {
            if (!near(shown(i), ProgramFolder::colourOf(k)))
                QFAIL(qPrintable(QStringLiteral("tile %1 of face %2 shows %3").arg(i).arg(k).arg(shown(i).name())));
        }
    }
    QCOMPARE(button(*window, "cmdExit")->text(), QStringLiteral("Fine"));
}

QTEST_MAIN(SubjectChangeTest)
#include "SubjectChangeTest.moc"
