/*
 * Compresses an RGB QImage to JPEG and streams the bytes into a TImageSink through a libjpeg
 * destination that flushes a fixed 64 KiB buffer. WriteJpeg keeps the buffer and the destination
 * on its own stack and points the compressor at them, so both live until jpeg_destroy_compress.
 * The three callbacks cast cinfo->dest back to TSinkDestination, which works because pub is its
 * first member. A sink write that fails raises a JERR_FILE_WRITE library error through ERREXIT.
 */
#include "imagepack/FormatWriters.h"
#include "imagepack/JpegErrorManager.h"

#include <algorithm>
#include <cstring>
#include <jerror.h>
#include <vector>

namespace {

constexpr size_t kChunk = 1 << 16;

// A destination that hands libjpeg's output to the sink in chunks.
struct TSinkDestination {
    jpeg_destination_mgr pub;
    TImageSink* sink;
    std::vector<JOCTET>* buffer;
};

void InitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TSinkDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer->data();
    dest->pub.free_in_buffer = dest->buffer->size();
}

// The library calls this when the buffer is full, so the whole buffer is written whatever
// free_in_buffer says, and then the buffer is handed back empty.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TSinkDestination*>(cinfo->dest);
    if (!dest->sink->Write(dest->buffer->data(), dest->buffer->size())) {
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
    InitDestination(cinfo);
    return TRUE;
}

// Only the used part of the last, partly filled buffer is written.
void TermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TSinkDestination*>(cinfo->dest);
    const size_t used = dest->buffer->size() - dest->pub.free_in_buffer;
    if (!dest->sink->Write(dest->buffer->data(), used)) {
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

} // namespace

bool WriteJpeg(const QImage& rgb, bool gray, int quality, int smoothing, bool progressive,
               TImageSink& sink) {
    if (rgb.width() > JPEG_MAX_DIMENSION || rgb.height() > JPEG_MAX_DIMENSION) {
        return false;
    }
    std::vector<JOCTET> buffer(kChunk);
    TSinkDestination dest{};
    dest.sink = &sink;
    dest.buffer = &buffer;
    dest.pub.init_destination = InitDestination;
    dest.pub.empty_output_buffer = EmptyOutputBuffer;
    dest.pub.term_destination = TermDestination;

    jpeg_compress_struct cinfo;
    TJpegErrorManager jerr;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = JpegErrorExit;
    jerr.pub.output_message = JpegSilentMessage;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.pub;
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // The input rows stay RGB and the library converts them to grey; this must follow
    // jpeg_set_defaults, which chooses the colour space itself.
    if (gray) {
        jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    }
    // Quality 0 is the library's lowest, 1.
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    cinfo.smoothing_factor = std::clamp(smoothing, 0, 100);
    cinfo.optimize_coding = TRUE;
    if (progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The row is read as packed 3-byte RGB, so rgb must already be in that layout.
        JSAMPROW row = const_cast<uint8_t*>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return !sink.Failed();
}
