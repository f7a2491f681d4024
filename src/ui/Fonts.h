// The one font family of the window designs, at the sizes they ask for.
#pragma once

#include <QFont>

inline QFont designFont(qreal points, bool bold = false)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}
