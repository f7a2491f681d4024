// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes a subject's picture files ahead of the loop that takes them, so every core decodes.
#pragma once

#include <QImage>
#include <QString>

#include <cstddef>
#include <future>
#include <map>
#include <vector>

class PictureDecoder {
public:
    PictureDecoder(std::vector<QString> paths, int pixels);

    // The picture of paths[i], a null image when it does not decode; the pictures after it, up to
    // stillWanted in all, are set decoding meanwhile.
    QImage take(std::size_t i, std::size_t stillWanted);
    const QString& path(std::size_t i) const { return paths_[i]; }

private:
    std::vector<QString> paths_;
    int pixels_;
    std::size_t ahead_;
    std::map<std::size_t, std::future<QImage>> pending_;
};
