#include "imagepack/JpegCodec.h"

#include "imagepack/FlattenImage.h"
#include "imagepack/ImageLimits.h"
#include "imagepack/JpegErrorManager.h"
#include "imagepack/JpegMarkers.h"
#include "imagepack/LibraryFormats.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// The reader's error manager also counts warnings and remembers the ones that say the picture's
// data ran out before the picture did: the file ended early, or its coded data stop at a marker
// while the header claims more pixels. libjpeg fills the rest with grey; such a picture is
// damaged, not whole.
struct TJpegReadErrors : TJpegErrorManager {
    bool truncated = false;
    bool overWorkLimit = false;
};

void JpegEmitMessage(j_common_ptr cinfo, int level) {
    auto* err = static_cast<TJpegReadErrors*>(reinterpret_cast<TJpegErrorManager*>(cinfo->err));
    if (level < 0) {
        ++err->pub.num_warnings;
        if (err->pub.msg_code == JWRN_JPEG_EOF || err->pub.msg_code == JWRN_HIT_MARKER) {
            err->truncated = true;
        }
    }
}

// Errors that say memory was refused: the picture is too large, not damaged.
bool IsMemoryRefusal(int code) {
    return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ||
           code == JERR_TFILE_CREATE || code == JERR_TFILE_READ || code == JERR_TFILE_WRITE ||
           code == JERR_TFILE_SEEK;
}

// A hostile progressive file can hold thousands of tiny scans, each costing a pass over the whole
// coefficient buffer: the scans are counted, and so are the blocks they cover together.
struct TJpegProgress {
    jpeg_progress_mgr pub;
    int scan = 0;
    uint64_t blocks = 0;
    TReadProgress* report = nullptr;
};

void JpegProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) {
        return;
    }
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* progress = reinterpret_cast<TJpegProgress*>(cinfo->progress);
    // libjpeg counts rows of every pass (the scans of a progressive file, then the output).
    const jpeg_progress_mgr& p = progress->pub;
    if (progress->report && p.total_passes > 0 && p.pass_limit > 0) {
        constexpr uint64_t kUnit = 1 << 16;
        const uint64_t inPass = uint64_t(std::clamp<long>(p.pass_counter, 0, p.pass_limit)) *
                                kUnit / uint64_t(p.pass_limit);
        progress->report->Rows(uint64_t(std::max(p.completed_passes, 0)) * kUnit + inPass,
                               uint64_t(p.total_passes) * kUnit);
    }
    if (d->input_scan_number == progress->scan) {
        return;
    }
    progress->scan = d->input_scan_number;
    for (int i = 0; i < d->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        if (const jpeg_component_info* c = d->cur_comp_info[i]) {
            progress->blocks += uint64_t(c->width_in_blocks) * c->height_in_blocks;
        }
    }
    auto* err = static_cast<TJpegReadErrors*>(reinterpret_cast<TJpegErrorManager*>(cinfo->err));
    if (d->input_scan_number > kMaxJpegScans || progress->blocks > kMaxJpegScanBlocks) {
        err->overWorkLimit = d->input_scan_number <= kMaxJpegScans;
        cinfo->err->msg_code = JERR_NOTIMPL;
        cinfo->err->error_exit(cinfo);
    }
}

// The whole-image coefficient buffer that a progressive or multi-scan file needs, in bytes.
uint64_t CoefficientBufferBytes(const jpeg_decompress_struct& cinfo) {
    uint64_t bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        const uint64_t h = std::max(c.h_samp_factor, 1), v = std::max(c.v_samp_factor, 1);
        const uint64_t w = (uint64_t(c.width_in_blocks) + h - 1) / h * h;
        const uint64_t rows = (uint64_t(c.height_in_blocks) + v - 1) / v * v;
        bytes += w * rows * sizeof(JBLOCK);
    }
    return bytes;
}

// Adobe writes CMYK JPEGs inverted; libjpeg hands the stored values through.
void CmykToRgb(const uint8_t* in, uint8_t* out, int width, bool inverted) {
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = uint8_t((c * k + 127) / 255);
        out[1] = uint8_t((m * k + 127) / 255);
        out[2] = uint8_t((y * k + 127) / 255);
    }
}

} // namespace

bool ProbeJpeg(const TByteSource& source, TImageInfo& info) {
    TJpegFrameHeader frame;
    if (!ReadJpegFrameHeader(source, frame)) {
        return false;
    }
    info.Type = ioJPEG;
    info.BitsPerSample = frame.Precision;
    info.Height = frame.Height;
    info.Width = frame.Width;
    info.SamplesPerPixel = frame.Components;
    info.FrameCount = 1;
    info.Compression = frame.Marker == 0xC2 || frame.Marker == 0xC6 || frame.Marker == 0xCA
                           ? QStringLiteral("progressive")
                           : QStringLiteral("baseline");
    return info.Width > 0 && info.Height > 0 && info.SamplesPerPixel > 0;
}

