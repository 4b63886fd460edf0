/*
 * Encodes a picture as a single-image TIFF through libtiff, writing into a TImageSink. The picture
 * is either a 24-bit RGB image or an indexed one of 8, 4 or 1 bits. The callbacks in the anonymous
 * namespace adapt libtiff's read, write, seek and size calls to the sink. Mapping is refused, and
 * closing leaves the sink to its caller. WriteTiff chooses the samples, sample depth and
 * photometric tag from bits and compression, sets the tags, then packs rows into strips of about
 * kStripBytes and encodes them in order. libtiff's messages are silenced, so failure shows only as
 * a false return.
 */
#include "imagepack/FormatWriters.h"

#include <algorithm>
#include <tiffio.h>
#include <vector>

namespace {

constexpr int kJpegQuality = 80; // the dialog offers no quality for JPEG in TIFF
constexpr float kDpi = 96.0f;
// Strips of about 64 KiB of pixels: a short strip table and little memory per strip.
constexpr size_t kStripBytes = 64 * 1024;

// Reads at the sink's current position and advances it only by a positive count, so an empty or
// failed read leaves the position unchanged; n is returned to libtiff as it came.
tmsize_t TiffRead(thandle_t handle, void* data, tmsize_t size) {
    auto* sink = static_cast<TImageSink*>(handle);
    const int64_t n = sink->ReadAt(sink->Position(), data, size_t(size));
    if (n > 0) {
        sink->Seek(sink->Position() + uint64_t(n));
    }
    return tmsize_t(n);
}

// The write is all or nothing: the full size on success, -1 when the sink refuses it.
tmsize_t TiffWrite(thandle_t handle, void* data, tmsize_t size) {
    return static_cast<TImageSink*>(handle)->Write(data, size_t(size)) ? size : tmsize_t(-1);
}

// SEEK_SET keeps base 0. For example, SEEK_END with offset 0 on a 1000-byte sink targets 1000. A
// position the sink refuses yields -1.
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* sink = static_cast<TImageSink*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = sink->Position();
    } else if (whence == SEEK_END) {
        base = sink->Size();
    }
    const uint64_t target = base + offset;
    return sink->Seek(target) ? toff_t(target) : toff_t(-1);
}

// The sink belongs to the caller, so closing the TIFF handle leaves it alone.
int TiffClose(thandle_t) {
    return 0;
}

toff_t TiffSize(thandle_t handle) {
    return static_cast<TImageSink*>(handle)->Size();
}

// Returning 0 means no memory mapping, so libtiff reads through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) {
    return 0;
}
void TiffUnmap(thandle_t, void*, toff_t) {}

// Swallows errors and warnings; failures surface only through libtiff's return values.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

} // namespace

