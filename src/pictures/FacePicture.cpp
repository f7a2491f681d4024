// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a face picture from a file straight to the size it is shown at.
#include "FacePicture.h"

#include "platform/FileAgent.h"
#include "pictures/DecodeBudget.h"
#include "pictures/ExifOrientation.h"
#include "pictures/JpegDecoder.h"
#include "pictures/JpegLayout.h"
#include "pictures/PicturesLog.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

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

// The first read of a file: enough for the segments before most camera photos' frame header, an
// EXIF block with a small preview among them, at a cost of one request.
constexpr std::size_t FirstReadBytes = std::size_t{32} << 10;
// Each later read of the first bytes: few requests, few bytes past what is needed.
constexpr std::size_t NextReadBytes = std::size_t{16} << 10;
// Each read on towards the end of a progressive photo's DC scans, whose length nothing says.
constexpr std::size_t DcReadBytes = std::size_t{64} << 10;
// A preview whose sides differ from the photo's by more than this is not the whole photo: a
// camera pads a preview of another shape with bands.
constexpr double AspectTolerance = 0.01;

// The bytes to decode, what they are, and the turn that shows them upright.
struct Gathered {
    std::string bytes;
    FaceSource::From from = FaceSource::From::Nothing;
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
};

const char* describe(FaceSource::From from)
{
    switch (from) {
    case FaceSource::From::Preview: return "its camera preview";
    case FaceSource::From::DcScans: return "its DC scans";
    case FaceSource::From::WholeFile: return "the whole file";
    case FaceSource::From::Nothing: break;
    }
    return "nothing";
}

// Reads of one file, from its first bytes on, as far as the face needs. A range that cannot be
// read as asked (the file changed its length meanwhile, or ended early) leads to the whole file
// read from its start, as any other picture is read; a read that fails ends it all.
class PictureRead {
public:
    PictureRead(FileReader& file, std::size_t allowed, int pixels, const std::string& path)
        : file_(file), allowed_(allowed), pixels_(pixels), path_(path)
    {
    }

    // The first bytes, and what they say. False when the file cannot be read.
    bool start()
    {
        if (file_.size() <= FirstReadBytes || file_.size() > allowed_)
            return readWhole();
        if (!file_.read(bytes_, 0, FirstReadBytes))
            return readWhole();
        if (!JpegDecoder::looksLikeJpeg(bytes_))
            return true;
        for (;;) {
            JpegFrame frame;
            const JpegWalk walk = jpegFrame(bytes_, frame);
            if (walk.found == JpegWalk::Found::Place) {
                frame_ = std::move(frame);
                break;
            }
            if (walk.found == JpegWalk::Found::Broken || !extendTo(walk.at, NextReadBytes))
                break;
        }
        if (readFailed_)
            return readWhole();
        exif_ = exifFacts(bytes_);
        return true;
    }

    // The camera's preview, when it covers the face and is faithful to the photo.
    bool preview(Gathered& into)
    {
        if (!frame_ || whole_ || exif_.previewLength == 0 || exif_.previewAt + exif_.previewLength > bytes_.size())
            return false;
        const std::string_view preview = std::string_view(bytes_).substr(exif_.previewAt, exif_.previewLength);
        JpegFrame shown;
        if (jpegFrame(preview, shown).found != JpegWalk::Found::Place)
            return refused("its preview has no frame header");
        const JpegFrame& photo = *frame_;
        if (shown.width < pixels_ || shown.height < pixels_)
            return refused("its preview is smaller than the tile");
        const double photoSide = static_cast<double>(photo.width) * shown.height;
        if (photo.width == 0 || photo.height == 0 ||
            std::abs(static_cast<double>(shown.width) * photo.height - photoSide) > AspectTolerance * photoSide)
            return refused("its preview is of another shape");
        if ((exif_.pixelWidth && *exif_.pixelWidth != static_cast<std::uint32_t>(photo.width)) ||
            (exif_.pixelHeight && *exif_.pixelHeight != static_cast<std::uint32_t>(photo.height)))
            return refused("its EXIF block was written for a photo of another size");
        // A photo cut short keeps its preview whole: shown as far as it goes, it says so.
        std::string end;
        if (file_.size() < 2 || !file_.read(end, file_.size() - 2, 2) || end != "\xFF\xD9")
            return refused("it does not end with the end marker");
        into.bytes = std::string(preview);
        into.from = FaceSource::From::Preview;
        into.turn = exif_.turn;
        return true;
    }

