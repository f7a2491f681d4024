// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The one font family of the window designs, and fitting a fixed text into its fixed rectangle.
#include "Fonts.h"

#include <QFontMetrics>
#include <QLabel>

void shrinkToFit(QLabel* label)
{
    QFont font = label->font();
    const QRect room(0, 0, label->width(), 10000);
    const int flags = Qt::TextWordWrap | static_cast<int>(label->alignment());
    while (font.pointSizeF() > 6 &&
           QFontMetrics(font).boundingRect(room, flags, label->text()).height() > label->height())
        font.setPointSizeF(font.pointSizeF() - 0.25);
    label->setFont(font);
}
