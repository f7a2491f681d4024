// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Plays Duplora in a real X window as a player would: real pointer events through xdotool, and
// only what the screen, the window titles, the hints the window manager reads and the process's
// exit show.
// Usage: EndToEnd PROGRAM ARTEFACT_DIR [SUBJECT]   (the subject to play with; "Forme" unless given)
#include "CloseBox.h"
#include "FileHelperProcess.h"
#include "HeldReads.h"
#include "game/BoardGeometry.h"
#include "ui/Fonts.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>


namespace {

[[noreturn]] void fail(const QString& why)
{
    throw std::runtime_error(why.toStdString());
}

QString xdotool(const QStringList& arguments, int timeoutMs = 10000)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeoutMs))
        fail(QStringLiteral("xdotool %1 did not answer").arg(arguments.join(' ')));
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The first window whose title contains the text, or nothing within the time given.
std::optional<QString> findWindow(const QString& title, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    do {
        const QString ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
        if (!ids.isEmpty())
            return ids.split('\n').first();
        QThread::msleep(50);
    } while (clock.elapsed() < timeoutMs);
    return std::nullopt;
}

QRect windowGeometry(const QString& id)
{
    std::map<QString, int> values;
    for (const QString& line : xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}).split('\n')) {
        const QStringList pair = line.split('=');
        if (pair.size() == 2)
            values[pair[0]] = pair[1].toInt();
    }
    return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

QString windowName(const QString& id)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id});
    if (!process.waitForFinished(10000))
        fail(QStringLiteral("xdotool getwindowname did not answer"));
    QByteArray name = process.readAllStandardOutput();
    if (name.endsWith('\n'))
        name.chop(1);
    return QString::fromUtf8(name);
}

// What a window asks of the window manager: whether it offers resizing and draws a resize handle.
struct Border {
    QString hints;
    bool resizeFunction = true;
    bool resizeHandle = true;
};

Border borderOf(const QString& id)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_MOTIF_WM_HINTS")});
    if (!process.waitForFinished(10000))
        fail(QStringLiteral("xprop did not answer"));
    const QString line = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    Border border;
    border.hints = line.section(QLatin1Char('='), 1).trimmed();
    const QStringList values = border.hints.split(QStringLiteral(", "));
    if (values.size() != 5)
        return border;  // no hints: the window manager offers everything
    const unsigned flags = values[0].toUInt(nullptr, 16);
    const unsigned functions = values[1].toUInt(nullptr, 16);
    const unsigned decorations = values[2].toUInt(nullptr, 16);
    // With the "all" bit (1) set, the other bits name what is taken away.
    auto offered = [](unsigned given, unsigned bits, unsigned bit) {
        return given == 0 || (((bits & 1U) != 0) != ((bits & bit) != 0));
    };
    border.resizeFunction = offered(flags & 1U, functions, 2U);
    border.resizeHandle = offered(flags & 2U, decorations, 4U);
    return border;
}

void checkBorder(const QString& id, const QString& window, bool resizable)
{
    const Border border = borderOf(id);
    std::printf("%s: _MOTIF_WM_HINTS = %s\n", qPrintable(window), qPrintable(border.hints));
    if (border.resizeFunction != resizable || border.resizeHandle != resizable)
        fail(QStringLiteral("%1 %2 resizing (hints %3)")
                 .arg(window, resizable ? QStringLiteral("does not offer") : QStringLiteral("offers"), border.hints));
}

// Whether a window gives the window manager a position of its own (USPosition or PPosition in its
// WM_NORMAL_HINTS), or leaves its placement to the window manager.
void checkPlacement(const QString& id, const QString& window, bool placedByItself)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_NORMAL_HINTS")});
    if (!process.waitForFinished(10000))
        fail(QStringLiteral("xprop did not answer"));
    const QString hints = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (!hints.contains(QStringLiteral("WM_SIZE_HINTS")))
        fail(QStringLiteral("%1 has no WM_NORMAL_HINTS: %2").arg(window, hints));
    QStringList positions;
    for (const QString& line : hints.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("specified location")))
            positions << line.trimmed();
    }
    std::printf("%s: %s\n", qPrintable(window),
                positions.isEmpty() ? "placed by the window manager" : qPrintable(positions.join(QStringLiteral("; "))));
    if (positions.isEmpty() == placedByItself)
        fail(QStringLiteral("%1 %2 a position of its own").arg(window, placedByItself ? QStringLiteral("gives no") : QStringLiteral("gives")));
}

