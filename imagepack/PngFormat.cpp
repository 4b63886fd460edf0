// PNG through libpng.
#include "imagepack/ImageLimits.h"
#include "imagepack/LibraryFormats.h"
#include "platform/ByteOrder.h"

#include <cstring>
#include <vector>

#include <png.h>

namespace {

struct TPngInput {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void PngRead(png_structp png, png_bytep out, size_t length) {
    auto* in = static_cast<TPngInput*>(png_get_io_ptr(png));
    if (length > in->size - in->pos) {
        png_error(png, "truncated");
    }
    std::memcpy(out, in->data + in->pos, length);
    in->pos += length;
}

[[noreturn]] void PngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

int SamplesOfColorType(int colorType) {
    switch (colorType) {
    case 0:
        return 1; // grey
    case 2:
        return 3; // RGB
    case 3:
        return 1; // palette
    case 4:
        return 2; // grey + alpha
    case 6:
        return 4; // RGBA
    default:
        return 0;
    }
}

// The bytes of all image data chunks, walked without decoding; stops at damage or the end.
uint64_t ImageDataBytes(const uint8_t* data, size_t size) {
    uint64_t total = 0;
    for (uint64_t pos = 8; InRange(size, pos, 8);) {
        const uint64_t length = LoadBe32(data + pos);
        if (std::memcmp(data + pos + 4, "IDAT", 4) == 0) {
            total += std::min<uint64_t>(length, size - pos - 8);
        } else if (std::memcmp(data + pos + 4, "IEND", 4) == 0) {
            break;
        }
        pos += 12 + length;
    }
    return total;
}

} // namespace

bool ProbePng(const TByteSource& source, TImageInfo& info) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    uint8_t b[33];
    if (!source.ReadAt(0, b, sizeof b) || std::memcmp(b, kSignature, 8) != 0 ||
        std::memcmp(b + 12, "IHDR", 4) != 0) {
        return false;
    }
    const uint32_t width = LoadBe32(b + 16), height = LoadBe32(b + 20);
    const int samples = SamplesOfColorType(b[25]);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || samples == 0) {
        return false;
    }
    info.Type = ioPNG;
    info.Width = int(width);
    info.Height = int(height);
    info.BitsPerSample = b[24];
    info.SamplesPerPixel = samples;
    info.HasAlpha = b[25] == 4 || b[25] == 6;
    info.FrameCount = 1;
    info.Compression = b[28] ? QStringLiteral("interlaced") : QString();
    return true;
}

bool ReadPng(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error) {
    image = QImage();
    // The header's size is checked here, before libpng sees (and refuses by its own limits) it.
    TMemorySource source(data, size);
    if (!ProbePng(source, info)) {
        error = TImageError::Damaged;
        return false;
    }
    if (!CheckImageSize(uint64_t(info.Width), uint64_t(info.Height), options, error)) {
        return false;
    }
    // The image data must be long enough to inflate to every row (a filter byte and the
    // samples): a header claiming millions of rows over a few bytes is damaged, found before the
    // image is allocated.
    const uint64_t rowBits =
        uint64_t(info.Width) * uint64_t(info.BitsPerSample) * uint64_t(info.SamplesPerPixel);
    const uint64_t rawBytes = uint64_t(info.Height) * ((rowBits + 7) / 8 + 1);
    if (ImageDataBytes(data, size) * kMaxDeflateRatio + kMaxDeflateRatio < rawBytes) {
        error = TImageError::Damaged;
        return false;
    }
    TPngInput input{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) {
        error = TImageError::TooLarge;
        return false;
    }
    png_infop pngInfo = png_create_info_struct(png);
    if (!pngInfo) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = TImageError::TooLarge;
        return false;
    }
    QImage* volatile result = &image;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        *result = QImage();
        error = TImageError::Damaged;
        return false;
    }
    png_set_read_fn(png, &input, PngRead);
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    // A text or ICC chunk may not claim more memory than a sane file needs.
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_read_info(png, pngInfo);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, pngInfo, &width, &height, &bitDepth, &colorType, &interlace, nullptr,
                 nullptr);
    const bool hasTrns = png_get_valid(png, pngInfo, PNG_INFO_tRNS) != 0;
    info.Type = ioPNG;
    info.Width = int(width);
    info.Height = int(height);
    info.BitsPerSample = bitDepth;
    info.SamplesPerPixel = SamplesOfColorType(colorType);
    info.FrameCount = 1;
    info.Compression = interlace ? QStringLiteral("interlaced") : QString();
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, pngInfo, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
        info.DpiX = resX * 0.0254;
        info.DpiY = resY * 0.0254;
    }
    if (!CheckImageSize(width, height, options, error)) {
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        return false;
    }
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;
    info.HasAlpha = alpha;

    // Everything becomes 8-bit RGB, or BGRA in memory order for Format_ARGB32.
    png_set_strip_16(png);
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if (hasTrns) {
        png_set_tRNS_to_alpha(png);
    }
    if (alpha) {
        png_set_bgr(png);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, pngInfo);
    const size_t rowBytes = png_get_rowbytes(png, pngInfo);
    image = QImage(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    if (image.isNull() || rowBytes > size_t(image.bytesPerLine())) {
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        image = QImage();
        error = TImageError::TooLarge;
        return false;
    }
    // Row by row into the image itself: each pass of an interlaced file refines the rows it has
    // already written, so no table of rows and no second buffer is needed.
    TReadProgress progress(options);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, image.scanLine(int(y)), nullptr);
            progress.Rows(uint64_t(pass) * height + y + 1, uint64_t(passes) * height);
        }
    }
    png_destroy_read_struct(&png, &pngInfo, nullptr);
    progress.Finish();
    return true;
}