    // The photo itself: its first DC scans when an eighth of it covers the face, else the whole.
    bool photo(Gathered& into)
    {
        if (frame_ && frame_->progressive && !whole_ && coveredByAnEighth(*frame_)) {
            for (;;) {
                const JpegWalk walk = jpegDcScansEnd(bytes_, *frame_);
                if (walk.found == JpegWalk::Found::Place) {
                    into.bytes = std::move(bytes_);
                    into.bytes.resize(walk.at);
                    into.bytes += "\xFF\xD9";
                    into.from = FaceSource::From::DcScans;
                    // Read again: the EXIF block may stand after the frame header, past the first bytes.
                    into.turn = exifOrientation(into.bytes);
                    return true;
                }
                if (walk.found == JpegWalk::Found::Broken || !extendTo(walk.at, DcReadBytes))
                    break;
            }
        }
        if (!readWhole())
            return false;
        into.bytes = std::move(bytes_);
        into.from = FaceSource::From::WholeFile;
        into.turn = JpegDecoder::looksLikeJpeg(into.bytes) ? exifOrientation(into.bytes) : QImageIOHandler::TransformationNone;
        return true;
    }

private:
    bool coveredByAnEighth(const JpegFrame& frame) const
    {
        return (frame.width + 7) / 8 >= pixels_ && (frame.height + 7) / 8 >= pixels_;
    }

    bool refused(const char* why) const
    {
        qCDebug(picturesLog) << shownPath(path_) << "is not shown from its camera preview:" << why;
        return false;
    }

    // Reads the first bytes on to `end` at least, `step` more at least and a quarter of what is
    // read so far: each walk starts again from the top, and reads that grow with it keep the walks
    // few, their cost a few times the bytes, not their square. False when the file is shorter, the
    // read is not allowed, or it failed.
    bool extendTo(std::size_t end, std::size_t step)
    {
        if (end > file_.size())
            return false;
        const std::size_t more = std::max(step, bytes_.size() / 4);
        const std::size_t target = static_cast<std::size_t>(std::min<std::uint64_t>(file_.size(), std::max(end, bytes_.size() + more)));
        if (target > allowed_)
            return false;
        const std::size_t before = bytes_.size();
        if (file_.read(bytes_, before, target - before))
            return true;
        bytes_.resize(before);
        readFailed_ = true;
        return false;
    }

    // The whole file: what is read so far and the rest, or all of it again from its start when a
    // range could not be read as asked or the file's length has changed since it opened.
    bool readWhole()
    {
        if (whole_)
            return true;
        if (readFailed_ || file_.lengthNow() != file_.size())
            bytes_.clear();
        const std::size_t from = bytes_.size();
        if (!file_.readToEnd(bytes_, from, allowed_))
            return false;
        if (from > 0 && file_.lengthNow() != file_.size()) {
            bytes_.clear();
            if (!file_.readToEnd(bytes_, 0, allowed_))
                return false;
        }
        whole_ = true;
        return true;
    }

    FileReader& file_;
    std::size_t allowed_;
    int pixels_;
    const std::string& path_;
    std::string bytes_;  // the file from its start, as far as it has been read
    bool whole_ = false;
    bool readFailed_ = false;
    std::optional<JpegFrame> frame_;
    ExifFacts exif_;
};

