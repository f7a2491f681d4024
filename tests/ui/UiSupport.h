// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the window tests: program folders on disk, real picture files, modal dialogs.
#pragma once

#include "GifWriter.h"
#include "RemoveTree.h"
#include "ui/frmMemory.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

// A temporary folder of subject folders and picture files.
class SubjectsFolder {
public:
    explicit SubjectsFolder(const QString& below = {}) : root_(below.isEmpty() ? dir_.path() : dir_.path() + below)
    {
        dir_.setAutoRemove(true);
    }
    // Removed by bytes: a name that is no UTF-8 would defeat QTemporaryDir's own removal, and so
    // would a read-only folder.
    ~SubjectsFolder() { removeTree(QFile::encodeName(dir_.path()).toStdString()); }
    SubjectsFolder(const SubjectsFolder&) = delete;
    SubjectsFolder& operator=(const SubjectsFolder&) = delete;

    QString path(const QString& name = {}) const { return root_ + QLatin1Char('/') + name; }

    void mkdir(const QString& name) const { QDir().mkpath(path(name)); }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    // A picture of one colour, in the format its name ends with.
    void picture(const QString& name, const QColor& colour, QSize size = {40, 40}) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        savePicture(image, name);
    }
    void savePicture(const QImage& image, const QString& name) const
    {
        if (name.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
            writeGif(image, path(name));
        else
            image.save(path(name), name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive) ? "BMP" : "JPG", 95);
    }

    // A subject folder of n pictures named "NN.ext", each of the colour colourOf(i).
    void subject(const QString& name, int n, const QString& ending = QStringLiteral(".bmp")) const
    {
        mkdir(name);
        for (int i = 0; i < n; ++i)
            picture(name + QStringLiteral("/%1%2").arg(i, 2, 10, QLatin1Char('0')).arg(ending), colourOf(i));
    }
    // The same with BMPs, but the name of picture `held` holds "-ferma", for a stall to hold its read.
    void subjectHolding(const QString& name, int n, int held) const
    {
        mkdir(name);
        for (int i = 0; i < n; ++i)
            picture(name + QStringLiteral("/%1%2.bmp").arg(i, 2, 10, QLatin1Char('0')).arg(i == held ? "-ferma" : ""), colourOf(i));
    }
    static QColor colourOf(int i) { return QColor::fromHsv((i * 23) % 360, 255, 128 + (i % 2) * 127); }

protected:
    QTemporaryDir dir_;

private:
    QString root_;
};

// A temporary program directory, laid out as the real one: the program's files and subject folders.
class ProgramFolder : public SubjectsFolder {
public:
    std::string appDir() const { return QFile::encodeName(dir_.path()).toStdString(); }
};

// A temporary data folder of the player's (XDG_DATA_HOME) for as long as it lives; path() names the
// entries of the player's "duplora" folder in it, which the game makes when it starts.
class PlayerFolder : public SubjectsFolder {
public:
    PlayerFolder() : SubjectsFolder(QStringLiteral("/duplora")), saved_(qgetenv("XDG_DATA_HOME")),
                     wasSet_(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path()));
    }
    ~PlayerFolder()
    {
        if (wasSet_)
            qputenv("XDG_DATA_HOME", saved_);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    PlayerFolder(const PlayerFolder&) = delete;
    PlayerFolder& operator=(const PlayerFolder&) = delete;

    QString dataHome() const { return dir_.path(); }

private:
    QByteArray saved_;
    bool wasSet_;
};

// The main window as the program opens it, on the given program folder; null if it never shows.
inline std::unique_ptr<frmMemory> openMainWindow(const ProgramFolder& folder, RandomSource& random, PauseClock& clock)
{
    auto window = std::make_unique<frmMemory>(folder.appDir(), random, clock);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

// Runs the action on the next modal window that comes up (a dialog's exec() or a message box).
// The watch ends with its owner if no modal window comes.
inline void whenModal(std::function<void(QWidget*)> action, QObject* owner = nullptr)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

// Chooses "Opzioni" on the board and runs the action inside the dialog that comes up; a dialog the
// action left open is closed, so that a failed check inside does not leave it waiting for ever.
// False when no dialog came.
inline bool runOptions(frmMemory& window, const std::function<void(QWidget*)>& inside)
{
    bool ran = false;
    whenModal([&](QWidget* dialog) {
        ran = true;
        inside(dialog);
        if (dialog->isVisible())
            dialog->close();
    });
    window.mOpzioni_Click();
    return ran;
}

// Clicks the subject in the options dialog's list, as a player does; nothing when it is not listed.
inline void clickSubject(QWidget* dialog, const QString& subject)
{
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("List1"));
    const QList<QListWidgetItem*> items = list->findItems(subject, Qt::MatchExactly);
    if (!items.isEmpty())
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
}

inline QPushButton* okButton(QWidget* dialog)
{
    return dialog->findChild<QPushButton*>(QStringLiteral("cmdEsci"));
}

// The colour in the middle of a pixmap.
inline QColor centreColour(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The stop window over the dialog, while it is on the screen.
inline QProgressDialog* stopWindow(QWidget* over)
{
    QProgressDialog* window = over->findChild<QProgressDialog*>();
    return window != nullptr && window->isVisible() ? window : nullptr;
}

// Runs the action once the stop window is on the screen over the dialog.
inline void whenStopWindowShows(QWidget* dialog, std::function<void(QProgressDialog*)> action)
{
    auto* timer = new QTimer(dialog);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, dialog, action] {
        if (QProgressDialog* window = stopWindow(dialog)) {
            timer->stop();
            action(window);
        }
    });
    timer->start();
}
