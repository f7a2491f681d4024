// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog opened and closed again and again in a real X window, as a player may do a thousand
// times in an evening, holds no more memory than its first openings did. Run under Xvfb: the X11
// platform hands each window's icon to the X server, which the offscreen platform does not.
#include "platform/SystemClock.h"
#include "platform/SystemRandom.h"
#include "UiSupport.h"

#include <QtTest>

#include <malloc.h>

#include <cstddef>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's own allocator, which mallinfo2() does not see; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

class DialogMemoryTest : public QObject {
    Q_OBJECT

private slots:
    void reopeningADialogHoldsNoMoreMemory_data();
    void reopeningADialogHoldsNoMoreMemory();
};

namespace {

// The bytes the program has allocated and not freed.
std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// The toolkit's and the allocator's own caches settle within the first openings.
constexpr int Settling = 20;
constexpr int Openings = 500;
// A dialog that left its icon in Qt's pixmap cache held 5 KB more at every opening. What the
// toolkit keeps of its own stays well below this: 0.2 KB an opening, 0.6 KB under the sanitizers,
// whose allocator keeps some of every thread the help window's reading starts.
constexpr std::size_t BytesPerOpeningAtMost = 2048;

using Opening = std::function<bool(frmMemory&)>;

bool openOptions(frmMemory& window)
{
    return runOptions(window, [](QWidget* dialog) { dialog->close(); });
}

bool openHelp(frmMemory& window)
{
    bool shown = false;
    whenModal([&shown](QWidget* help) {
        shown = true;
        help->close();
    });
    window.mAiuto_Click();
    return shown;
}

}  // namespace

void DialogMemoryTest::reopeningADialogHoldsNoMoreMemory_data()
{
    QTest::addColumn<Opening>("open");
    QTest::newRow("Opzioni") << Opening(openOptions);
    QTest::newRow("Aiuto") << Opening(openHelp);
}

void DialogMemoryTest::reopeningADialogHoldsNoMoreMemory()
{
    QFETCH(Opening, open);
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const PlayerFolder player;
    ProgramFolder folder;
    folder.write(QStringLiteral("duplora"), "program");
    folder.write(QStringLiteral("DuploraAiuto.txt"), "Come si gioca\r\nScegliere due tessere\r\n");
    folder.subject(QStringLiteral("Animali"), 6);
    SystemRandom random;
    SystemClock clock;
    const std::unique_ptr<frmMemory> window = openMainWindow(folder, random, clock);
    QVERIFY(window);
    const auto openMany = [&](int times) {
        for (int i = 0; i < times; ++i) {
            if (!open(*window))
                return false;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    };
    QVERIFY(openMany(Settling));
    const qsizetype windows = QApplication::topLevelWidgets().size();
    const std::size_t before = heapInUse();
    QVERIFY(openMany(Openings));
    const std::size_t after = heapInUse();
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    const std::size_t grown = after > before ? after - before : 0;
    QVERIFY2(grown <= Openings * BytesPerOpeningAtMost,
             qPrintable(QStringLiteral("%1 bytes more after %2 openings").arg(grown).arg(Openings)));
}

QTEST_MAIN(DialogMemoryTest)
#include "DialogMemoryTest.moc"
