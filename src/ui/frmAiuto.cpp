// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: the help text file shown one line per list entry.
#include "frmAiuto.h"

#include "ui/CommandButton.h"
#include "platform/FileAgent.h"
#include "ui/EventsButInput.h"
#include "ui/FixedBorder.h"
#include "ui/Fonts.h"
#include "game/HelpText.h"
#include "ui/HelpList.h"
#include "ui/Twips.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QMessageBox>

#include <chrono>
#include <cstdint>
#include <future>
#include <system_error>
#include <utility>

namespace {

constexpr auto ReadTime = Limits::HelpReadTime;
constexpr std::uint64_t ReadRate = Limits::HelpReadRate;

// The lines of the help text for the list, each made into a string only when the list shows it.
class HelpLinesModel : public QAbstractListModel {
public:
    HelpLinesModel(HelpText text, QObject* parent) : QAbstractListModel(parent), text_(std::move(text)) {}

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(text_.lineCount());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        return QString::fromStdU16String(text_.line(static_cast<std::size_t>(index.row())));
    }

    // The list's search as a letter is typed: the lines are read in one pass and only as far as
    // the letters typed. Qt's own search would make every line a string through data(), seconds
    // at each key on a text of millions of lines.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override
    {
        if (role != Qt::DisplayRole || (flags & Qt::MatchTypeMask) != Qt::MatchStartsWith || start.parent().isValid() ||
            start.row() < 0 || start.row() >= rowCount({}) || (hits < 1 && hits != -1))
            return QAbstractListModel::match(start, role, value, hits, flags);
        const QString typed = value.toString();
        const Qt::CaseSensitivity sensitivity = flags.testFlag(Qt::MatchCaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
        QModelIndexList found;
        text_.visitLines(static_cast<std::size_t>(start.row()), flags.testFlag(Qt::MatchWrap),
                         static_cast<std::size_t>(typed.size()), [&](std::size_t row, std::u16string_view shown) {
                             if (!QStringView(shown).startsWith(typed, sensitivity))
                                 return false;
                             found.append(index(static_cast<int>(row)));
                             return hits != -1 && found.size() >= hits;
                         });
        return found;
    }

private:
    HelpText text_;
};

// The lines of a text of millions of lines take a while to find: they are found off the window's
// thread, which handles the desktop's events meanwhile.
HelpText cutIntoLines(std::string bytes)
{
    std::future<HelpText> cutting;
    try {
        cutting = std::async(std::launch::async, [&bytes] { return HelpText(std::move(bytes)); });
    } catch (const std::system_error&) {
        return HelpText(std::move(bytes));
    }
    while (cutting.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        handleEventsButInput();
    return cutting.get();
}

}  // namespace

frmAiuto::frmAiuto(const std::string& appDir, std::function<bool()> boardClosing, WaitClock clock)
    : appDir_(appDir), boardClosing_(std::move(boardClosing)), clock_(std::move(clock))
{
    setWindowTitle(QStringLiteral("    AIUTO    -    DUPLORA"));
    setFixedSize(Twips::toPixels(8070), Twips::toPixels(6180));
    keepBorderFixed(this);

    Listai = new HelpList(this);
    Listai->setObjectName(QStringLiteral("Listai"));
    Listai->setGeometry(Twips::rect(120, 240, 7845, 5070));
    Listai->setFont(designFont(9.75));

    auto* Command1 = new CommandButton(QStringLiteral("Chiudi"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(Twips::rect(6075, 5535, 1245, 420));
    connect(Command1, &QPushButton::clicked, this, &QDialog::close);
    setTabOrder(Listai, Command1);
    Listai->setFocus();
}

bool frmAiuto::Form_Load()
{
    // The window is not shown yet: the board keeps its input until it is. A file that has not come
    // by the deadline, on a mount that does not answer, is as good as missing.
    auto due = clock_() + ReadTime;
    const auto allow = [&due](std::uint64_t length) -> std::size_t {
        if (length > MaxHelpBytes)
            return 0;
        due += std::chrono::seconds(static_cast<std::chrono::seconds::rep>(length / ReadRate));
        return MaxHelpBytes;
    };
    std::optional<std::string> text = readFile(
        appDir_ + "DuploraAiuto.txt", allow,
        [this, &due] {
            handleEventsButInput();
            return clock_() < due && !(boardClosing_ && boardClosing_());
        },
        MaxHelpBytes);
    if (!text) {
        // Nobody is told once the board has closed meanwhile: the program is ending.
        if (!(boardClosing_ && boardClosing_()))
            QMessageBox::information(nullptr, QStringLiteral("Richiesta ignorata ..."),
                                     QStringLiteral("File DuploraAiuto non trovato"));
        return false;
    }
    Listai->setModel(new HelpLinesModel(cutIntoLines(std::move(*text)), Listai));
    return true;
}