// The first row of dark pixels in the area: the top of the ink of a text.
int inkTop(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).lightness() < 128)
                return y;
    return -1;
}

// The smallest part of the image that holds every dark pixel; null when there is none.
QImage inkOf(const QImage& image)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 128)
                ink |= QRect(x, y, 1, 1);
    return ink.isNull() ? QImage() : image.copy(ink);
}

void clickAt(QPoint point)
{
    xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

QImage screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

void settle(int ms = 150)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

// What a window manager does when the close box is pressed: asks the program to close the window.
void askToClose(const QString& id)
{
    CloseBox closeBox;
    if (!closeBox.connected())
        fail(QStringLiteral("cannot reach the X server"));
    if (!closeBox.click(id.toUInt()))
        fail(QStringLiteral("the X server did not pass the request to close the window on"));
}

// The file helper that a process has started, or -1.
int helperOf(qint64 game)
{
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        std::ifstream stat(("/proc/" + pid + "/stat").toStdString());
        std::string line;
        if (!std::getline(stat, line) || line.find("(duplora-files) ") == std::string::npos)
            continue;
        const std::size_t after = line.rfind(')');
        char state = 0;
        long parent = 0;
        std::istringstream(line.substr(after + 2)) >> state >> parent;
        if (parent == game && state != 'Z')
            return pid.toInt();
    }
    return -1;
}

// Whether a process is there and not a zombie.
bool runs(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t after = line.rfind(')');
    return after != std::string::npos && after + 2 < line.size() && line[after + 2] != 'Z';
}

class Player {
public:
    // How the program's standard streams are left.
    enum class Streams { Open, Closed };

    Player(const QString& program, const QString& artefacts, const QString& subject, Streams streams = Streams::Open)
        : artefacts_(artefacts), subject_(subject)
    {
        if (streams == Streams::Closed) {
            // As some launchers start a program.
            process_.setChildProcessModifier([] {
                close(STDIN_FILENO);
                close(STDOUT_FILENO);
                close(STDERR_FILENO);
            });
        }
        process_.setWorkingDirectory(QFileInfo(program).absolutePath());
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

    // The main window as the program opens it; its place, and that of the board inside it.
    QString mainWindowComesUp()
    {
        const auto main = findWindow(QStringLiteral("Duplora by T.Vurrado"));
        if (!main)
            fail(QStringLiteral("the main window did not come up"));
        window_ = windowGeometry(*main);
        findBoardOrigin();
        return *main;
    }

    void run()
    {
        const QString main = mainWindowComesUp();
        checkClientPlace();
        checkBorder(main, QStringLiteral("the main window"), false);
        checkPlacement(main, QStringLiteral("the main window"), true);
        checkCounterLevel();
        save(QStringLiteral("1-start"));

        clickAt(menuTitles().at(1));  // "Opzioni"
        chooseSubject();
        const QString caption = QStringLiteral("Ora usa ") + subject_;
        const auto chosen = findWindow(caption, 5000);
        if (!chosen)
            fail(QStringLiteral("the caption does not name the chosen subject"));
        if (windowName(*chosen) != QStringLiteral("    Twinzo by T.Vurrado  -  ") + caption)
            fail(QStringLiteral("the caption reads \"%1\"").arg(windowName(*chosen)));
        window_ = windowGeometry(*chosen);
        settle(300);
        save(QStringLiteral("2-subject-chosen"));

        clickAt(onBoard(1080 + 1575 / 2, 6000 + 495 / 2));  // "VIA"
        settle(300);
        checkDesignColours(screen());
        back_ = face(0, screen());
        const int moves = playToTheEnd();
        save(QStringLiteral("4-won"));
        checkCounter(moves);
        std::printf("game won in %d moves\n", moves);

        showHelp();

        clickAt(onBoard(2760 + 1575 / 2, 6000 + 495 / 2));  // "Fine", now that no game runs
        if (!process_.waitForFinished(5000))
            fail(QStringLiteral("\"Fine\" did not end the program"));
        checkEndedWell();
    }

    // "Fine" under "File" ends the program also in the middle of a game.
    void endDuringAGameFromTheFileMenu()
    {
        mainWindowComesUp();
        const QPoint file = menuTitles().at(0);

        clickAt(onBoard(1080 + 1575 / 2, 6000 + 495 / 2));  // "VIA": no subject yet, so the options come first
        chooseSubject();
        if (!findWindow(QStringLiteral("Ora usa ") + subject_, 5000))
            fail(QStringLiteral("the game did not start"));
        settle(300);
        back_ = face(0, screen());
        turn(Tiles - 1);
        save(QStringLiteral("6-game-running"));

        clickAt(file);
        settle(300);
        save(QStringLiteral("7-file-menu"));
        clickAt(QPoint(file.x(), origin_.y() + 12));  // "Fine", the one item of the menu
        if (!process_.waitForFinished(5000))
            fail(QStringLiteral("\"Fine\" under \"File\" did not end the program during a game"));
        checkEndedWell();
    }

    // A subject whose reads never answer: the load is stopped with Escape once its stop window
    // shows, and "Fine" under "File" ends the program at once, although the reads still hang.
    void quitWhileTheFileSystemHangs()
    {
        mainWindowComesUp();
        const QPoint file = menuTitles().at(0);
        clickAt(menuTitles().at(1));  // "Opzioni"
        chooseSubject();
        const auto stop = findWindow(QStringLiteral("Caricamento figure"), 5000);
        if (!stop)
            fail(QStringLiteral("no window came to stop the load"));
        settle(300);
        save(QStringLiteral("8-stop-window"));
        // Room for "Caricamento figure" in a title bar of a common font beside its buttons.
        if (windowGeometry(*stop).width() < 300)
            fail(QStringLiteral("the stop window is %1 pixels wide").arg(windowGeometry(*stop).width()));
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *stop});
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        if (!findWindow(QStringLiteral("Ora usa ") + subject_, 5000))
            fail(QStringLiteral("stopping the load did not close the options dialog"));
        settle(300);