bool ReadJpeg(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
              TImageInfo& info, TImageError& error) {
    image = QImage();
    jpeg_decompress_struct cinfo;
    TJpegReadErrors jerr;
    TJpegProgress progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = JpegErrorExit;
    jerr.pub.output_message = JpegSilentMessage;
    jerr.pub.emit_message = JpegEmitMessage;
    // Variables that live across the setjmp are kept out of registers.
    QImage* volatile result = &image;
    std::vector<uint8_t> row;
    if (setjmp(jerr.jump)) {
        const bool tooLarge = IsMemoryRefusal(jerr.pub.msg_code) || jerr.overWorkLimit;
        jpeg_destroy_decompress(&cinfo);
        *result = QImage();
        error = tooLarge ? TImageError::TooLarge : TImageError::Damaged;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    TReadProgress report(options);
    progress.report = &report;
    progress.pub.progress_monitor = JpegProgress;
    cinfo.progress = &progress.pub;
    // Bound what a crafted header can make libjpeg allocate: the coefficient buffer is checked
    // below, and this catches the rest. There is no backing store, so going past it is an error.
    cinfo.mem->max_memory_to_use =
        long(std::min<uint64_t>(WorkingBudget(options), 1ull << 40) + 64 * kMiB);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        error = TImageError::Damaged;
        return false;
    }
    info.Type = ioJPEG;
    info.Width = int(cinfo.image_width);
    info.Height = int(cinfo.image_height);
    info.BitsPerSample = cinfo.data_precision;
    info.SamplesPerPixel = cinfo.num_components;
    info.FrameCount = 1;
    info.Compression =
        cinfo.progressive_mode ? QStringLiteral("progressive") : QStringLiteral("baseline");
    if (cinfo.density_unit == 1) {
        info.DpiX = cinfo.X_density;
        info.DpiY = cinfo.Y_density;
    } else if (cinfo.density_unit == 2) {
        info.DpiX = cinfo.X_density * 2.54;
        info.DpiY = cinfo.Y_density * 2.54;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const bool adobeInverted = cmyk && cinfo.saw_Adobe_marker;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;

    // Decode at the smallest DCT scale that still covers the requested size.
    cinfo.scale_num = 8;
    cinfo.scale_denom = 8;
    if (options.MinWidth > 0 && options.MinHeight > 0) {
        for (unsigned num = 1; num <= 8; ++num) {
            const uint64_t w = (uint64_t(cinfo.image_width) * num + 7) / 8;
            const uint64_t h = (uint64_t(cinfo.image_height) * num + 7) / 8;
            if (w >= uint64_t(options.MinWidth) && h >= uint64_t(options.MinHeight)) {
                cinfo.scale_num = num;
                break;
            }
        }
        cinfo.dct_method = JDCT_ISLOW;
    }
    jpeg_calc_output_dimensions(&cinfo);
    // A progressive file, or one whose first scan holds only some components, is decoded through
    // a coefficient buffer of the whole frame, however much the output is reduced.
    const bool buffered = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
    if (!CheckImageSize(cinfo.output_width, cinfo.output_height, options, error) ||
        (buffered && !CheckWorkingBuffer(CoefficientBufferBytes(cinfo), options, error))) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    const int width = int(cinfo.output_width);
    const int height = int(cinfo.output_height);
    image = QImage(width, height, QImage::Format_RGB888);
    if (image.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        error = TImageError::TooLarge;
        return false;
    }
    AdviseLargeBuffer(image.bits(), size_t(image.sizeInBytes()));
    if (cmyk) {
        row.resize(size_t(width) * 4);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        JSAMPROW target = cmyk ? row.data() : image.scanLine(y);
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) {
            break;
        }
        if (cmyk) {
            CmykToRgb(row.data(), image.scanLine(y), width, adobeInverted);
        }
    }
    if (jerr.truncated || cinfo.output_scanline < cinfo.output_height) {
        // The data ended before the picture did: libjpeg would fill the rest with grey.
        jpeg_destroy_decompress(&cinfo);
        image = QImage();
        error = TImageError::Damaged;
        return false;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    report.Finish();
    return true;
}

QByteArray EncodeJpeg(const QImage& source, int quality) {
    TJpegWriteOptions options;
    options.Quality = quality;
    return EncodeJpeg(source, options);
}

QByteArray EncodeJpeg(const QImage& source, const TJpegWriteOptions& options) {
    if (source.isNull()) {
        return {};
    }
    const QImage rgb = FlattenToRgb888(source, options.Background);
    jpeg_compress_struct cinfo;
    TJpegErrorManager jerr;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = JpegErrorExit;
    jerr.pub.output_message = JpegSilentMessage;
    // The destination buffer is only ever changed through its address, inside libjpeg, so its
    // value in memory is current when an error jumps back here.
    unsigned char* out = nullptr;
    unsigned long bufferSize = 0;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &bufferSize);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(options.Quality, 1, 100), TRUE);
    cinfo.optimize_coding = options.OptimizeCoding ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    QByteArray result(reinterpret_cast<const char*>(out), qsizetype(bufferSize));
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return result;
}
