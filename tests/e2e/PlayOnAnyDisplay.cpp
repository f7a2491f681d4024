// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Plays a whole game of Duplora as a player would, on X11 (Xvfb) or on Wayland (weston), with the
// pointer through xdotool and everything checked seen on the screen: on Wayland in the compositor's
// own screenshots. The second tile of a wrong pair stays in view through the pause; on Wayland, the
// title bar's maximize button leaves the window as it was and the game running.
// Usage: PlayOnAnyDisplay PROGRAM ARTEFACT_DIR   (under run-under-xvfb.sh or run-under-weston.sh)
#include "game/BoardGeometry.h"
#include "ui/Twips.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr QRgb BoardColour = qRgb(128, 255, 255);
constexpr int Tiles = 16;
// A screenshot of weston's takes about a second on a busy machine; a state is given this long.
constexpr int StateLimitMs = 60000;
// A menu title clicked without a window coming this long after is clicked again.
constexpr int RetryClickMs = 5000;

[[noreturn]] void fail(const QString& why)
{
    throw std::runtime_error(why.toStdString());
}

void run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(QStringLiteral("%1 %2 failed: %3").arg(program, arguments.join(' '), QString::fromLocal8Bit(process.readAllStandardError())));
}

void xdotool(const QStringList& arguments)
{
    run(QStringLiteral("xdotool"), arguments);
}

// The pointer comes to the point by two moves: weston's X11 backend may take the first motion into
// its window for the pointer's entry, and leave its own pointer where it was.
void clickAt(QPoint point, int clicks = 1)
{
    xdotool({QStringLiteral("mousemove"), QString::number(point.x() + 1), QString::number(point.y() + 1)});
    xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks), QStringLiteral("1")});
}

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The screen as the display server has it: on Wayland the compositor's own picture of its output,
// through its screenshot client.
QImage screen()
{
    if (!onWayland())
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    QTemporaryDir folder;
    QProcess shooter;
    shooter.setWorkingDirectory(folder.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(20000) || shooter.exitCode() != 0)
        fail(QStringLiteral("weston-screenshooter failed: ") + QString::fromLocal8Bit(shooter.readAllStandardError()));
    const QStringList shots = QDir(folder.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    if (shots.size() != 1)
        fail(QStringLiteral("weston-screenshooter left %1 pictures").arg(shots.size()));
    return QImage(folder.filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
}

// The board: the part of the screen in the board's colour, which no other window shows.
QRect boardOf(const QImage& shot)
{
    QRect board;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x)
            if ((line[x] & 0xffffff) == (BoardColour & 0xffffff))
                board |= QRect(x, y, 1, 1);
    }
    return board;
}

// Whether two pictures of a tile show the same: the pointer, which the compositor draws into its
// screenshots, may cover a few of the pixels of either.
bool same(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++differing;
    return differing * 100 < a.width() * a.height() * 8;
}

class Player {
public:
    Player(const QString& program, const QString& artefacts) : artefacts_(artefacts)
    {
        process_.setWorkingDirectory(QFileInfo(program).absolutePath());
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QFileInfo(program).absoluteFilePath(), {});
        if (!process_.waitForStarted())
            fail(QStringLiteral("cannot start ") + program);
    }
    ~Player()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    void playAGame()
    {
        boardComesUp();
        save(QStringLiteral("1-start"));

        const QImage before = shot_;
        clickUntil(QStringLiteral("the options dialog"), menuTitle(1), [&] { return !newWindow(before).isEmpty(); });  // "Opzioni"
        save(QStringLiteral("2-options"));
        // On Wayland the dialog's client area lies inside the frame Qt draws: 3 pixels at the
        // left, a title bar of 30 above. Xvfb has no window manager, and no frames.
        const QRect frame = newWindow(before);
        if (onWayland())
            tryToMaximizeTheDialog(before, frame, QStringLiteral("the options dialog"));
        const QPoint dialog = frame.topLeft() + (onWayland() ? QPoint(3, 30) : QPoint());
        auto inDialog = [&](int left, int top) { return dialog + QPoint(Twips::toPixels(left), Twips::toPixels(top)); };
        clickAt(inDialog(120 + 120 + 200, 120 + 480 + 100));  // the first subject of the list
        clickAt(inDialog(4440 + 855 / 2, 2760 + 375 / 2));    // "OK", for 16 tiles
        waitFor(QStringLiteral("the board to be dealt"), [&] { return slotIsBack(0); });

        back_ = slotOf(0, shot_);
        if (onWayland())
            tryToMaximizeTheBoard();
        // Dealing repaints the whole board, which is where a frame the compositor does not expect
        // would end the program.
        clickAt(onBoard(1080 + 1575 / 2, 6000 + 495 / 2));  // "VIA"
        waitFor(QStringLiteral("\"VIA\" pressed"), [&] { return slotIsBack(0); });
        save(QStringLiteral("2-maximize-tried"));
        if (boardOf(shot_) != board_)
            fail(QStringLiteral("the board moved or changed its size: %1,%2 %3x%4")
                     .arg(boardOf(shot_).x()).arg(boardOf(shot_).y()).arg(boardOf(shot_).width()).arg(boardOf(shot_).height()));
        const int moves = playToTheEnd();
        save(QStringLiteral("4-won"));
        std::printf("game won in %d moves\n", moves);
        showHelp();

        endWithFine();
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0)
            fail(QStringLiteral("the program ended with status %1").arg(process_.exitCode()));
    }