        clickAt(file);
        settle(300);
        clickAt(QPoint(file.x(), origin_.y() + 12));  // "Fine"
        if (!process_.waitForFinished(1000))
            fail(QStringLiteral("the program lived on after \"Fine\" while a read hung"));
        checkEndedWell();
    }

    // The close box pressed while the game waits for the file system before a window shows (the
    // list of subjects, the help text): the program ends within a second, before that window.
    void closeWhileTheFileSystemHolds(const QString& marker, int menu, const QString& what)
    {
        const QString main = mainWindowComesUp();
        const Stall stall(marker.toStdString());
        clickAt(menuTitles().at(static_cast<std::size_t>(menu)));
        settle(600);
        askToClose(main);
        if (!endsWithin(1000)) {
            QStringList shown;
            for (const QString& title : {QStringLiteral("OPZIONI DEL GIOCO"), QStringLiteral("AIUTO"), QStringLiteral("Richiesta ignorata")}) {
                if (findWindow(title, 0))
                    shown.append(title);
            }
            fail(QStringLiteral("the close box did not end the program while %1 was held (windows after it: %2)")
                     .arg(what, shown.join(QStringLiteral(", "))));
        }
        checkEndedWell();
    }

    // Started with its standard streams closed, the program leaves nothing running a second after
    // its close box, its file helper included.
    void closeWithTheStreamsClosed()
    {
        const QString main = mainWindowComesUp();
        const int helper = helperOf(process_.processId());
        if (helper < 0)
            fail(QStringLiteral("no file helper came with the program"));
        askToClose(main);
        if (!endsWithin(1000))
            fail(QStringLiteral("the close box did not end a program started with its streams closed"));
        settle(1000);
        if (runs(helper))
            fail(QStringLiteral("the file helper runs on after the program has ended"));
    }

