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
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>
#include <xcb/xcb.h>


namespace {

// Every wait below is for a state the test can see (a window shown or gone, a paint on the screen,
// a process ended), polled this often, up to a limit that only a fault reaches: the tests run on 2
// cores beside 40 other jobs, and under the sanitizers, which run several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int Slower = 3;
#else
constexpr int Slower = 1;
#endif
constexpr int PollEvery = 30;
// For a window to show or go, a click or a paint to reach the screen: moments on a quiet machine.
constexpr int ComesWithin = 20'000 * Slower;
// For the program to end once told to. It ends within a second of its last window (measured: up to
// 3 s under the sanitizers beside 4 busy loops); a program that waited for a read that hangs would
// wait for minutes. Five seconds tell the one from the other on a busy machine, and in the plain
// build stay below the 10 s after which a load passes a late picture over, which a program that
// waited for its workers would end on.
constexpr int EndsWithin = 5'000 * Slower;

[[noreturn]] void fail(const QString& why)
{
    throw std::runtime_error(why.toStdString());
}

// Polls until the check finds nothing wrong (an empty text), or fails with what it found last once
// the time is up: for what the screen shows once the program has painted it.
void eventually(const std::function<QString()>& fault, int timeoutMs = ComesWithin)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QString found = fault();
        if (found.isEmpty())
            return;
        if (clock.elapsed() > timeoutMs)
            fail(found);
        QThread::msleep(PollEvery);
    }
}

QString xdotool(const QStringList& arguments, int timeoutMs = ComesWithin)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeoutMs))
        fail(QStringLiteral("xdotool %1 did not answer").arg(arguments.join(' ')));
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The first window whose title contains the text, or nothing within the time given.
std::optional<QString> findWindow(const QString& title, int timeoutMs = ComesWithin)
{
    QElapsedTimer clock;
    clock.start();
    do {
        const QString ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
        if (!ids.isEmpty())
            return ids.split('\n').first();
        QThread::msleep(PollEvery);
    } while (clock.elapsed() < timeoutMs);
    return std::nullopt;
}

// Waits until no window whose title contains the text is on the screen: a dialog that has closed.
void waitUntilGone(const QString& title, const QString& failure)
{
    eventually([&] { return findWindow(title, 0) ? failure : QString(); });
}