// The decode of one file's bytes; the header tells how much memory the decode needs.
class FileDecode {
public:
    FileDecode(const Gathered& picture, int pixels, const QColor& background, const std::stop_token& stop)
        : turn_(picture.turn), pixels_(pixels), background_(background)
    {
        const std::string& bytes = picture.bytes;
        if (JpegDecoder::looksLikeJpeg(bytes)) {
            jpeg_ = std::make_unique<JpegDecoder>(bytes, stop,
                                                  picture.from == FaceSource::From::DcScans ? JpegDecoder::Scans::FirstDcScans
                                                                                            : JpegDecoder::Scans::WhatTheScaleShows);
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
        return shownAsFace(picture, pixels_, background_, turn_);
    }

private:
    QImageIOHandler::Transformations turn_;
    int pixels_;
    QColor background_;
    bool valid_ = false;
    std::unique_ptr<JpegDecoder> jpeg_;
    std::unique_ptr<QtPicture> qt_;
};

}  // namespace

QImage decodeFacePicture(const std::string& path, int pixels, const QColor& background, DecodeBudget& budget,
                         std::stop_token stop, FaceSource* source)
{
    BudgetHold hold(budget, stop);
    const auto keepWaiting = [&stop] { return !stop.stop_requested(); };
    // Waiting for memory while holding some could leave every decode waiting on the others: when
    // the decode's need does not fit beside the file's bytes at once, everything is given back and
    // the whole is waited for before the file is read again. The file's whole length is held while
    // it is read, whatever part of it is read. A camera's preview and then its photo may each
    // need a wait of their own, so there are three attempts: a preview that did not decode is not
    // tried again, and every later attempt waits for more than the one before.
    std::size_t decodeNeed = 0;
    bool previewBroken = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        FileReader file(path, keepWaiting, MaxPictureFileBytes);
        const std::uint64_t size = file.size();
        if (decodeNeed > 0 && file.isOpen() && size <= MaxPictureFileBytes)
            qCDebug(picturesLog) << shownPath(path) << "waits for" << size + decodeNeed << "bytes of the memory for decodes";
        const bool held = file.isOpen() && size <= MaxPictureFileBytes && hold.wait(static_cast<std::size_t>(size) + decodeNeed);
        PictureRead read(file, held ? hold.held() - decodeNeed : 0, pixels, path);
        Gathered picture;
        if (!held || !read.start() || !((!previewBroken && read.preview(picture)) || read.photo(picture))) {
            if (!stop.stop_requested())
                qCDebug(picturesLog) << shownPath(path)
                                     << "passed over: no readable regular file of at most 256 MB, or no memory for it";
            return {};
        }
        for (;;) {
            // Only a preview may still need more of the file.
            if (picture.from != FaceSource::From::Preview)
                file.close();
            FileDecode decode(picture, pixels, background, stop);
            QImage face;
            if (decode.valid()) {
                const std::size_t need = decode.memoryNeeded();
                const std::size_t spare = hold.held() - std::min(hold.held(), picture.bytes.size());
                if (need > spare && !hold.grow(need - spare)) {
                    hold.releaseAll();
                    decodeNeed = need;
                    break;
                }
                face = decode.face(need);
            }
            if (face.isNull() && picture.from == FaceSource::From::Preview && !stop.stop_requested()) {
                qCDebug(picturesLog) << shownPath(path) << "is not shown from its camera preview: the preview does not decode";
                previewBroken = true;
                if (read.photo(picture))
                    continue;
            }
            if (face.isNull()) {
                if (!stop.stop_requested())
                    qCDebug(picturesLog) << shownPath(path)
                                         << (decode.valid() ? "passed over: its decode failed"
                                                            : "passed over: no GIF, JPEG or BMP picture the game can read");
                return {};
            }
            qCDebug(picturesLog).noquote() << shownPath(path) << "shown from" << describe(picture.from) << "with"
                                           << file.bytesRead() << "of its" << size << "bytes read";
            if (source != nullptr)
                *source = {picture.from, file.bytesRead(), file.ranges()};
            return face;
        }
    }
    if (!stop.stop_requested())
        qCDebug(picturesLog) << shownPath(path) << "passed over: its decode would need" << decodeNeed
                             << "bytes, more than the memory for decodes";
    return {};
}
