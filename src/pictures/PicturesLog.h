// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Why a picture was passed over, said when the category duplora.pictures is enabled.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QLoggingCategory>

#include <string>

Q_DECLARE_LOGGING_CATEGORY(picturesLog)

// A raw byte path as it is shown in a message.
inline QString shownPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
