// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: the help text file shown one line per list entry.
#include "frmAiuto.h"

#include "ui/Artwork.h"
#include "ui/CommandButton.h"
#include "platform/Cp1252.h"
#include "platform/FileRead.h"
#include "ui/FixedBorder.h"
#include "ui/Fonts.h"
#include "game/HelpLines.h"
#include "ui/Twips.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>

namespace {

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

}  // namespace

frmAiuto::frmAiuto(const std::string& appDir) : appDir_(appDir)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("    AIUTO    -    DUPLORA"));
    setWindowIcon(QPixmap::fromImage(Artwork::dialogIcon()));
    setFixedSize(Twips::toPixels(8070), Twips::toPixels(6180));
    keepBorderFixed(this);

    Listai = new QListWidget(this);
    Listai->setObjectName(QStringLiteral("Listai"));
    Listai->setGeometry(Twips::rect(120, 240, 7845, 5070));
    Listai->setFont(designFont(9.75));
    // Every entry is one line of the same font: the list need not measure each of them.
    Listai->setUniformItemSizes(true);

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
    const std::optional<std::string> text = readFileUpTo(appDir_ + "DuploraAiuto.txt", MaxHelpBytes);
    if (!text) {
        QMessageBox::information(nullptr, QStringLiteral("Richiesta ignorata ..."),
                                 QStringLiteral("File DuploraAiuto non trovato"));
        return false;
    }
    QStringList lines;
    for (const std::string& line : splitHelpLines(*text))
        lines.append(fromCodePage(std::string_view(line).substr(0, MaxEntryCharacters)));
    Listai->addItems(lines);
    return true;
}
