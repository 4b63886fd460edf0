// TIFF through libtiff, every page, straight from memory or from an open file.
#include "imagepack/ImageLimits.h"
#include "imagepack/LibraryFormats.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <tiffio.h>

namespace {

struct TTiffHandle {
    const TByteSource* source;
    uint64_t pos;
};

tmsize_t TiffRead(thandle_t h, void* buffer, tmsize_t size) {
    auto* t = static_cast<TTiffHandle*>(h);
    if (size <= 0) {
        return 0;
    }
    const size_t n = t->source->ReadSome(t->pos, buffer, size_t(size));
    t->pos += n;
    return tmsize_t(n);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* t = static_cast<TTiffHandle*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = t->pos;
    } else if (whence == SEEK_END) {
        base = t->source->Size();
    }
    if (offset > UINT64_MAX - base) {
        return toff_t(-1);
    }
    t->pos = base + offset;
    return t->pos;
}

int TiffClose(thandle_t) {
    return 0;
}
toff_t TiffSize(thandle_t h) {
    return static_cast<TTiffHandle*>(h)->source->Size();
}

int TiffMap(thandle_t h, void** base, toff_t* size) {
    auto* t = static_cast<TTiffHandle*>(h);
    const uint8_t* data = t->source->Data();
    if (!data) {
        return 0;
    }
    *base = const_cast<uint8_t*>(data);
    *size = t->source->Size();
    return 1;
}

void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Opens a TIFF over the source with libtiff's messages silenced and a cap on what one
// allocation may take, so a crafted strip size cannot exhaust memory.
TIFF* OpenTiff(TTiffHandle& handle, uint64_t maxAlloc) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(std::min<uint64_t>(maxAlloc, INT64_MAX)));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffQuiet, nullptr);
    TIFF* tif = TIFFClientOpenExt("image", "r", &handle, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                  TiffSize, TiffMap, TiffUnmap, opts);
    TIFFOpenOptionsFree(opts);
    return tif;
}

QString CompressionName(uint16_t c) {
    switch (c) {
    case COMPRESSION_NONE:
        return QStringLiteral("uncompressed");
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
        return QStringLiteral("CCITT RLE");
    case COMPRESSION_CCITTFAX3:
        return QStringLiteral("CCITT G3");
    case COMPRESSION_CCITTFAX4:
        return QStringLiteral("CCITT G4");
    case COMPRESSION_LZW:
        return QStringLiteral("LZW");
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG:
        return QStringLiteral("JPEG");
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return QStringLiteral("deflate");
    case COMPRESSION_PACKBITS:
        return QStringLiteral("PackBits");
    default:
        return QStringLiteral("compression %1").arg(c);
    }
}

void ReadDirectoryInfo(TIFF* tif, TImageInfo& info) {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE, unit = RESUNIT_INCH;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    float xres = 0, yres = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    info.Type = ioTIFF;
    info.Width = int(std::min<uint32_t>(width, 0x7FFFFFFF));
    info.Height = int(std::min<uint32_t>(height, 0x7FFFFFFF));
    info.BitsPerSample = bits;
    info.SamplesPerPixel = samples;
    info.HasAlpha = extraCount > 0 && extra &&
                    (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);
    info.Compression = CompressionName(compression);
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) &&
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres)) {
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        const double f = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        if (unit != RESUNIT_NONE) {
            info.DpiX = xres * f;
            info.DpiY = yres * f;
        }
    }
}

int PageCount(TIFF* tif) {
    return std::clamp<int>(int(std::min<tdir_t>(TIFFNumberOfDirectories(tif), kMaxTiffPages)), 1,
                           kMaxTiffPages);
}

// libtiff's RGBA words (R, G, B, A in memory, premultiplied) turned into the output's format in
// the same buffer: 4-byte ARGB32, or 3-byte RGB888 rows packed towards the front (a row never
// overtakes the words it is made from).
void ConvertRasterInPlace(uint8_t* buffer, int width, int height, bool alpha, qsizetype rgbStride) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = buffer + size_t(y) * size_t(width) * 4;
        if (alpha) {
            auto* out = reinterpret_cast<QRgb*>(buffer + size_t(y) * size_t(width) * 4);
            for (int x = 0; x < width; ++x, in += 4) {
                const int a = in[3];
                auto un = [a](int c) { return a == 0 ? 0 : std::min(255, (c * 255 + a / 2) / a); };
                out[x] = qRgba(un(in[0]), un(in[1]), un(in[2]), a);
            }
        } else {
            uint8_t* out = buffer + size_t(y) * size_t(rgbStride);
            for (int x = 0; x < width; ++x, in += 4, out += 3) {
                const uint8_t r = in[0], g = in[1], b = in[2];
                out[0] = r;
                out[1] = g;
                out[2] = b;
            }
        }
    }
}

