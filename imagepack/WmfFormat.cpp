// Windows metafiles through libwmf, rendered by its bitmap back end.
#include "imagepack/ImageLimits.h"
#include "imagepack/LibraryFormats.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/gd/gd.h>

namespace {

constexpr double kDisplayDpi = 96.0;

// With the in-memory image back end the caller owns the picture, but libwmf exports no way to
// free it: release it as its own gdImageDestroy does.
void FreeGdImage(void* picture) {
    auto* im = static_cast<gdImage*>(picture);
    if (!im) {
        return;
    }
    if (im->pixels) {
        for (int i = 0; i < im->sy; ++i) {
            std::free(im->pixels[i]);
        }
        std::free(im->pixels);
    }
    if (im->tpixels) {
        if (im->_tpixels) {
            std::free(im->_tpixels);
        } else {
            for (int i = 0; i < im->sy; ++i) {
                std::free(im->tpixels[i]);
            }
        }
        std::free(im->tpixels);
    }
    std::free(im->polyInts);
    std::free(im->style);
    if (im->clip) {
        std::free(im->clip->list);
        std::free(im->clip);
    }
    std::free(im);
}

bool IsStandardHeader(const uint8_t* h) {
    const uint16_t type = LoadLe16(h), headerWords = LoadLe16(h + 2), version = LoadLe16(h + 4);
    return (type == 1 || type == 2) && headerWords == 9 && (version == 0x0300 || version == 0x0100);
}

// The placeable header's frame in logical units and the units per inch. A frame without area, or
// units so coarse that one of them is several pixels wide (real files use 96 to 2540 per inch),
// is refused: libwmf would scale every pen and line up to match.
constexpr int kMinUnitsPerInch = 16;

bool PlaceableFrame(const uint8_t* data, size_t size, int& width, int& height, int& inch) {
    if (size < 22 || LoadLe32(data) != 0x9AC6CDD7) {
        return false;
    }
    const int16_t left = int16_t(LoadLe16(data + 6)), top = int16_t(LoadLe16(data + 8));
    const int16_t right = int16_t(LoadLe16(data + 10)), bottom = int16_t(LoadLe16(data + 12));
    width = std::abs(int(right) - int(left));
    height = std::abs(int(bottom) - int(top));
    inch = LoadLe16(data + 14);
    return width > 0 && height > 0 && inch >= kMinUnitsPerInch;
}

// Checks the records before libwmf sees them and returns the copy it may play, or false.
// libwmf trusts the header: it allocates the largest record's size as the header gives it, so a
// file of a few bytes could make it claim gigabytes; the header must agree with the records.
// It draws a wide pen by stamping a pen-sized brush at every point of a line, so the cost of a
// line grows with the square of the pen's width in pixels: a window so small that one logical
// unit covers many pixels is refused, and pens are narrowed to a few dozen pixels.
constexpr double kMaxPixelsPerUnit = 8;
constexpr double kMaxPenPixels = 32;

bool PrepareRecords(const uint8_t* data, size_t size, std::vector<uint8_t>& records,
                    uint64_t& recordCount) {
    recordCount = 0;
    const bool placeable = size >= 4 && LoadLe32(data) == 0x9AC6CDD7;
    const size_t start = placeable ? 22 : 0;
    if (size < start + 18 || !IsStandardHeader(data + start)) {
        return false;
    }
    const uint8_t* h = data + start;
    const uint64_t maxRecord = LoadLe32(h + 12);
    if (maxRecord < 3 || maxRecord > (size - start) / 2) {
        return false;
    }
    int frameWidth = 0, frameHeight = 0, inch = 0;
    if (placeable && !PlaceableFrame(data, size, frameWidth, frameHeight, inch)) {
        return false;
    }
    const double framePixelsX = frameWidth * kDisplayDpi / std::max(inch, 1);
    const double framePixelsY = frameHeight * kDisplayDpi / std::max(inch, 1);
    // Pixels per logical unit: the frame's own units until a window extent maps others onto it.
    double scale = placeable ? kDisplayDpi / inch : 0;
    int extent = 0;
    std::vector<uint64_t> pens;
    const uint64_t first = start + uint64_t(LoadLe16(h + 2)) * 2;
    for (uint64_t pos = first; pos + 6 <= size;) {
        const uint64_t words = LoadLe32(data + pos);
        const uint16_t function = LoadLe16(data + pos + 4);
        if (words < 3 || words > maxRecord) {
            return false;
        }
        if (function == 0) {
            break; // the end record
        }
        ++recordCount;
        if (function == 0x020C && words >= 5 && pos + 10 <= size) { // SetWindowExt(y, x)
            const int extY = std::abs(int(int16_t(LoadLe16(data + pos + 6))));
            const int extX = std::abs(int(int16_t(LoadLe16(data + pos + 8))));
            if (placeable) {
                if (extX == 0 || extY == 0) {
                    return false;
                }
                scale = std::max({scale, framePixelsX / extX, framePixelsY / extY});
            } else if (extent == 0) {
                extent = std::max(extX, extY);
            }
        }
        if (function == 0x02FA && words >= 5 && pos + 10 <= size) { // CreatePenIndirect
            pens.push_back(pos + 8);                                // style, then the width's x
        }
        pos += words * 2;
    }
    if (scale > kMaxPixelsPerUnit) {
        return false;
    }
    const int penCap = placeable ? std::max(1, int(kMaxPenPixels / scale))
                                 : std::max(1, extent > 0 ? extent / 32 : 256);
    records.assign(data, data + size);
    for (const uint64_t at : pens) {
        if (std::abs(int(int16_t(LoadLe16(data + at)))) > penCap) {
            StoreLe16(records.data() + at, uint16_t(penCap));
        }
    }
    return true; // cut short after whole records: libwmf stops at the end of the data
}

// Runs libwmf over the metafile: scans it for its size and, with `options`, draws it (smaller
// than its own size when the options ask for no more).
bool RunWmf(const uint8_t* data, size_t size, const TReadOptions* options, QImage& image,
            unsigned& width, unsigned& height, TImageError& error) {
    const bool render = options != nullptr;
    std::vector<uint8_t> records;
    uint64_t recordCount = 0;
    if (!PrepareRecords(data, size, records, recordCount)) {
        error = TImageError::Damaged;
        return false;
    }
    // Playback has no limit of its own: every record may paint the whole picture.
    if (recordCount > kMaxWmfRecords) {
        error = TImageError::TooLarge;
        return false;
    }
    wmfAPI_Options opts;
    std::memset(&opts, 0, sizeof opts);
    opts.function = wmf_gd_function;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* api = nullptr;
    if (wmf_api_create(&api, flags, &opts) != wmf_E_None || !api) {
        if (api) {
            wmf_api_destroy(api);
        }
        error = TImageError::Unsupported;
        return false;
    }
    bool ok = false;
    wmfD_Rect bbox;
    std::memset(&bbox, 0, sizeof bbox);
    if (wmf_mem_open(api, records.data(), long(std::min<size_t>(records.size(), 0x7FFFFFFF))) ==
            wmf_E_None &&
        wmf_scan(api, 0, &bbox) == wmf_E_None &&
        wmf_display_size(api, &width, &height, kDisplayDpi, kDisplayDpi) == wmf_E_None) {
        ok = width > 0 && height > 0 && width <= kMaxWmfSide && height <= kMaxWmfSide;
        if (!ok) {
            error = width > kMaxWmfSide || height > kMaxWmfSide ? TImageError::TooLarge
                                                                : TImageError::Damaged;
        }
    } else {
        error = TImageError::Damaged;
    }
    unsigned outWidth = width, outHeight = height;
    if (ok && render) {
        // A drawing scales: when the caller needs less (a thumbnail), it is drawn smaller.
        if (options->MinWidth > 0 && options->MinHeight > 0 &&
            unsigned(options->MinWidth) < width && unsigned(options->MinHeight) < height) {
            const double scale =
                std::max(double(options->MinWidth) / width, double(options->MinHeight) / height);
            outWidth = std::max(1u, unsigned(std::ceil(width * scale)));
            outHeight = std::max(1u, unsigned(std::ceil(height * scale)));
        }
        ok = CheckImageSize(outWidth, outHeight, *options, error);
        if (ok && recordCount * uint64_t(outWidth) * outHeight > kMaxWmfPaintWork) {
            error = TImageError::TooLarge;
            ok = false;
        }
    }
    int frameWidth = 0, frameHeight = 0, inch = 0;
    if (ok && render && PlaceableFrame(data, size, frameWidth, frameHeight, inch)) {
        // The placeable header's frame is the picture, margins included; libwmf's scan gives only
        // the drawn area. Device units are points.
        bbox.TL.x = 0;
        bbox.TL.y = 0;
        bbox.BR.x = float(frameWidth * 72.0 / inch);
        bbox.BR.y = float(frameHeight * 72.0 / inch);
    }
    if (ok && render) {
        wmf_gd_t* dd = WMF_GD_GetData(api);
        dd->type = wmf_gd_image;
        dd->bbox = bbox;
        dd->width = outWidth;
        dd->height = outHeight;
        ok = wmf_play(api, 0, &bbox) == wmf_E_None && dd->gd_image;
        const int* pixels = ok ? wmf_gd_image_pixels(dd->gd_image) : nullptr;
        if (pixels) {
            // gd's true colour: 7-bit alpha where 0 is opaque, then red, green, blue.
            image = QImage(int(outWidth), int(outHeight), QImage::Format_RGB888);
            for (int y = 0; !image.isNull() && y < int(outHeight); ++y) {
                uint8_t* out = image.scanLine(y);
                const int* in = pixels + size_t(y) * outWidth;
                for (unsigned x = 0; x < outWidth; ++x) {
                    const unsigned p = unsigned(in[x]);
                    const unsigned a = 127 - ((p >> 24) & 0x7F);
                    auto over = [a](unsigned c) {
                        return uint8_t((c * a + 255 * (127 - a)) / 127);
                    };
                    out[3 * x] = over((p >> 16) & 0xFF);
                    out[3 * x + 1] = over((p >> 8) & 0xFF);
                    out[3 * x + 2] = over(p & 0xFF);
                }
            }
            ok = !image.isNull();
        } else {
            ok = false;
        }
        if (!ok) {
            error = TImageError::Damaged;
        }
        FreeGdImage(dd->gd_image);
        dd->gd_image = nullptr;
    }
    wmf_mem_close(api);
    wmf_api_destroy(api);
    return ok;
}

} // namespace

