// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a face picture from a file straight to the size it is shown at.
#include "FacePicture.h"

#include "platform/FileAgent.h"
#include "pictures/DecodeBudget.h"
#include "pictures/ExifOrientation.h"
#include "pictures/JpegDecoder.h"
#include "pictures/PicturesLog.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTransform>

#include <memory>
#include <optional>
#include <string_view>

namespace {

bool startsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

// A GIF or a BMP, read by Qt's own plugins from the bytes in memory.
class QtPicture {
public:
    QtPicture(const std::string& bytes, const char* format)
        : data_(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))), buffer_(&data_),
          reader_(&buffer_, format)
    {
    }

    bool readHeader()
    {
        size_ = reader_.size();
        return size_.isValid() && !size_.isEmpty();
    }

    // The whole picture, and once more for a GIF's disposal of frames.
    std::size_t memoryNeeded() const
    {
        const std::size_t picture = static_cast<std::size_t>(size_.width()) * static_cast<std::size_t>(size_.height()) * 4;
        return 2 * picture + (std::size_t{1} << 20);
    }

    QImage decode(std::size_t allowedBytes)
    {
        reader_.setAllocationLimit(static_cast<int>(std::min<std::size_t>(allowedBytes >> 20, 1u << 30)) + 1);
        return reader_.read();
    }

private:
    QByteArray data_;
    QBuffer buffer_;
    QImageReader reader_;
    QSize size_;
};

QImage shownAsFace(const QImage& picture, int pixels, const QColor& background,
                   QImageIOHandler::Transformations orientation)
{
    QImage shown(pixels, pixels, QImage::Format_RGB32);
    shown.fill(background);
    {
        QPainter painter(&shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(shown.rect(), picture);
    }
    // Stretched to a square first, the picture turns the same way as before.
    shown = shown.mirrored(orientation.testFlag(QImageIOHandler::TransformationMirror),
                           orientation.testFlag(QImageIOHandler::TransformationFlip));
    if (orientation.testFlag(QImageIOHandler::TransformationRotate90))
        shown = shown.transformed(QTransform().rotate(90));
    return shown;
}

// The decode of one file's bytes; the header tells how much memory the decode needs.
class FileDecode {
public:
    FileDecode(const std::string& bytes, int pixels, const QColor& background, const std::stop_token& stop)
        : bytes_(bytes), pixels_(pixels), background_(background)
    {
        if (JpegDecoder::looksLikeJpeg(bytes)) {
            jpeg_ = std::make_unique<JpegDecoder>(bytes, stop);
            valid_ = jpeg_->readHeader(pixels);
        } else if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) {
            qt_ = std::make_unique<QtPicture>(bytes, "gif");
        } else if (startsWith(bytes, "BM")) {
            qt_ = std::make_unique<QtPicture>(bytes, "bmp");
        }
        if (qt_)
            valid_ = qt_->readHeader();
    }

    bool valid() const { return valid_; }
    std::size_t memoryNeeded() const { return jpeg_ ? jpeg_->memoryNeeded() : qt_->memoryNeeded(); }

    QImage face(std::size_t allowedBytes)
    {
        const QImage picture = jpeg_ ? jpeg_->decode() : qt_->decode(allowedBytes);
        if (picture.isNull())
            return {};
        return shownAsFace(picture, pixels_, background_, jpeg_ ? exifOrientation(bytes_) : QImageIOHandler::TransformationNone);
    }

private:
    const std::string& bytes_;
    int pixels_;
    QColor background_;
    bool valid_ = false;
    std::unique_ptr<JpegDecoder> jpeg_;
    std::unique_ptr<QtPicture> qt_;
};

}  // namespace

QImage decodeFacePicture(const std::string& path, int pixels, const QColor& background, DecodeBudget& budget,
                         std::stop_token stop)
{
    BudgetHold hold(budget, stop);
    const auto keepWaiting = [&stop] { return !stop.stop_requested(); };
    // Waiting for memory while holding some could leave every decode waiting on the others: when
    // the decode's need does not fit beside the file's bytes at once, everything is given back and
    // the whole is waited for before the file is read again.
    std::size_t decodeNeed = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto allow = [&](std::uint64_t size) -> std::size_t {
            if (size > MaxPictureFileBytes || !hold.wait(static_cast<std::size_t>(size) + decodeNeed))
                return 0;
            return hold.held() - decodeNeed;
        };
        const std::optional<std::string> bytes = readFile(path, allow, keepWaiting, MaxPictureFileBytes);
        if (!bytes) {
            if (!stop.stop_requested())
                qCDebug(picturesLog) << shownPath(path)
                                     << "passed over: no readable regular file of at most 256 MB, or no memory for it";
            return {};
        }
        FileDecode decode(*bytes, pixels, background, stop);
        if (!decode.valid()) {
            qCDebug(picturesLog) << shownPath(path) << "passed over: no GIF, JPEG or BMP picture the game can read";
            return {};
        }
        const std::size_t need = decode.memoryNeeded();
        const std::size_t spare = hold.held() - bytes->size();
        if (need <= spare || hold.grow(need - spare)) {
            QImage face = decode.face(need);
            if (face.isNull() && !stop.stop_requested())
                qCDebug(picturesLog) << shownPath(path) << "passed over: its decode failed";
            return face;
        }
        hold.releaseAll();
        decodeNeed = need;
    }
    if (!stop.stop_requested())
        qCDebug(picturesLog) << shownPath(path) << "passed over: its decode would need" << decodeNeed
                             << "bytes, more than the memory for decodes";
    return {};
}