private:
    // Takes screenshots until `done` holds in one (true), or until `tryFor` has passed (false); the
    // test fails once `overall` has run past the limit of a state.
    template <typename Done>
    bool seenWithin(const QString& what, Done done, const QElapsedTimer& overall, qint64 tryFor)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            alive(what);
            shot_ = screen();
            if (done())
                return true;
            if (overall.elapsed() > StateLimitMs) {
                save(QStringLiteral("failed"));
                fail(QStringLiteral("no %1 on the screen").arg(what));
            }
            if (clock.elapsed() > tryFor)
                return false;
        }
    }

    template <typename Done>
    void waitFor(const QString& what, Done done)
    {
        QElapsedTimer clock;
        clock.start();
        seenWithin(what, done, clock, StateLimitMs);
    }

    // Clicks a menu title until the window it opens comes. A click given just as a window is
    // mapped can be lost on its way through the compositor on a busy machine, which a player would
    // also click again; a menu title clicked twice opens one window, since the window that waits for
    // it takes no input then.
    template <typename Done>
    void clickUntil(const QString& what, QPoint point, Done done)
    {
        QElapsedTimer clock;
        clock.start();
        do
            clickAt(point);
        while (!seenWithin(what, done, clock, RetryClickMs));
    }

    // Clicks "Fine", now that no game runs, until the program ends. The help window has just gone,
    // and a click given as the compositor hands the pointer back to the board can be lost on a busy
    // machine, as a menu title's can; a program still there once the state's limit has passed fails.
    void endWithFine()
    {
        QElapsedTimer clock;
        clock.start();
        for (int clicks = 1;; ++clicks) {
            clickAt(onBoard(2760 + 1575 / 2, 6000 + 495 / 2));
            if (process_.waitForFinished(RetryClickMs)) {
                if (clicks > 1)
                    std::printf("\"Fine\" clicked %d times\n", clicks);
                return;
            }
            if (clock.hasExpired(StateLimitMs)) {
                shot_ = screen();
                save(QStringLiteral("6-fine-not-ended"));
                fail(QStringLiteral("\"Fine\" did not end the program"));
            }
        }
    }

    void alive(const QString& when)
    {
        if (process_.state() == QProcess::NotRunning)
            fail(QStringLiteral("the program ended (status %1) while waiting for %2").arg(process_.exitCode()).arg(when));
    }

    void boardComesUp()
    {
        waitFor(QStringLiteral("the board"), [&] { return boardOf(shot_).height() > Twips::toPixels(5000); });
        board_ = boardOf(shot_);
        std::printf("board at %d,%d, %dx%d\n", board_.x(), board_.y(), board_.width(), board_.height());
    }

    // What the maximize button of a title bar and a double click on it do: nothing. The buttons
    // stand at the title bar's right end, the close box last, the maximize button before it.
    void tryToMaximize(int titleY, int left, int right)
    {
        // The frame's own edge, grey too, is left out.
        const std::vector<int> buttons = darkRuns(titleY, right - 90, right - 3, 215);
        if (buttons.size() < 3)
            fail(QStringLiteral("the title bar at %1 shows %2 buttons").arg(titleY).arg(buttons.size()));
        clickAt(QPoint(buttons[buttons.size() - 2], titleY));
        clickAt(QPoint(left + 60, titleY), 2);
    }

    // The main window's title bar lies above its menu bar.
    void tryToMaximizeTheBoard()
    {
        tryToMaximize(board_.top() - Twips::toPixels(285) - 15, board_.left() - 3, board_.right() + 3);
    }

    // A dialog's frame, as Qt draws it on Wayland: its title bar is its top 30 pixels. After the
    // tries, the next screenshot must show the frame where it was.
    void tryToMaximizeTheDialog(const QImage& before, const QRect& frame, const QString& which)
    {
        tryToMaximize(frame.top() + 15, frame.left(), frame.right());
        waitFor(QStringLiteral("%1 after the maximize button").arg(which), [&] { return !newWindow(before).isEmpty(); });
        if (newWindow(before) != frame)
            fail(QStringLiteral("%1 changed from %2x%3 to %4x%5 after the maximize button").arg(which)
                     .arg(frame.width()).arg(frame.height()).arg(newWindow(before).width()).arg(newWindow(before).height()));
    }

    // The help window: its maximize button on Wayland, then "Chiudi".
    void showHelp()
    {
        const QImage before = shot_;
        clickUntil(QStringLiteral("the help window"), menuTitle(2), [&] { return !newWindow(before).isEmpty(); });  // "Aiuto"
        const QRect frame = newWindow(before);
        save(QStringLiteral("5-help"));
        if (onWayland())
            tryToMaximizeTheDialog(before, frame, QStringLiteral("the help window"));
        const QPoint help = frame.topLeft() + (onWayland() ? QPoint(3, 30) : QPoint());
        clickAt(help + QPoint(Twips::toPixels(6075 + 1245 / 2), Twips::toPixels(5535 + 420 / 2)));  // "Chiudi"
        waitFor(QStringLiteral("the help window closed"), [&] { return newWindow(before).isEmpty(); });
    }

    // The middles of the runs of dark pixels in a row of the screen, from left to right. The title
    // bar of a window that is not active draws its text and buttons in grey.
    std::vector<int> darkRuns(int y, int from, int to, int threshold = 100) const
    {
        std::vector<int> runs;
        int start = -1;
        int last = -100;
        for (int x = std::max(from, 0); x < std::min(to, shot_.width()); ++x) {
            bool dark = false;
            for (int dy = -4; dy <= 4 && !dark; ++dy)
                dark = y + dy >= 0 && y + dy < shot_.height() && qGray(shot_.pixel(x, y + dy)) < threshold;
            if (!dark)
                continue;
            if (x - last > 6) {
                if (start >= 0)
                    runs.push_back((start + last) / 2);
                start = x;
            }
            last = x;
        }
        if (start >= 0)
            runs.push_back((start + last) / 2);
        return runs;
    }

    // The menu titles are the runs of dark text in the menu bar, just above the board.
    QPoint menuTitle(int index) const
    {
        const int y = board_.top() - 10;
        const std::vector<int> titles = darkRuns(y, board_.left(), board_.left() + 300);
        if (titles.size() < 3)
            fail(QStringLiteral("expected three menu titles, saw %1").arg(titles.size()));
        return {titles[static_cast<std::size_t>(index)], y};
    }

    // Where the screen differs from what it was, but for the main window's title bar, which
    // greys when another window comes: the frame of a new window.
    // Only rows and columns with many changed pixels count: the pointer changes a few.
    QRect newWindow(const QImage& before) const
    {
        const QRect title(board_.left() - 3, 0, board_.width() + 6, board_.top() - Twips::toPixels(285) + 2);
        std::vector<int> rows(static_cast<std::size_t>(shot_.height())), columns(static_cast<std::size_t>(shot_.width()));
        for (int y = 0; y < shot_.height(); ++y)
            for (int x = 0; x < shot_.width(); ++x)
                if (!title.contains(x, y) && shot_.pixel(x, y) != before.pixel(x, y)) {
                    ++rows[static_cast<std::size_t>(y)];
                    ++columns[static_cast<std::size_t>(x)];
                }
        constexpr int Many = 40;
        QRect changed;
        for (int y = 0; y < shot_.height(); ++y)
            for (int x = 0; x < shot_.width(); ++x)
                if (rows[static_cast<std::size_t>(y)] >= Many && columns[static_cast<std::size_t>(x)] >= Many)
                    changed |= QRect(x, y, 1, 1);
        return changed;
    }

    QPoint onBoard(int leftTwips, int topTwips) const
    {
        return board_.topLeft() + QPoint(Twips::toPixels(leftTwips), Twips::toPixels(topTwips));
    }

    QRect slotRect(int slot) const
    {
        const int size = Twips::toPixels(BoardGeometry::SlotSize);
        return {onBoard(BoardGeometry::slotLeft(slot), BoardGeometry::slotTop(slot)), QSize(size, size)};
    }

    QImage slotOf(int slot, const QImage& shot) const { return shot.copy(slotRect(slot)); }

    // The back of a tile: once known, as it was seen; before that, a yellow middle.
    bool slotIsBack(int slot) const
    {
        if (!back_.isNull())
            return same(slotOf(slot, shot_), back_);
        return shot_.pixel(slotRect(slot).center()) == qRgb(255, 255, 0);
    }

    QImage turn(int slot)
    {
        clickAt(slotRect(slot).center());
        waitFor(QStringLiteral("tile %1 face up").arg(slot), [&] { return !same(slotOf(slot, shot_), back_); });
        return slotOf(slot, shot_);
    }

    // Turns a tile not seen before as the second of a move. Half a second after the click the
    // screenshot shows both faces when they differ: the pause keeps them in view for a second. A
    // busy machine may take the click late, and the screen then shows the face later; or look late,
    // after both have turned back: then the tile is returned unseen (a null picture) and tried again.
    QImage turnSecond(int first, const QImage& firstFace, int second)
    {
        QElapsedTimer sinceClick;
        clickAt(slotRect(second).center());
        sinceClick.start();
        QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, 500 - sinceClick.elapsed())));
        shot_ = screen();
        QImage secondFace = slotOf(second, shot_);
        if (!same(secondFace, back_) && !same(secondFace, firstFace) && same(slotOf(first, shot_), firstFace)) {
            std::printf("both faces of a wrong pair seen %lld ms after the click\n",
                        static_cast<long long>(sinceClick.elapsed()));
            if (!showSeen_)
                save(QStringLiteral("3-mismatch"));
            showSeen_ = true;
            return secondFace;
        }
        waitFor(QStringLiteral("tile %1 face up").arg(second), [&] {
            secondFace = slotOf(second, shot_);
            return !same(secondFace, back_) || !same(slotOf(first, shot_), firstFace);
        });
        // Both turned back before a screenshot came: a machine too busy to look in time, not a
        // fault of the game, which shows when no wrong pair at all is seen at half a second.
        if (same(secondFace, back_))
            return {};
        return secondFace;
    }

    int playToTheEnd()
    {
        std::vector<bool> matched(Tiles, false);
        int moves = 0;
        int pairsLeft = Tiles / 2;
        auto unknown = [&](int except) {
            for (int i = 0; i < Tiles; ++i)
                if (!matched[static_cast<std::size_t>(i)] && !seen_.count(i) && i != except)
                    return i;
            fail(QStringLiteral("no face-down tile left to try"));
        };
        auto partner = [&](int slot, const QImage& picture) -> std::optional<int> {
            for (const auto& [other, known] : seen_)
                if (other != slot && same(known, picture))
                    return other;
            return std::nullopt;
        };
        while (pairsLeft > 0) {
            if (++moves > 4 * Tiles)
                fail(QStringLiteral("the game does not end"));
            // A pair already known is taken first.
            std::optional<int> first;
            for (const auto& [slot, picture] : seen_)
                if (!first && partner(slot, picture))
                    first = slot;
            if (!first)
                first = unknown(-1);
            const QImage firstFace = turn(*first);
            seen_[*first] = firstFace;
            const std::optional<int> known = partner(*first, firstFace);
            const int second = known ? *known : unknown(*first);
            const QImage secondFace = known ? turn(second) : turnSecond(*first, firstFace, second);
            if (secondFace.isNull()) {
                std::printf("tiles %d and %d turned back before a screenshot came\n", *first, second);
                continue;
            }
            if (same(secondFace, firstFace)) {
                matched[static_cast<std::size_t>(*first)] = matched[static_cast<std::size_t>(second)] = true;
                seen_.erase(*first);
                seen_.erase(second);
                --pairsLeft;
            } else {
                seen_[second] = secondFace;
                waitFor(QStringLiteral("the wrong pair face down"), [&] { return slotIsBack(*first) && slotIsBack(second); });
            }
        }
        if (!showSeen_)
            fail(QStringLiteral("no wrong pair was seen face up half a second after its second click"));
        return moves;
    }

    void save(const QString& name) const
    {
        shot_.save(QStringLiteral("%1/%2-%3.png").arg(artefacts_, QGuiApplication::platformName(), name));
    }

    QProcess process_;
    QString artefacts_;
    QImage shot_;
    QRect board_;
    QImage back_;
    std::map<int, QImage> seen_;
    bool showSeen_ = false;
};

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: PlayOnAnyDisplay PROGRAM ARTEFACT_DIR\n");
        return 2;
    }
    const QString artefacts = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(artefacts);
    try {
        Player(QString::fromLocal8Bit(argv[1]), artefacts).playAGame();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "FAIL: %s\n", error.what());
        return 1;
    }
    std::printf("%s: a whole game: passed\n", qPrintable(QGuiApplication::platformName()));
    return 0;
}