// rgb is read when bits is 24, indexed otherwise, including the JPEG expansion below.
bool WriteTiff(const QImage* rgb, const TIndexedImage* indexed, int bits,
               TTiffCompression compression, TImageSink& sink) {
    const int width = bits == 24 ? rgb->width() : indexed->Width;
    const int height = bits == 24 ? rgb->height() : indexed->Height;
    // JPEG codes samples, not palette indexes: a reduced palette is stored as the colours it
    // shows, and black and white as grey levels 0 and 255.
    QImage expanded;
    const bool jpeg = compression == TTiffCompression::JPEG;
    // A 1-bit picture under JPEG is not expanded; it becomes one 8-bit grey sample instead.
    if (jpeg && (bits == 8 || bits == 4)) {
        expanded = IndexedToRgb(*indexed);
        if (expanded.isNull()) {
            return false;
        }
        rgb = &expanded;
        bits = 24;
    }
    const bool fax = IsFaxCompression(compression);
    const int samples = bits == 24 ? 3 : 1;
    const int sampleBits = bits == 24 || (jpeg && bits == 1) ? 8 : bits;
    // Bytes per row, rounded up: a width of 10 at 1 bit gives (10 + 7) / 8 = 2, and at 24 bits
    // gives 30.
    const size_t lineBytes = (size_t(width) * size_t(samples) * size_t(sampleBits) + 7) / 8;

    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffQuiet, nullptr);
    TIFF* tif = TIFFClientOpenExt("image", "w", &sink, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                  TiffSize, TiffMap, TiffUnmap, opts);
    // The options are needed only while opening.
    TIFFOpenOptionsFree(opts);
    if (!tif) {
        return false;
    }
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(sampleBits)) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples)) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tif, TIFFTAG_XRESOLUTION, kDpi) &&
              TIFFSetField(tif, TIFFTAG_YRESOLUTION, kDpi) &&
              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(TiffCompressionTag(compression)));
    // Also covers 1-bit pictures under non-fax compression and JPEG grey, where 0 is black.
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    if (bits == 24) {
        photometric = jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB;
    } else if (bits == 8 || bits == 4) {
        photometric = PHOTOMETRIC_PALETTE;
    } else if (fax) {
        photometric = PHOTOMETRIC_MINISWHITE; // the fax convention: a set bit is black
    }
    ok = ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    std::vector<uint16_t> map;
    if (ok && photometric == PHOTOMETRIC_PALETTE) {
        // Three planes of 2^bits entries each. A channel is scaled by 257 so 255 becomes 65535,
        // and entries past the palette stay black.
        const size_t entries = size_t(1) << bits;
        map.assign(entries * 3, 0);
        for (size_t i = 0; i < indexed->Palette.size() && i < entries; ++i) {
            map[i] = uint16_t(qRed(indexed->Palette[i]) * 257);
            map[entries + i] = uint16_t(qGreen(indexed->Palette[i]) * 257);
            map[2 * entries + i] = uint16_t(qBlue(indexed->Palette[i]) * 257);
        }
        ok = TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + entries,
                          map.data() + 2 * entries);
    }
    if (ok && jpeg) {
        // JPEGCOLORMODE_RGB lets libtiff convert the RGB rows to YCbCr itself.
        ok = TIFFSetField(tif, TIFFTAG_JPEGQUALITY, kJpegQuality) &&
             (photometric != PHOTOMETRIC_YCBCR ||
              TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB));
    }
    if (ok && compression == TTiffCompression::LZW && bits == 24) {
        // Differences of neighbouring samples make photographs far smaller under LZW.
        ok = TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    if (ok && compression == TTiffCompression::G3Fax2D) {
        ok = TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(GROUP3OPT_2DENCODING));
    } else if (ok && compression == TTiffCompression::G3Fax1D) {
        ok = TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(0));
    }
    // JPEG needs whole blocks of 16 lines (with the chroma halved) in each strip.
    uint32_t rowsPerStrip =
        uint32_t(std::max<size_t>(1, kStripBytes / std::max<size_t>(lineBytes, 1)));
    if (jpeg) {
        // Rounds down to a multiple of 16, at least 16. With 24 bits and width 1000, lineBytes is
        // 3000 and 65536 / 3000 gives 21 rows, which becomes 16.
        rowsPerStrip = std::max<uint32_t>(16, rowsPerStrip / 16 * 16);
    }
    // A picture shorter than a strip gets one strip of its own height.
    rowsPerStrip = std::min<uint32_t>(rowsPerStrip, uint32_t(height));
    ok = ok && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

    std::vector<uint8_t> strip;
    if (ok) {
        // Sized for a full strip; the last strip fills only its first rows lines.
        strip.resize(lineBytes * rowsPerStrip);
    }
    for (uint32_t first = 0, index = 0; ok && first < uint32_t(height);
         first += rowsPerStrip, ++index) {
        const uint32_t rows = std::min<uint32_t>(rowsPerStrip, uint32_t(height) - first);
        // Cleared for every strip because the 4- and 1-bit packing ORs bits into it.
        std::fill(strip.begin(), strip.end(), 0);
        for (uint32_t r = 0; r < rows; ++r) {
            const int y = int(first + r);
            uint8_t* out = strip.data() + size_t(r) * lineBytes;
            if (bits == 24) {
                std::copy(rgb->constScanLine(y), rgb->constScanLine(y) + lineBytes, out);
                continue;
            }
            const uint8_t* p = indexed->Pixels.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                if (sampleBits == 8 && bits == 1) {
                    // A 1-bit index under JPEG becomes grey 0 or 255.
                    out[x] = p[x] ? 255 : 0;
                } else if (sampleBits == 8) {
                    out[x] = p[x];
                } else if (sampleBits == 4) {
                    // Two pixels per byte, even x in the high nibble: index 3 at x=0 gives 0x30,
                    // and index 5 at x=1 then adds 0x05.
                    out[x / 2] |= uint8_t(p[x] << (x & 1 ? 0 : 4));
                } else {
                    // Index 1 is white: a set bit under min-is-black, a clear one under fax.
                    const bool bit = fax ? p[x] == 0 : p[x] != 0;
                    if (bit) {
                        // Most significant bit first: x=0 sets 0x80 of byte 0, and x=9 sets 0x40
                        // of byte 1.
                        out[x / 8] |= uint8_t(0x80 >> (x & 7));
                    }
                }
            }
        }
        // Each strip passes only the bytes of its own rows, so the last one may be short.
        ok = TIFFWriteEncodedStrip(tif, index, strip.data(), tmsize_t(lineBytes * rows)) >= 0;
    }
    ok = ok && TIFFWriteDirectory(tif);
    ok = ok && TIFFFlush(tif);
    // Closed whatever ok is, so the handle is always released. The sink's own failure flag is
    // checked as well.
    TIFFClose(tif);
    return ok && !sink.Failed();
}