// The places of the menus that are open: the windows on the screen that no window manager manages.
std::vector<QRect> openMenus()
{
    std::vector<QRect> menus;
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x) == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr)) {
            const xcb_window_t* windows = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                xcb_get_window_attributes_reply_t* attributes =
                    xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, windows[i]), nullptr);
                const bool menu = attributes != nullptr && attributes->override_redirect != 0 &&
                                  attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                std::free(attributes);
                xcb_get_geometry_reply_t* place = menu ? xcb_get_geometry_reply(x, xcb_get_geometry(x, windows[i]), nullptr) : nullptr;
                if (place != nullptr)
                    menus.emplace_back(place->x, place->y, place->width, place->height);
                std::free(place);
            }
            std::free(tree);
        }
    }
    xcb_disconnect(x);
    return menus;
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
    if (!process.waitForFinished(ComesWithin))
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
    if (!process.waitForFinished(ComesWithin))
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
    if (!process.waitForFinished(ComesWithin))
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
        const auto chosen = findWindow(caption);
        if (!chosen)
            fail(QStringLiteral("the caption does not name the chosen subject"));
        if (windowName(*chosen) != QStringLiteral("    Twinzo by T.Vurrado  -  ") + caption)
            fail(QStringLiteral("the caption reads \"%1\"").arg(windowName(*chosen)));
        optionsDialogGone();
        save(QStringLiteral("2-subject-chosen"));

        clickAt(onBoard(1080 + 1575 / 2, 6000 + 495 / 2));  // "VIA"
        tilesFaceDown(*chosen);
        const int moves = playToTheEnd();
        save(QStringLiteral("4-won"));
        checkCounter(moves);
        std::printf("game won in %d moves\n", moves);

        showHelp();

        clickAt(onBoard(2760 + 1575 / 2, 6000 + 495 / 2));  // "Fine", now that no game runs
        if (!endsWithin(EndsWithin))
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
        const auto chosen = findWindow(QStringLiteral("Ora usa ") + subject_);
        if (!chosen)
            fail(QStringLiteral("the game did not start"));
        optionsDialogGone();
        tilesFaceDown(*chosen);
        turn(Tiles - 1);
        save(QStringLiteral("6-game-running"));

        openMenu(file);
        save(QStringLiteral("7-file-menu"));
        clickAt(fineInTheFileMenu(file));
        if (!endsWithin(EndsWithin))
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
        const auto stop = findWindow(QStringLiteral("Caricamento figure"));
        if (!stop)
            fail(QStringLiteral("no window came to stop the load"));
        save(QStringLiteral("8-stop-window"));
        // Room for "Caricamento figure" in a title bar of a common font beside its buttons.
        if (windowGeometry(*stop).width() < 300)
            fail(QStringLiteral("the stop window is %1 pixels wide").arg(windowGeometry(*stop).width()));
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *stop});
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        if (!findWindow(QStringLiteral("Ora usa ") + subject_))
            fail(QStringLiteral("stopping the load did not close the options dialog"));
        waitUntilGone(QStringLiteral("Caricamento figure"), QStringLiteral("the stop window stays after the load has stopped"));
        optionsDialogGone();

        openMenu(file);
        QElapsedTimer sinceFine;
        sinceFine.start();
        clickAt(fineInTheFileMenu(file));
        if (!endsWithin(EndsWithin))
            fail(QStringLiteral("the program lived on after \"Fine\" while a read hung"));
        std::printf("ended %lld ms after \"Fine\" while a read hung\n", static_cast<long long>(sinceFine.elapsed()));
        checkEndedWell();
    }

    // The close box pressed while the game waits for the file system before a window shows (the
    // list of subjects, the help text): the program ends, before that window.
    void closeWhileTheFileSystemHolds(const QString& marker, int menu, const QString& what)
    {
        const QString main = mainWindowComesUp();
        const QPoint title = menuTitles().at(static_cast<std::size_t>(menu));
        const Stall stall(marker.toStdString());
        clickAt(title);
        // The game waits for the held call for a few seconds before it shows the window without what
        // it asked for: the close box is pressed as soon as the call is held.
        eventually([&] { return stall.holds() ? QString() : QStringLiteral("the game never asked for ") + what; });
        askToClose(main);
        const QStringList windowsAfter = {QStringLiteral("OPZIONI DEL GIOCO"), QStringLiteral("AIUTO"), QStringLiteral("Richiesta ignorata")};
        QElapsedTimer clock;
        clock.start();
        while (!endsWithin(PollEvery)) {
            QStringList shown;
            for (const QString& window : windowsAfter) {
                if (findWindow(window, 0))
                    shown.append(window);
            }
            if (!shown.isEmpty() || clock.elapsed() > EndsWithin)
                fail(QStringLiteral("the close box did not end the program while %1 was held (windows after it: %2)")
                         .arg(what, shown.join(QStringLiteral(", "))));
        }
        checkEndedWell();
    }

    // Started with its standard streams closed, the program leaves nothing running after its close
    // box, its file helper included.
    void closeWithTheStreamsClosed()
    {
        const QString main = mainWindowComesUp();
        int helper = -1;
        eventually([&] {
            helper = helperOf(process_.processId());
            return helper < 0 ? QStringLiteral("no file helper came with the program") : QString();
        });
        askToClose(main);
        if (!endsWithin(EndsWithin))
            fail(QStringLiteral("the close box did not end a program started with its streams closed"));
        // The helper ends once the game's end of its socket has closed, with the game.
        eventually([&] { return runs(helper) ? QStringLiteral("the file helper runs on after the program has ended") : QString(); });
    }

