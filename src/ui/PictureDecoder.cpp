// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes a subject's picture files ahead of the loop that takes them, so every core decodes.
#include "PictureDecoder.h"

#include "PictureLoader.h"

#include <QThread>

#include <algorithm>

PictureDecoder::PictureDecoder(std::vector<QString> paths, int pixels)
    : paths_(std::move(paths)), pixels_(pixels), ahead_(static_cast<std::size_t>(std::max(2, QThread::idealThreadCount())))
{
}

QImage PictureDecoder::take(std::size_t i, std::size_t stillWanted)
{
    const std::size_t end = std::min(paths_.size(), i + std::max<std::size_t>(1, std::min(ahead_, stillWanted)));
    for (std::size_t j = i; j < end; ++j) {
        if (!pending_.count(j))
            pending_.emplace(j, std::async(std::launch::async, decodeFacePicture, paths_[j], pixels_));
    }
    QImage result = pending_.at(i).get();
    pending_.erase(i);
    return result;
}
