// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: the help text file shown one line per list entry.
#include "frmAiuto.h"

#include "ui/Artwork.h"
#include "ui/CommandButton.h"
#include "platform/Cp1252.h"
#include "platform/FileAgent.h"
#include "ui/FixedBorder.h"
#include "ui/Fonts.h"
#include "game/HelpLines.h"
#include "ui/Twips.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMessageBox>

#include <chrono>
#include <future>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr auto ReadTime = std::chrono::seconds(2);
constexpr int LayoutBatch = 100'000;

// Each byte is one character: Latin-1, but for the letters and signs of 0x80 to 0x9F.
QString fromCodePage(std::string_view bytes)
{
    QString text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    for (QChar& c : text) {
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9F)
            c = QChar(cp1252Character(static_cast<unsigned char>(c.unicode())));
    }
    return text;
}

// The lines of the help text for the list: the text is held once, and a line is decoded only when
// the list shows it, so a text of millions of short lines costs a few bytes a line.
class HelpLinesModel : public QAbstractListModel {
public:
    HelpLinesModel(std::string text, std::vector<HelpLineSpan> lines, QObject* parent)
        : QAbstractListModel(parent), text_(std::move(text)), lines_(std::move(lines))
    {
    }

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(lines_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        const HelpLineSpan& line = lines_[static_cast<std::size_t>(index.row())];
        return fromCodePage(std::string_view(text_).substr(line.start, std::min(line.length, frmAiuto::MaxEntryCharacters)));
    }

private:
    std::string text_;
    std::vector<HelpLineSpan> lines_;
};

// The lines of a text of millions of lines take a while to find: they are found off the window's
// thread, which handles the desktop's events meanwhile.
std::vector<HelpLineSpan> cutIntoLines(const std::string& text)
{
    std::future<std::vector<HelpLineSpan>> cutting;
    try {
        cutting = std::async(std::launch::async, [&text] { return helpLineSpans(text); });
    } catch (const std::system_error&) {
        return helpLineSpans(text);
    }
    while (cutting.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return cutting.get();
}

}  // namespace

frmAiuto::frmAiuto(const std::string& appDir) : appDir_(appDir)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("    AIUTO    -    DUPLORA"));
    setWindowIcon(QPixmap::fromImage(Artwork::dialogIcon()));
    setFixedSize(Twips::toPixels(8070), Twips::toPixels(6180));
    keepBorderFixed(this);

    Listai = new QListView(this);
    Listai->setObjectName(QStringLiteral("Listai"));
    Listai->setGeometry(Twips::rect(120, 240, 7845, 5070));
    Listai->setFont(designFont(9.75));
    // Every entry is one line of the same font: the list need not measure each of them. A text of
    // millions of lines is laid out a batch at a time, between the window's events.
    Listai->setUniformItemSizes(true);
    Listai->setLayoutMode(QListView::Batched);
    Listai->setBatchSize(LayoutBatch);

    auto* Command1 = new CommandButton(QStringLiteral("Chiudi"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(Twips::rect(6075, 5535, 1245, 420));
    connect(Command1, &QPushButton::clicked, this, &QDialog::close);
    setTabOrder(Listai, Command1);
    Listai->setFocus();
}

void frmAiuto::keyPressEvent(QKeyEvent* event)
{
    // The window has no cancel button: Escape closes nothing.
    if (event->matches(QKeySequence::Cancel))
        return;
    QDialog::keyPressEvent(event);
}

bool frmAiuto::Form_Load()
{
    // The window is not shown yet: the board keeps its input until it is. A file that has not come
    // by the deadline, on a mount that does not answer, is as good as missing.
    const auto due = std::chrono::steady_clock::now() + ReadTime;
    const std::optional<std::string> text = readFileUpTo(appDir_ + "DuploraAiuto.txt", MaxHelpBytes, [due] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return std::chrono::steady_clock::now() < due;
    });
    if (!text) {
        QMessageBox::information(nullptr, QStringLiteral("Richiesta ignorata ..."),
                                 QStringLiteral("File DuploraAiuto non trovato"));
        return false;
    }
    std::vector<HelpLineSpan> lines = cutIntoLines(*text);
    Listai->setModel(new HelpLinesModel(std::move(*text), std::move(lines), Listai));
    return true;
}
