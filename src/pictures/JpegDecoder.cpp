// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a JPEG held in memory with libjpeg-turbo, scaled down while it decodes, within a memory
// limit and a limit on the number of scans.
#include "JpegDecoder.h"

#include "pictures/JpegDcScans.h"

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <optional>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace {

constexpr std::size_t BlockBytes = sizeof(JBLOCK);
// Row buffers, tables and the like, beyond the coefficients and the picture.
constexpr std::size_t WorkingBytes = 4u << 20;

std::size_t roundUp(std::size_t value, std::size_t step)
{
    return step == 0 ? value : (value + step - 1) / step * step;
}

}  // namespace

class JpegDecoder::Library {
public:
    Library(std::string_view bytes, std::stop_token stop, Scans scans);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool readHeader(int pixels);
    std::size_t memoryNeeded() const;
    bool leavesOutAcData() const { return plan_.has_value(); }
    QImage decode();

private:
    struct ErrorManager {
        jpeg_error_mgr base;
        std::jmp_buf jump;
    };
    // Serves the ranges of a plan from the file's bytes, without copying them.
    struct RangeSource {
        jpeg_source_mgr base;
        const unsigned char* bytes;
        const std::vector<JpegByteRange>* ranges;
        std::size_t next;
    };
    struct Progress {
        jpeg_progress_mgr base;
        std::stop_token stop;
    };
    static void onError(j_common_ptr info);
    static void onMessage(j_common_ptr info, int level);
    static void onProgress(j_common_ptr info);
    static void noSourceAction(j_decompress_ptr info);
    static boolean nextRange(j_decompress_ptr info);
    static void skipBytes(j_decompress_ptr info, long count);
    void leaveOutUnseenAcData();
    std::size_t libraryMemory() const;
    bool readRows(QImage& image);

    std::string_view bytes_;
    jpeg_decompress_struct info_{};
    ErrorManager error_{};
    Progress progress_{};
    Scans scans_;
    std::optional<JpegDcPlan> plan_;
    RangeSource source_{};
    bool headerRead_ = false;
};

JpegDecoder::Library::Library(std::string_view bytes, std::stop_token stop, Scans scans) : scans_(scans)
{
    info_.err = jpeg_std_error(&error_.base);
    error_.base.error_exit = &Library::onError;
    error_.base.emit_message = &Library::onMessage;
    jpeg_create_decompress(&info_);
    progress_.base.progress_monitor = &Library::onProgress;
    progress_.stop = std::move(stop);
    info_.progress = &progress_.base;
    bytes_ = bytes;
}

JpegDecoder::Library::~Library()
{
    jpeg_destroy_decompress(&info_);
}

