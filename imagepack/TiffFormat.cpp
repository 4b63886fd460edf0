// TIFF through libtiff, every page, straight from memory or from an open file.
#include "imagepack/LibraryFormats.h"

#include <algorithm>
#include <cstring>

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
    return std::max<int>(1, int(std::min<tdir_t>(TIFFNumberOfDirectories(tif), 0x7FFFFFFF)));
}

} // namespace

bool ProbeTiffPage(const TByteSource& source, int page, TImageInfo& info) {
    TTiffHandle handle{&source, 0};
    TIFF* tif = OpenTiff(handle, 64ull * 1024 * 1024);
    if (!tif) {
        return false;
    }
    info.FrameCount = PageCount(tif);
    const bool ok = page >= 0 && page < info.FrameCount && TIFFSetDirectory(tif, tdir_t(page));
    if (ok) {
        ReadDirectoryInfo(tif, info);
    }
    TIFFClose(tif);
    return ok && info.Width > 0 && info.Height > 0;
}

bool ProbeTiff(const TByteSource& source, TImageInfo& info) {
    return ProbeTiffPage(source, 0, info);
}

bool ReadTiff(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
              TImageInfo& info, TImageError& error) {
    image = QImage();
    TMemorySource source(data, size);
    TTiffHandle handle{&source, 0};
    // Strip and tile buffers of an image within the pixel limit stay well below this.
    const uint64_t maxAlloc =
        std::min<uint64_t>(options.MaxPixels, 1ull << 32) * 16 + 16ull * 1024 * 1024;
    TIFF* tif = OpenTiff(handle, maxAlloc);
    if (!tif) {
        error = TImageError::Damaged;
        return false;
    }
    info.FrameCount = PageCount(tif);
    if (options.Frame < 0 || options.Frame >= info.FrameCount ||
        !TIFFSetDirectory(tif, tdir_t(options.Frame))) {
        TIFFClose(tif);
        error = TImageError::Damaged;
        return false;
    }
    ReadDirectoryInfo(tif, info);
    if (!CheckImageSize(uint64_t(info.Width), uint64_t(info.Height), options, error)) {
        TIFFClose(tif);
        return false;
    }
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) {
        TIFFClose(tif);
        error = TImageError::Unsupported;
        return false;
    }
    // libtiff's RGBA interface gives premultiplied 0xAABBGGRR words, top row first here.
    QImage raster(info.Width, info.Height, QImage::Format_RGBA8888_Premultiplied);
    if (raster.isNull()) {
        TIFFClose(tif);
        error = TImageError::TooLarge;
        return false;
    }
    const bool ok = TIFFReadRGBAImageOriented(tif, uint32_t(info.Width), uint32_t(info.Height),
                                              reinterpret_cast<uint32_t*>(raster.bits()),
                                              ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
    if (!ok) {
        error = TImageError::Damaged;
        return false;
    }
    image = raster.convertToFormat(info.HasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    return true;
}