private:
    static constexpr int Tiles = 24;

    // The board's top-left corner: the first row of the window's colour below the menu bar, once
    // the window has been painted.
    void findBoardOrigin()
    {
        eventually([this] {
            const QImage shot = screen();
            const int x = window_.left() + 4;
            for (int y = window_.top(); y < window_.bottom(); ++y) {
                if (shot.pixelColor(x, y) == QColor(128, 255, 255)) {
                    origin_ = QPoint(window_.left(), y);
                    return QString();
                }
            }
            return QStringLiteral("no board colour in the main window");
        });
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
        const QRect mosse(onBoard(1200, 120), QSize(Twips::toPixels(1455), Twips::toPixels(495)));
        const QRect counter(onBoard(2760, 120), QSize(Twips::toPixels(1215), Twips::toPixels(495)));
        int mosseTop = -1;
        int counterTop = -1;
        eventually([&] {
            const QImage shot = screen();
            mosseTop = inkTop(shot, mosse);
            counterTop = inkTop(shot, counter.adjusted(1, 1, -1, -1));
            if (mosseTop < 0 || counterTop < mosseTop || counterTop > mosseTop + 1)
                return QStringLiteral("\"Mosse\" has its ink top at %1, the counter at %2").arg(mosseTop).arg(counterTop);
            return QString();
        });
        std::printf("ink tops: \"Mosse\" %d, counter %d\n", mosseTop, counterTop);
    }

    // The menu titles, found as runs of dark text in the menu bar once it has been painted.
    std::vector<QPoint> menuTitles() const
    {
        std::vector<QPoint> titles;
        eventually([&] {
            const QImage shot = screen();
            const int y = (window_.top() + origin_.y()) / 2;
            titles.clear();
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
            return titles.size() == 3 ? QString() : QStringLiteral("expected three menu titles, saw %1").arg(titles.size());
        });
        return titles;
    }

    // Opens the menu under the title, and waits until it is on the screen, under its title.
    void openMenu(QPoint title) const
    {
        clickAt(title);
        eventually([&] {
            for (const QRect& menu : openMenus())
                if (menu.contains(fineInTheFileMenu(title)))
                    return QString();
            return QStringLiteral("the menu under the title at %1,%2 did not open").arg(title.x()).arg(title.y());
        });
    }

    // "Fine", the one item of the menu "File".
    QPoint fineInTheFileMenu(QPoint file) const { return {file.x(), origin_.y() + 12}; }

    // In the options dialog that is coming up: the subject and 24 tiles, confirmed with "OK".
    void chooseSubject()
    {
        const auto dialog = findWindow(QStringLiteral("OPZIONI DEL GIOCO"));
        if (!dialog)
            fail(QStringLiteral("the options dialog did not come up"));
        checkBorder(*dialog, QStringLiteral("the options dialog"), true);
        checkPlacement(*dialog, QStringLiteral("the options dialog"), false);
        const QPoint at = windowGeometry(*dialog).topLeft();
        auto inDialog = [&](int left, int top) { return at + QPoint(Twips::toPixels(left), Twips::toPixels(top)); };
        // The keys typed go to the window that has the focus, as a window manager gives it.
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *dialog});
        clickAt(inDialog(120 + 120 + 200, 120 + 480 + 100));  // the first subject of the list
        xdotool({QStringLiteral("type"), subject_});          // the list finds it as it is typed
        clickAt(inDialog(2880 + 240 + 120, 120 + 1320 + 127));                   // "24"
        save(QStringLiteral("2-options"));
        clickAt(inDialog(4440 + 855 / 2, 2760 + 375 / 2));                      // "OK"
    }

    void optionsDialogGone() const
    {
        waitUntilGone(QStringLiteral("OPZIONI DEL GIOCO"), QStringLiteral("the options dialog stays after \"OK\""));
    }

    // What is wrong with the board's colours, or nothing.
    QString designColoursFault(const QImage& shot) const
    {
        const QRect first = slotRect(0);
        if (shot.pixelColor(first.center()) != QColor(255, 255, 0))
            return QStringLiteral("a face-down tile is not yellow");
        if (shot.pixelColor(first.topLeft() + QPoint(1, 1)) == QColor(255, 255, 0))
            return QStringLiteral("a face-down tile has no bevel");
        if (shot.pixelColor(first.right() + 3, first.center().y()) != QColor(128, 255, 255))
            return QStringLiteral("the board is not light cyan between the tiles");
        if (!shot.rect().contains(slotRect(Tiles - 1)) || slotRect(Tiles - 1).right() > window_.right())
            return QStringLiteral("the last tile in play lies outside the window");
        return {};
    }

    // Waits until the board of a new game is on the screen, its tiles face down as designed, and
    // learns what the back of a tile looks like. The window takes its width for the game as the
    // game starts, so its place is read again.
    void tilesFaceDown(const QString& main)
    {
        eventually([&] {
            window_ = windowGeometry(main);
            const QImage shot = screen();
            back_ = face(0, shot);
            return designColoursFault(shot);
        });
    }

    QImage face(int slot, const QImage& shot) const { return shot.copy(slotRect(slot)); }

    // What the slot shows once it is no longer the back of a tile (or, with faceDown, once it is).
    QImage waitForSlot(int slot, bool faceDown) const
    {
        QImage shown;
        eventually([&] {
            shown = face(slot, screen());
            if ((shown == back_) == faceDown)
                return QString();
            return QStringLiteral("tile %1 did not turn %2").arg(slot).arg(faceDown ? "face down" : "face up");
        });
        return shown;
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
        return moves;
    }

    // The counter shows the number, once its last paint has reached the screen: the ink inside its
    // border is that of the number's digits written in the counter's font, wherever in the box they
    // stand. The digits may start between two pixels, so every start within one pixel is tried.
    void checkCounter(int moves) const
    {
        const QRect place(onBoard(2760, 120), QSize(Twips::toPixels(1215), Twips::toPixels(495)));
        QImage onScreen;
        QImage digits;
        try {
            eventually([&] {
                onScreen = inkOf(screen().copy(place.adjusted(2, 2, -2, -2)));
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
                        return QString();
                }
                return QStringLiteral("the counter does not show %1").arg(moves);
            });
        } catch (const std::runtime_error&) {
            onScreen.save(artefacts_ + QStringLiteral("/counter-seen.png"));
            digits.save(artefacts_ + QStringLiteral("/counter-expected.png"));
            throw;
        }
    }

    void showHelp()
    {
        clickAt(menuTitles().at(2));  // "Aiuto"
        const auto help = findWindow(QStringLiteral("AIUTO"));
        if (!help)
            fail(QStringLiteral("the help window did not come up"));
        checkBorder(*help, QStringLiteral("the help window"), false);
        checkPlacement(*help, QStringLiteral("the help window"), false);
        save(QStringLiteral("5-help"));
        const QPoint at = windowGeometry(*help).topLeft();
        clickAt(at + QPoint(Twips::toPixels(6075 + 1245 / 2), Twips::toPixels(5535 + 420 / 2)));  // "Chiudi"
        waitUntilGone(QStringLiteral("AIUTO"), QStringLiteral("\"Chiudi\" did not close the help window"));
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