bool JpegDecoder::looksLikeJpeg(std::string_view bytes)
{
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

void JpegDecoder::Library::onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void JpegDecoder::Library::onMessage(j_common_ptr, int)
{
    // Warnings are passed over. A file whose data ends early or meets a marker inside its data
    // warns and decodes on, the part it lacks grey, as every viewer shows it; the pixel cap, the
    // memory limit, the scan limit and a stop bound what such a file can cost.
}

void JpegDecoder::Library::onProgress(j_common_ptr info)
{
    const auto* progress = reinterpret_cast<Progress*>(info->progress);
    if (progress->stop.stop_requested())
        std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MaxScans)
        std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

bool JpegDecoder::Library::readHeader(int pixels)
{
    if (setjmp(error_.jump))
        return false;
    jpeg_mem_src(&info_, reinterpret_cast<const unsigned char*>(bytes_.data()), static_cast<unsigned long>(bytes_.size()));
    if (jpeg_read_header(&info_, TRUE) != JPEG_HEADER_OK)
        return false;
    if (static_cast<unsigned long long>(info_.image_width) * info_.image_height > MaxPixels)
        return false;
    const auto covers = [&](unsigned int size, int eighths) {
        return (static_cast<unsigned long long>(size) * static_cast<unsigned int>(eighths) + 7) / 8 >=
               static_cast<unsigned long long>(pixels);
    };
    int eighths = 1;
    while (eighths < 8 && !(covers(info_.image_width, eighths) && covers(info_.image_height, eighths)))
        ++eighths;
    info_.scale_num = static_cast<unsigned int>(eighths);
    info_.scale_denom = 8;
    switch (info_.jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK:
        info_.out_color_space = JCS_CMYK;
        break;
    default:
        info_.out_color_space = JCS_EXT_RGBX;
        break;
    }
    jpeg_calc_output_dimensions(&info_);
    if (scans_ == Scans::WhatTheScaleShows)
        leaveOutUnseenAcData();
    if (scans_ == Scans::FirstDcScans)
        info_.do_block_smoothing = FALSE;
    headerRead_ = true;
    return true;
}

void JpegDecoder::Library::leaveOutUnseenAcData()
{
    // Arithmetic decoding of data that is not there would still make up values block by block.
    if (!info_.progressive_mode || info_.arith_code)
        return;
    std::vector<int> dcOnly;
    std::vector<int> all;
    for (int c = 0; c < info_.num_components; ++c) {
        all.push_back(info_.comp_info[c].component_id);
        if (info_.comp_info[c].DCT_scaled_size == 1)
            dcOnly.push_back(info_.comp_info[c].component_id);
    }
    if (dcOnly.empty())
        return;
    std::optional<JpegDcPlan> plan = jpegDcPlan(bytes_, MaxScans, dcOnly, all);
    const auto* start = reinterpret_cast<const unsigned char*>(bytes_.data());
    // The walk and libjpeg must agree on where the first scan's data begins.
    if (!plan || info_.src->next_input_byte != start + plan->firstScanData)
        return;
    plan_ = std::move(plan);
    source_.base.init_source = &Library::noSourceAction;
    source_.base.fill_input_buffer = &Library::nextRange;
    source_.base.skip_input_data = &Library::skipBytes;
    source_.base.resync_to_restart = &jpeg_resync_to_restart;
    source_.base.term_source = &Library::noSourceAction;
    source_.base.next_input_byte = nullptr;
    source_.base.bytes_in_buffer = 0;
    source_.bytes = start;
    source_.ranges = &plan_->ranges;
    source_.next = 0;
    info_.src = &source_.base;
}

void JpegDecoder::Library::noSourceAction(j_decompress_ptr)
{
}

boolean JpegDecoder::Library::nextRange(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<RangeSource*>(info->src);
    if (source->next < source->ranges->size()) {
        const JpegByteRange range = (*source->ranges)[source->next++];
        source->base.next_input_byte = source->bytes + range.begin;
        source->base.bytes_in_buffer = range.end - range.begin;
        return TRUE;
    }
    // Past the end marker, as jpeg_mem_src does: the file ends here.
    static const JOCTET endOfImage[] = {0xFF, JPEG_EOI};
    WARNMS(info, JWRN_JPEG_EOF);
    source->base.next_input_byte = endOfImage;
    source->base.bytes_in_buffer = 2;
    return TRUE;
}

void JpegDecoder::Library::skipBytes(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        source->bytes_in_buffer = 0;
        source->fill_input_buffer(info);
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

std::size_t JpegDecoder::Library::libraryMemory() const
{
    // A file of several scans keeps the coefficients of the whole picture until its last scan.
    const bool severalScans = info_.progressive_mode || info_.comps_in_scan < info_.num_components;
    std::size_t bytes = WorkingBytes;
    for (int c = 0; c < info_.num_components; ++c) {
        const jpeg_component_info& component = info_.comp_info[c];
        const std::size_t columns = roundUp(component.width_in_blocks, static_cast<std::size_t>(component.h_samp_factor));
        const std::size_t rows = roundUp(component.height_in_blocks, static_cast<std::size_t>(component.v_samp_factor));
        // One row of blocks at full width, several times over, for the buffers of a single scan.
        bytes += columns * BlockBytes * static_cast<std::size_t>(info_.max_v_samp_factor) * 4;
        if (severalScans)
            bytes += columns * rows * BlockBytes;
    }
    return bytes;
}

std::size_t JpegDecoder::Library::memoryNeeded() const
{
    if (!headerRead_)
        return 0;
    const std::size_t picture = static_cast<std::size_t>(info_.output_width) * info_.output_height * 4;
    return libraryMemory() + picture + static_cast<std::size_t>(info_.output_width) * 4;
}

QImage JpegDecoder::Library::decode()
{
    if (!headerRead_)
        return {};
    QImage image(static_cast<int>(info_.output_width), static_cast<int>(info_.output_height), QImage::Format_RGBX8888);
    if (image.isNull() || !readRows(image))
        return {};
    return image;
}

bool JpegDecoder::Library::readRows(QImage& image)
{
    const bool cmyk = info_.out_color_space == JCS_CMYK;
    const std::unique_ptr<JSAMPLE[]> cmykRow(cmyk ? new JSAMPLE[static_cast<std::size_t>(info_.output_width) * 4] : nullptr);
    if (setjmp(error_.jump))
        return false;
    // With no backing store, libjpeg stops with an error rather than go beyond this.
    info_.mem->max_memory_to_use = static_cast<long>(libraryMemory());
    jpeg_start_decompress(&info_);
    while (info_.output_scanline < info_.output_height) {
        const int y = static_cast<int>(info_.output_scanline);
        JSAMPROW row = cmyk ? cmykRow.get() : image.scanLine(y);
        if (jpeg_read_scanlines(&info_, &row, 1) != 1)
            return false;
        if (cmyk) {
            // Adobe writes CMYK inverted: each byte is already 255 minus the ink.
            uchar* out = image.scanLine(y);
            for (JDIMENSION x = 0; x < info_.output_width; ++x) {
                const JSAMPLE* in = cmykRow.get() + 4 * x;
                const int k = in[3];
                out[4 * x] = static_cast<uchar>(k * in[0] / 255);
                out[4 * x + 1] = static_cast<uchar>(k * in[1] / 255);
                out[4 * x + 2] = static_cast<uchar>(k * in[2] / 255);
                out[4 * x + 3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&info_);
    return true;
}

JpegDecoder::JpegDecoder(std::string_view bytes, std::stop_token stop, Scans scans)
    : library_(std::make_unique<Library>(bytes, std::move(stop), scans))
{
}

JpegDecoder::~JpegDecoder() = default;

bool JpegDecoder::readHeader(int pixels)
{
    return library_->readHeader(pixels);
}

std::size_t JpegDecoder::memoryNeeded() const
{
    return library_->memoryNeeded();
}

bool JpegDecoder::leavesOutAcData() const
{
    return library_->leavesOutAcData();
}

QImage JpegDecoder::decode()
{
    return library_->decode();
}