// libtiff's RGBA reading of the whole page, top row first, in bands of whole strips or tiles so
// that the options' progress hook hears how far it is. A page stored bottom-up is read in one
// piece, as the bands would have to be placed from the bottom.
bool ReadRaster(TIFF* tif, int width, int height, uint32_t* raster, const TReadOptions& options) {
    char message[1024] = {};
    TIFFRGBAImage img;
    if (!TIFFRGBAImageBegin(&img, tif, 0, message)) {
        return false;
    }
    img.req_orientation = ORIENTATION_TOPLEFT;
    TReadProgress progress(options);
    uint32_t unit = 0;
    if (TIFFIsTiled(tif)) {
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    }
    const bool bottomUp =
        img.orientation == ORIENTATION_BOTLEFT || img.orientation == ORIENTATION_BOTRIGHT ||
        img.orientation == ORIENTATION_LEFTBOT || img.orientation == ORIENTATION_RIGHTBOT;
    // About fifty bands; a band never splits a strip, which would be decoded twice.
    uint32_t band = uint32_t(height);
    if (options.Progress && !bottomUp && unit > 0 && unit < uint32_t(height)) {
        const uint32_t wanted = std::max<uint32_t>(1, uint32_t(height) / 50);
        band = std::min<uint32_t>(uint32_t(height), (wanted + unit - 1) / unit * unit);
    }
    bool ok = true;
    for (uint32_t y = 0; ok && y < uint32_t(height); y += band) {
        const uint32_t rows = std::min(band, uint32_t(height) - y);
        img.row_offset = int(y);
        ok = TIFFRGBAImageGet(&img, raster + size_t(y) * size_t(width), uint32_t(width), rows) != 0;
        progress.Rows(y + rows, uint32_t(height));
    }
    TIFFRGBAImageEnd(&img);
    if (ok) {
        progress.Finish();
    }
    return ok;
}

// Plain 8-bit grey or RGB in strips, the most common kind: decoded a row at a time straight into
// the output, so a strip that inflates to the whole picture is never held besides it.
bool IsPlainStripImage(TIFF* tif) {
    uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    uint16_t orientation = ORIENTATION_TOPLEFT, format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || TIFFIsTiled(tif) || bits != 8 ||
        format != SAMPLEFORMAT_UINT || planar != PLANARCONFIG_CONTIG ||
        orientation != ORIENTATION_TOPLEFT) {
        return false;
    }
    return (photometric == PHOTOMETRIC_MINISBLACK && samples == 1) ||
           (photometric == PHOTOMETRIC_RGB && samples == 3);
}

bool ReadPlainRows(TIFF* tif, QImage& image, int width, int height, const TReadOptions& options) {
    uint16_t samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const tmsize_t rowBytes = TIFFScanlineSize(tif);
    if (rowBytes < tmsize_t(width) * samples) {
        return false;
    }
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    TReadProgress progress(options);
    for (int y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, row.data(), uint32_t(y), 0) < 0) {
            return false;
        }
        uint8_t* out = image.scanLine(y);
        if (samples == 3) {
            std::memcpy(out, row.data(), size_t(width) * 3);
        } else {
            for (int x = 0; x < width; ++x, out += 3) {
                out[0] = out[1] = out[2] = row[size_t(x)];
            }
        }
        progress.Rows(uint64_t(y) + 1, uint64_t(height));
    }
    progress.Finish();
    return true;
}

void FreeRaster(void* buffer) {
    std::free(buffer);
}

} // namespace

bool WithTiff(const TByteSource& source, uint64_t maxAlloc,
              const std::function<void(struct tiff*)>& use) {
    TTiffHandle handle{&source, 0};
    TIFF* tif = OpenTiff(handle, maxAlloc);
    if (!tif) {
        return false;
    }
    use(tif);
    TIFFClose(tif);
    return true;
}