private:
    static constexpr int Tiles = 24;

    // The board's top-left corner: the first row of the window's colour below the menu bar.
    void findBoardOrigin()
    {
        const QImage shot = screen();
        const int x = window_.left() + 4;
        for (int y = window_.top(); y < window_.bottom(); ++y) {
            if (shot.pixelColor(x, y) == QColor(128, 255, 255)) {
                origin_ = QPoint(window_.left(), y);
                return;
            }
        }
        fail(QStringLiteral("no board colour in the main window"));
    }

    QPoint onBoard(int leftTwips, int topTwips) const
    {
        return origin_ + QPoint(Twips::toPixels(leftTwips), Twips::toPixels(topTwips));
    }

    QRect slotRect(int slot) const
    {
        const int size = Twips::toPixels(BoardGeometry::SlotSize);
        return {onBoard(BoardGeometry::slotLeft(slot), BoardGeometry::slotTop(slot)), QSize(size, size)};
    }

    // Whether the program has ended, or ends within the time given.
    bool endsWithin(int ms)
    {
        return process_.waitForFinished(ms) || process_.state() == QProcess::NotRunning;
    }

    void checkEndedWell()
    {
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0)
            fail(QStringLiteral("the program ended with status %1").arg(process_.exitCode()));
    }

    // The client area, below the menu bar, has its top-left corner at 1275, 600 twips.
    void checkClientPlace() const
    {
        std::printf("window %d,%d %dx%d; client area from %d,%d\n", window_.x(), window_.y(), window_.width(),
                    window_.height(), origin_.x(), origin_.y());
        if (origin_ != QPoint(Twips::toPixels(1275), Twips::toPixels(600)))
            fail(QStringLiteral("the client area starts at %1,%2").arg(origin_.x()).arg(origin_.y()));
    }

    // The counter's digit stands as high as "Mosse", but for the counter's border line above it.
    void checkCounterLevel() const
    {
        const QImage shot = screen();
        const QRect mosse(onBoard(1200, 120), QSize(Twips::toPixels(1455), Twips::toPixels(495)));
        const QRect counter(onBoard(2760, 120), QSize(Twips::toPixels(1215), Twips::toPixels(495)));
        const int mosseTop = inkTop(shot, mosse);
        const int counterTop = inkTop(shot, counter.adjusted(1, 1, -1, -1));
        std::printf("ink tops: \"Mosse\" %d, counter %d\n", mosseTop, counterTop);
        if (mosseTop < 0 || counterTop < mosseTop || counterTop > mosseTop + 1)
            fail(QStringLiteral("\"Mosse\" has its ink top at %1, the counter at %2").arg(mosseTop).arg(counterTop));
    }

    // The menu titles, found as runs of dark text in the menu bar.
    std::vector<QPoint> menuTitles() const
    {
        const QImage shot = screen();
        const int y = (window_.top() + origin_.y()) / 2;
        std::vector<QPoint> titles;
        int runStart = -1;
        int lastDark = -100;
        for (int x = window_.left(); x < window_.left() + 300; ++x) {
            bool dark = false;
            for (int dy = -4; dy <= 4 && !dark; ++dy)
                dark = shot.pixelColor(x, y + dy).lightness() < 100;
            if (dark) {
                if (x - lastDark > 8) {
                    if (runStart >= 0)
                        titles.emplace_back((runStart + lastDark) / 2, y);
                    runStart = x;
                }
                lastDark = x;
            }
        }
        if (runStart >= 0)
            titles.emplace_back((runStart + lastDark) / 2, y);
        if (titles.size() != 3)
            fail(QStringLiteral("expected three menu titles, saw %1").arg(titles.size()));
        return titles;
    }

    // In the options dialog that is coming up: the subject and 24 tiles, confirmed with "OK".
    void chooseSubject()
    {
        const auto dialog = findWindow(QStringLiteral("OPZIONI DEL GIOCO"));
        if (!dialog)
            fail(QStringLiteral("the options dialog did not come up"));
        settle(300);
        checkBorder(*dialog, QStringLiteral("the options dialog"), true);
        checkPlacement(*dialog, QStringLiteral("the options dialog"), false);
        const QPoint at = windowGeometry(*dialog).topLeft();
        auto inDialog = [&](int left, int top) { return at + QPoint(Twips::toPixels(left), Twips::toPixels(top)); };
        clickAt(inDialog(120 + 120 + 200, 120 + 480 + 100));  // the first subject of the list
        xdotool({QStringLiteral("type"), subject_});          // the list finds it as it is typed
        clickAt(inDialog(2880 + 240 + 120, 120 + 1320 + 127));                   // "24"
        settle(200);
        save(QStringLiteral("2-options"));
        clickAt(inDialog(4440 + 855 / 2, 2760 + 375 / 2));                      // "OK"
    }

    void checkDesignColours(const QImage& shot) const
    {
        const QRect first = slotRect(0);
        if (shot.pixelColor(first.center()) != QColor(255, 255, 0))
            fail(QStringLiteral("a face-down tile is not yellow"));
        if (shot.pixelColor(first.topLeft() + QPoint(1, 1)) == QColor(255, 255, 0))
            fail(QStringLiteral("a face-down tile has no bevel"));
        if (shot.pixelColor(first.right() + 3, first.center().y()) != QColor(128, 255, 255))
            fail(QStringLiteral("the board is not light cyan between the tiles"));
        if (!shot.rect().contains(slotRect(Tiles - 1)) || slotRect(Tiles - 1).right() > window_.right())
            fail(QStringLiteral("the last tile in play lies outside the window"));
    }

    QImage face(int slot, const QImage& shot) const { return shot.copy(slotRect(slot)); }

    // What the slot shows once it is no longer the back of a tile (or, with faceDown, once it is).
    QImage waitForSlot(int slot, bool faceDown) const
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const QImage shot = face(slot, screen());
            if ((shot == back_) == faceDown)
                return shot;
            if (clock.elapsed() > 5000)
                fail(QStringLiteral("tile %1 did not turn %2").arg(slot).arg(faceDown ? "face down" : "face up"));
            settle(30);
        }
    }

    // Turns a tile and returns what it shows once it has been painted.
    QImage turn(int slot)
    {
        clickAt(slotRect(slot).center());
        return waitForSlot(slot, false);
    }

    int playToTheEnd()
    {
        std::map<int, QImage> seen;  // faces learnt, of tiles still face down
        std::vector<bool> matched(Tiles, false);
        int moves = 0;
        int pairsLeft = Tiles / 2;
        auto unknown = [&](int except) {
            for (int i = 0; i < Tiles; ++i)
                if (!matched[static_cast<std::size_t>(i)] && !seen.count(i) && i != except)
                    return i;
            fail(QStringLiteral("no face-down tile left to try"));
        };
        auto partner = [&](int slot, const QImage& picture) -> std::optional<int> {
            for (const auto& [other, known] : seen)
                if (other != slot && known == picture)
                    return other;
            return std::nullopt;
        };
        bool savedMismatch = false;
        while (pairsLeft > 0) {
            if (moves > 4 * Tiles)
                fail(QStringLiteral("the game does not end"));
            // A pair already known is taken first.
            std::optional<std::pair<int, int>> known;
            for (const auto& [slot, picture] : seen)
                if (auto other = partner(slot, picture); other && !known)
                    known = std::pair{slot, *other};
            int first;
            QImage firstFace;
            if (known) {
                first = known->first;
                firstFace = turn(first);
            } else {
                first = unknown(-1);
                firstFace = turn(first);
            }
            seen[first] = firstFace;
            int second;
            if (auto other = partner(first, firstFace))
                second = *other;
            else
                second = unknown(first);
            const QImage secondFace = turn(second);
            const QImage shot = screen();  // during the pause after a mismatch
            ++moves;
            if (secondFace == firstFace) {
                matched[static_cast<std::size_t>(first)] = matched[static_cast<std::size_t>(second)] = true;
                seen.erase(first);
                seen.erase(second);
                if (--pairsLeft == Tiles / 4)
                    screen().copy(window_).save(artefacts_ + QStringLiteral("/3-in-progress.png"));
            } else {
                seen[second] = secondFace;
                if (!savedMismatch) {
                    shot.save(artefacts_ + QStringLiteral("/3-mismatch.png"));
                    savedMismatch = true;
                }
                waitForSlot(first, true);
                waitForSlot(second, true);
            }
        }
        settle(300);
        return moves;
    }

    // The counter shows the number: the ink inside its border is that of the number's digits
    // written in the counter's font, wherever in the box they stand. The digits may start between
    // two pixels, so every start within one pixel is tried.
    void checkCounter(int moves) const
    {
        const QRect place(onBoard(2760, 120), QSize(Twips::toPixels(1215), Twips::toPixels(495)));
        const QImage onScreen = inkOf(screen().copy(place.adjusted(2, 2, -2, -2)));
        QImage digits;
        for (int sixtyFourths = 0; sixtyFourths < 64 && !onScreen.isNull(); ++sixtyFourths) {
            QImage written(place.size() * 2, QImage::Format_RGB32);
            written.fill(Qt::white);
            {
                QPainter painter(&written);
                painter.setFont(designFont(18, true));
                painter.setPen(Qt::black);
                painter.drawText(QPointF(place.width() / 2 + sixtyFourths / 64.0, place.height()), QString::number(moves));
            }
            digits = inkOf(written);
            if (digits == onScreen)
                return;
        }
        onScreen.save(artefacts_ + QStringLiteral("/counter-seen.png"));
        digits.save(artefacts_ + QStringLiteral("/counter-expected.png"));
        fail(QStringLiteral("the counter does not show %1").arg(moves));
    }

    void showHelp()
    {
        clickAt(menuTitles().at(2));  // "Aiuto"
        const auto help = findWindow(QStringLiteral("AIUTO"));
        if (!help)
            fail(QStringLiteral("the help window did not come up"));
        settle(300);
        checkBorder(*help, QStringLiteral("the help window"), false);
        checkPlacement(*help, QStringLiteral("the help window"), false);
        save(QStringLiteral("5-help"));
        const QPoint at = windowGeometry(*help).topLeft();
        clickAt(at + QPoint(Twips::toPixels(6075 + 1245 / 2), Twips::toPixels(5535 + 420 / 2)));  // "Chiudi"
        QElapsedTimer clock;
        clock.start();
        while (findWindow(QStringLiteral("AIUTO"), 0)) {
            if (clock.elapsed() > 5000)
                fail(QStringLiteral("\"Chiudi\" did not close the help window"));
            settle(50);
        }
    }

    void save(const QString& name) const { screen().save(artefacts_ + QLatin1Char('/') + name + QStringLiteral(".png")); }

    QProcess process_;
    QString artefacts_;
    QString subject_;
    QRect window_;
    QPoint origin_;
    QImage back_;
};

