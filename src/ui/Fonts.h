// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The one font family of the window designs, at the sizes they ask for.
#pragma once

#include <QFont>

class QLabel;

inline QFont designFont(qreal points, bool bold = false)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Shrinks a word-wrapped label's font, from the size it has, until its text fits its rectangle:
// the designs were drawn for a narrower font than the one the system substitutes.
void shrinkToFit(QLabel* label);