bool ProbeTiffPage(const TByteSource& source, int page, TImageInfo& info) {
    TTiffHandle handle{&source, 0};
    TIFF* tif = OpenTiff(handle, kMaxTiffProbeAlloc);
    if (!tif) {
        return false;
    }
    const bool ok = page >= 0 && TIFFSetDirectory(tif, tdir_t(page));
    if (ok) {
        ReadDirectoryInfo(tif, info);
    }
    TIFFClose(tif);
    return ok && info.Width > 0 && info.Height > 0;
}

bool ProbeTiffPages(const TByteSource& source, int maxPages, std::vector<TImageInfo>& pages) {
    pages.clear();
    TTiffHandle handle{&source, 0};
    TIFF* tif = OpenTiff(handle, kMaxTiffProbeAlloc);
    if (!tif) {
        return false;
    }
    maxPages = std::min(maxPages, kMaxTiffPages);
    do {
        TImageInfo info;
        ReadDirectoryInfo(tif, info);
        pages.push_back(std::move(info));
    } while (int(pages.size()) < maxPages && TIFFReadDirectory(tif));
    TIFFClose(tif);
    return !pages.empty() && pages[0].Width > 0 && pages[0].Height > 0;
}

bool ProbeTiff(const TByteSource& source, TImageInfo& info) {
    TTiffHandle handle{&source, 0};
    TIFF* tif = OpenTiff(handle, kMaxTiffProbeAlloc);
    if (!tif) {
        return false;
    }
    ReadDirectoryInfo(tif, info);
    info.FrameCount = PageCount(tif);
    TIFFClose(tif);
    return info.Width > 0 && info.Height > 0;
}

bool ReadTiff(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
              TImageInfo& info, TImageError& error) {
    image = QImage();
    TMemorySource source(data, size);
    TTiffHandle handle{&source, 0};
    // libtiff's strip or tile buffer is the one working buffer besides the picture.
    TIFF* tif = OpenTiff(handle, std::max<uint64_t>(WorkingBudget(options), kMiB));
    if (!tif) {
        error = TImageError::Damaged;
        return false;
    }
    // Only the directories up to the page are walked; the probe is what counts them all.
    if (options.Frame < 0 || options.Frame >= kMaxTiffPages ||
        !TIFFSetDirectory(tif, tdir_t(options.Frame))) {
        TIFFClose(tif);
        error = TImageError::Damaged;
        return false;
    }
    ReadDirectoryInfo(tif, info);
    info.FrameCount = options.Frame + 1;
    if (!CheckImageSize(uint64_t(info.Width), uint64_t(info.Height), options, error)) {
        TIFFClose(tif);
        return false;
    }
    const int width = info.Width, height = info.Height;
    if (IsPlainStripImage(tif)) {
        image = QImage(width, height, QImage::Format_RGB888);
        const bool ok = !image.isNull() && ReadPlainRows(tif, image, width, height, options);
        TIFFClose(tif);
        if (!ok) {
            error = image.isNull() ? TImageError::TooLarge : TImageError::Damaged;
            image = QImage();
        }
        return ok;
    }
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) {
        TIFFClose(tif);
        error = TImageError::Unsupported;
        return false;
    }
    // libtiff's RGBA interface gives premultiplied 0xAABBGGRR words, top row first here; they
    // become the output in the same buffer, so the picture exists once.
    const size_t rasterBytes = size_t(width) * size_t(height) * 4;
    auto* raster = static_cast<uint8_t*>(std::malloc(rasterBytes));
    if (!raster) {
        TIFFClose(tif);
        error = TImageError::TooLarge;
        return false;
    }
    const bool ok = ReadRaster(tif, width, height, reinterpret_cast<uint32_t*>(raster), options);
    TIFFClose(tif);
    if (!ok) {
        std::free(raster);
        error = TImageError::Damaged;
        return false;
    }
    const bool alpha = info.HasAlpha;
    const qsizetype stride = alpha ? qsizetype(width) * 4 : (qsizetype(width) * 3 + 3) / 4 * 4;
    ConvertRasterInPlace(raster, width, height, alpha, stride);
    image = QImage(raster, width, height, stride,
                   alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888, FreeRaster, raster);
    if (image.isNull()) {
        std::free(raster);
        error = TImageError::TooLarge;
        return false;
    }
    return true;
}
