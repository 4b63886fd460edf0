// TIFF through libtiff, every page, straight from memory or from an open file.
#include "imagepack/ImageLimits.h"
#include "imagepack/LibraryFormats.h"
#include "imagepack/TiffDirectoryBudget.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <tiffio.h>

namespace {

// libtiff reads the file through this handle. The entries of the directory it is about to read
// whose tags the reader has no use for are shown to it as kTiffSkippedTag, which the tag extender
// registers as ignored, so their values are never read; everything libtiff reads comes through
// here (the file is never mapped), so no directory escapes the measure.
struct TTiffHandle {
    explicit TTiffHandle(const TByteSource& from) : source(&from) {}
    const TByteSource* source;
    uint64_t pos = 0;
    TTiffLayout layout;
    uint64_t directory = 0;        // the measured directory libtiff may read
    std::vector<uint64_t> skipped; // where its set-aside entries start, in file order
    bool refused = false;          // libtiff went to a directory that was not measured
};

void ShowSkippedTags(const TTiffHandle& t, uint64_t start, uint8_t* bytes, size_t size) {
    uint8_t tag[2];
    t.layout.Little ? StoreLe16(tag, kTiffSkippedTag) : StoreBe16(tag, kTiffSkippedTag);
    auto it = std::lower_bound(t.skipped.begin(), t.skipped.end(), start > 0 ? start - 1 : 0);
    for (; it != t.skipped.end() && *it < start + size; ++it) {
        for (uint64_t k = 0; k < 2; ++k) {
            if (*it + k >= start && *it + k < start + size) {
                bytes[*it + k - start] = tag[k];
            }
        }
    }
}

tmsize_t TiffRead(thandle_t h, void* buffer, tmsize_t size) {
    auto* t = static_cast<TTiffHandle*>(h);
    if (size <= 0 || t->refused) {
        return 0;
    }
    const size_t n = t->source->ReadSome(t->pos, buffer, size_t(size));
    ShowSkippedTags(*t, t->pos, static_cast<uint8_t*>(buffer), n);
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

int TiffNoMap(thandle_t, void**, toff_t*) {
    return 0;
}

void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// libtiff's own FIELD_IGNORE (its private headers name it): a tag registered with it is skipped
// when a directory is read.
constexpr unsigned short kLibTiffIgnoredField = 0;

TIFFExtendProc gParentExtender = nullptr;

// Runs as libtiff sets up each directory it reads, after it has read the entries: for a TIFF of
// ours, registers the skipped tag and refuses any directory that was not measured.
void ExtendDirectory(TIFF* tif) {
    if (TIFFGetReadProc(tif) == TiffRead) {
        auto* t = static_cast<TTiffHandle*>(TIFFClientdata(tif));
        if (TIFFCurrentDirOffset(tif) != t->directory) {
            t->refused = true;
        }
        static char name[] = "SkippedTag";
        static const TIFFFieldInfo skipped[] = {{kTiffSkippedTag, TIFF_VARIABLE2, TIFF_VARIABLE2,
                                                 TIFF_UNDEFINED, kLibTiffIgnoredField, 1, 1, name}};
        TIFFMergeFieldInfo(tif, skipped, 1);
    }
    if (gParentExtender) {
        gParentExtender(tif);
    }
}

// Opens a TIFF over the source with libtiff's messages silenced and a cap on what one
// allocation may take, so a crafted strip size cannot exhaust memory. Only the header is read:
// each directory is read by ReadPage, after it is measured.
TIFF* OpenTiff(TTiffHandle& handle, uint64_t maxAlloc) {
    static std::once_flag once;
    std::call_once(once, [] { gParentExtender = TIFFSetTagExtender(ExtendDirectory); });
    if (!ReadTiffLayout(*handle.source, handle.layout)) {
        return nullptr;
    }
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(std::min<uint64_t>(maxAlloc, INT64_MAX)));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffQuiet, nullptr);
    // "h": the header only; "m": never mapped, so every byte libtiff sees passes TiffRead.
    TIFF* tif = TIFFClientOpenExt("image", "rhm", &handle, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                  TiffSize, TiffNoMap, TiffUnmap, opts);
    TIFFOpenOptionsFree(opts);
    return tif;
}

// Makes page `page`, whose directory starts at `offset`, libtiff's current directory, when the
// directory can be read and its values are within the budget. `following`: the page before it
// is the current one, so libtiff's own link leads there.
bool ReadPage(TIFF* tif, TTiffHandle& handle, int page, uint64_t offset, bool following = false) {
    if (offset == 0 || page < 0 || page >= kMaxTiffPages) {
        return false;
    }
    TTiffDirectoryCost cost = MeasureTiffDirectory(*handle.source, handle.layout, offset);
    if (!cost.WithinBudget()) {
        return false;
    }
    handle.directory = offset;
    handle.skipped = std::move(cost.SkippedEntries);
    const bool read = following ? TIFFReadDirectory(tif) : TIFFSetDirectory(tif, tdir_t(page));
    handle.skipped.clear();
    return read && !handle.refused;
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

bool ProbeTiffPage(const TByteSource& source, int page, TImageInfo& info) {
    TTiffHandle handle(source);
    TIFF* tif = OpenTiff(handle, kMaxTiffProbeAlloc);
    if (!tif) {
        return false;
    }
    const bool ok = ReadPage(tif, handle, page, TiffPageOffset(source, handle.layout, page));
    if (ok) {
        ReadDirectoryInfo(tif, info);
    }
    TIFFClose(tif);
    return ok && info.Width > 0 && info.Height > 0;
}

bool ProbeTiffPages(const TByteSource& source, int maxPages, std::vector<TImageInfo>& pages) {
    pages.clear();
    TTiffHandle handle(source);
    TIFF* tif = OpenTiff(handle, kMaxTiffProbeAlloc);
    if (!tif) {
        return false;
    }
    const std::vector<uint64_t> offsets =
        TiffPageOffsets(source, handle.layout, std::min(maxPages, kMaxTiffPages));
    for (size_t page = 0; page < offsets.size(); ++page) {
        if (!ReadPage(tif, handle, int(page), offsets[page], page > 0)) {
            break;
        }
        TImageInfo info;
        ReadDirectoryInfo(tif, info);
        pages.push_back(std::move(info));
    }
    TIFFClose(tif);
    return !pages.empty() && pages[0].Width > 0 && pages[0].Height > 0;
}

bool ProbeTiff(const TByteSource& source, TImageInfo& info) {
    TTiffHandle handle(source);
    TIFF* tif = OpenTiff(handle, kMaxTiffProbeAlloc);
    if (!tif) {
        return false;
    }
    if (!ReadPage(tif, handle, 0, handle.layout.FirstDirectory)) {
        TIFFClose(tif);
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
    TTiffHandle handle(source);
    // libtiff's strip or tile buffer is the one working buffer besides the picture.
    TIFF* tif = OpenTiff(handle, std::max<uint64_t>(WorkingBudget(options), kMiB));
    if (!tif) {
        error = TImageError::Damaged;
        return false;
    }
    // Only the directories up to the page are walked; the probe is what counts them all.
    if (!ReadPage(tif, handle, options.Frame,
                  TiffPageOffset(source, handle.layout, options.Frame))) {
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