// The close box while the game waits for the file system, and a program started with its
// standard streams closed: with the game's own player's folder and help text only, which the
// test can hold.
void closeBoxAndStreams(const QString& program, const QString& artefacts, const QString& subject)
{
    const QString playerFolder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/duplora");
    Player(program, artefacts, subject).closeWhileTheFileSystemHolds(playerFolder, 1, QStringLiteral("the list of subjects"));
    Player(program, artefacts, subject).closeWhileTheFileSystemHolds(QStringLiteral("DuploraAiuto.txt"), 2,
                                                                     QStringLiteral("the help text"));
    Player(program, artefacts, subject, Player::Streams::Closed).closeWithTheStreamsClosed();
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4 && !(argc == 5 && QLatin1String(argv[3]) == QLatin1String("--quit-while-hanging"))) {
        std::fprintf(stderr, "usage: EndToEnd PROGRAM ARTEFACT_DIR [SUBJECT | --quit-while-hanging SUBJECT]\n");
        return 2;
    }
    QDir().mkpath(QString::fromLocal8Bit(argv[2]));
    const QString program = QString::fromLocal8Bit(argv[1]);
    const QString artefacts = QString::fromLocal8Bit(argv[2]);
    try {
        if (argc == 5) {
            Player(program, artefacts, QString::fromLocal8Bit(argv[4])).quitWhileTheFileSystemHangs();
            std::printf("end-to-end, quitting while a mount hangs: passed\n");
            return 0;
        }
        const QString subject = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("Forme");
        Player(program, artefacts, subject).run();
        Player(program, artefacts, subject).endDuringAGameFromTheFileMenu();
        if (argc == 3)
            closeBoxAndStreams(program, artefacts, subject);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "FAIL: %s\n", error.what());
        return 1;
    }
    std::printf("end-to-end: passed\n");
    return 0;
}

