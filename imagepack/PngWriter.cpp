/*
 * Writes a picture as PNG through libpng, sending every output byte to a sink. 24-bit pictures
 * become 8-bit RGB and 8-bit pictures become palette images. Every other bit depth becomes a
 * one-bit grey image packed by hand here. A libpng error or a failed sink write jumps back to the
 * setjmp point, which frees the libpng structures and returns false.
 */
#include "imagepack/FormatWriters.h"

#include <csetjmp>
#include <png.h>
#include <vector>

namespace {

// zlib's own default: the usual balance of size and speed.
constexpr int kCompressionLevel = 6;

// libpng requires this handler never to return; the jump lands at the setjmp in WritePng.
[[noreturn]] void PngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
// Warnings are ignored so that they never stop the write.
void PngWarning(png_structp, png_const_charp) {}

// A short write becomes a libpng error, so it ends in the same clean-up path as any other failure.
void PngWrite(png_structp png, png_bytep data, size_t size) {
    auto* sink = static_cast<TImageSink*>(png_get_io_ptr(png));
    if (!sink->Write(data, size)) {
        png_error(png, "write failed");
    }
}
// The sink needs no flushing, so this does nothing.
void PngFlush(png_structp) {}

} // namespace

bool WritePng(const QImage* rgb, const TIndexedImage* indexed, int bits, TImageSink& sink) {
    const int width = bits == 24 ? rgb->width() : indexed->Width;
    const int height = bits == 24 ? rgb->height() : indexed->Height;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Everything that lives across the jump is created before it.
    std::vector<png_color> palette;
    std::vector<uint8_t> line;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, PngWrite, PngFlush);
    png_set_compression_level(png, kCompressionLevel);
    if (bits == 24) {
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    } else if (bits == 8) {
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        for (QRgb c : indexed->Palette) {
            palette.push_back(
                png_color{png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
        }
        // The palette's length comes straight from the indexed picture's colour list.
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        // Filters rarely help palette indexes; the specification of the format advises none.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    } else {
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 1, PNG_COLOR_TYPE_GRAY,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        // Eight pixels per byte, rounded up; e.g. a width of 10 needs 2 bytes.
        line.resize((size_t(width) + 7) / 8);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        if (bits == 24) {
            // Each row is handed over as it stands, so the scan line must hold packed 8-bit red,
            // green, blue triples.
            png_write_row(png, rgb->constScanLine(y));
        } else if (bits == 8) {
            png_write_row(png, indexed->Pixels.data() + size_t(y) * size_t(width));
        } else {
            // Palette index 1 is white, the grey level 1 of a one-bit file.
            std::fill(line.begin(), line.end(), 0);
            const uint8_t* p = indexed->Pixels.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                // Packs the most significant bit first; e.g. x = 9 sets bit 6 of byte 1.
                line[size_t(x) / 8] |= uint8_t((p[x] & 1) << (7 - (x & 7)));
            }
            png_write_row(png, line.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Also false if the sink reports a failure.
    return !sink.Failed();
}