bool ProbeWmf(const TByteSource& source, TImageInfo& info) {
    uint8_t h[40];
    if (!source.ReadAt(0, h, sizeof h)) {
        return false;
    }
    if (LoadLe32(h) == 0x9AC6CDD7) {
        // The placeable header gives the frame in logical units and the units per inch.
        int frameWidth = 0, frameHeight = 0, inch = 0;
        if (!PlaceableFrame(h, sizeof h, frameWidth, frameHeight, inch) ||
            !IsStandardHeader(h + 22)) {
            return false;
        }
        info.Width = int(std::lround(frameWidth * kDisplayDpi / inch));
        info.Height = int(std::lround(frameHeight * kDisplayDpi / inch));
    } else if (IsStandardHeader(h)) {
        // Without a placeable header only playing the records tells the size.
        if (source.Size() > kMaxWmfProbeBytes) {
            return false;
        }
        std::vector<uint8_t> buffer;
        size_t size = 0;
        const uint8_t* data = BytesInMemory(source, UINT64_MAX, buffer, size);
        if (!data) {
            return false;
        }
        QImage none;
        unsigned w = 0, hh = 0;
        TImageError error = TImageError::None;
        if (!RunWmf(data, size, nullptr, none, w, hh, error)) {
            return false;
        }
        info.Width = int(w);
        info.Height = int(hh);
    } else {
        return false;
    }
    info.Type = ioWMF;
    info.BitsPerSample = 8;
    info.SamplesPerPixel = 3;
    info.FrameCount = 1;
    return true;
}

bool ReadWmf(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error) {
    image = QImage();
    TMemorySource source(data, size);
    if (!ProbeWmf(source, info)) {
        error = TImageError::Damaged;
        return false;
    }
    unsigned width = 0, height = 0;
    if (!RunWmf(data, size, &options, image, width, height, error)) {
        image = QImage();
        return false;
    }
    info.Width = int(width);
    info.Height = int(height);
    return true;
}
