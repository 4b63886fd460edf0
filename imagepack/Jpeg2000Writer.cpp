/*
 * Encodes an 8-bit RGB picture, or its luma, as a JP2 file through OpenJPEG and writes it into a
 * TImageSink. WriteJpeg2000 copies the pixels into a library image and chooses between reversible
 * coding of the whole size and irreversible coding at a ratio. It then creates the codec and an
 * output stream whose write, skip and seek callbacks forward to the sink, and runs start, encode
 * and end in that order. TOpjObjects frees whatever was created on every return.
 */
#include "imagepack/FormatWriters.h"

#include <algorithm>
#include <openjpeg.h>

namespace {

void QuietHandler(const char*, void*) {}

OPJ_SIZE_T StreamWrite(void* data, OPJ_SIZE_T size, void* user) {
    auto* sink = static_cast<TImageSink*>(user);
    // A full write returns `size`; (OPJ_SIZE_T)-1 tells the library the write failed.
    return sink->Write(data, size) ? size : OPJ_SIZE_T(-1);
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* user) {
    auto* sink = static_cast<TImageSink*>(user);
    // The skip is relative to the sink's current position; a target before the start fails with
    // -1.
    const int64_t target = int64_t(sink->Position()) + count;
    return target >= 0 && sink->Seek(uint64_t(target)) ? count : -1;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T position, void* user) {
    auto* sink = static_cast<TImageSink*>(user);
    return position >= 0 && sink->Seek(uint64_t(position));
}

// The library's objects, freed in the right order whatever step fails.
struct TOpjObjects {
    opj_image_t* Image = nullptr;
    opj_codec_t* Codec = nullptr;
    opj_stream_t* Stream = nullptr;
    // Each member is freed only if it was set, so a return after any step frees just what exists.
    ~TOpjObjects() {
        if (Stream) {
            opj_stream_destroy(Stream);
        }
        if (Codec) {
            opj_destroy_codec(Codec);
        }
        if (Image) {
            opj_image_destroy(Image);
        }
    }
};

} // namespace

bool WriteJpeg2000(const QImage& rgb, bool gray, double rate, TImageSink& sink) {
    const int width = rgb.width(), height = rgb.height();
    const int components = gray ? 1 : 3;
    // Sized for three components; a grey picture fills only the first.
    opj_image_cmptparm_t parms[3] = {};
    for (int c = 0; c < components; ++c) {
        parms[c].dx = parms[c].dy = 1;
        parms[c].w = OPJ_UINT32(width);
        parms[c].h = OPJ_UINT32(height);
        parms[c].prec = 8;
        parms[c].sgnd = 0;
    }
    TOpjObjects o;
    o.Image =
        opj_image_create(OPJ_UINT32(components), parms, gray ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    if (!o.Image) {
        return false;
    }
    o.Image->x0 = o.Image->y0 = 0;
    o.Image->x1 = OPJ_UINT32(width);
    o.Image->y1 = OPJ_UINT32(height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = rgb.constScanLine(y);
        const size_t row = size_t(y) * size_t(width);
        // Each pixel is read as three bytes (R, G, B), so `rgb` must hold three bytes per pixel.
        for (int x = 0; x < width; ++x, p += 3) {
            // Pure red (255, 0, 0) gives (19595 * 255 + 32768) >> 16 = 76.
            if (gray) {
                // The luma of the JPEG standard, as libjpeg makes grey.
                o.Image->comps[0].data[row + x] =
                    OPJ_INT32((19595 * p[0] + 38470 * p[1] + 7471 * p[2] + 32768) >> 16);
            } else {
                o.Image->comps[0].data[row + x] = p[0];
                o.Image->comps[1].data[row + x] = p[1];
                o.Image->comps[2].data[row + x] = p[2];
            }
        }
    }

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    if (rate >= 1.0) {
        // The whole size: the reversible wavelet keeps every pixel.
        parameters.tcp_rates[0] = 0;
        parameters.irreversible = 0;
    } else {
        // The library takes a compression ratio, the inverse of the rate.
        parameters.tcp_rates[0] = float(1.0 / rate);
        parameters.irreversible = 1;
    }
    parameters.tcp_mct = components == 3 ? 1 : 0;
    // Each resolution level halves the picture; the smallest level must keep at least a pixel.
    int levels = 1;
    // For 40x30: 30 >> 1 .. 30 >> 4 are above zero and 30 >> 5 is 0, so levels ends at 5; it never
    // exceeds 6.
    while (levels < 6 && (std::min(width, height) >> levels) > 0) {
        ++levels;
    }
    parameters.numresolution = levels;

    o.Codec = opj_create_compress(OPJ_CODEC_JP2);
    if (!o.Codec) {
        return false;
    }
    opj_set_error_handler(o.Codec, QuietHandler, nullptr);
    opj_set_warning_handler(o.Codec, QuietHandler, nullptr);
    opj_set_info_handler(o.Codec, QuietHandler, nullptr);
    if (!opj_setup_encoder(o.Codec, &parameters, o.Image)) {
        return false;
    }
    // A 1 MiB buffer; OPJ_FALSE makes this an output stream.
    o.Stream = opj_stream_create(1 << 20, OPJ_FALSE);
    if (!o.Stream) {
        return false;
    }
    opj_stream_set_user_data(o.Stream, &sink, nullptr);
    opj_stream_set_write_function(o.Stream, StreamWrite);
    opj_stream_set_skip_function(o.Stream, StreamSkip);
    opj_stream_set_seek_function(o.Stream, StreamSeek);
    if (!opj_start_compress(o.Codec, o.Image, o.Stream) || !opj_encode(o.Codec, o.Stream) ||
        !opj_end_compress(o.Codec, o.Stream)) {
        return false;
    }
    // The library can finish while the sink has recorded a failed write, so the sink's state
    // decides the result.
    return !sink.Failed();
}
