#include "imagepack/BmpFormat.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;
constexpr size_t kFileHeaderSize = 14;

// One colour channel of a bit-field pixel: (pixel & mask) >> shift gives 0..max.
struct TChannel {
    uint32_t Mask = 0;
    int Shift = 0;
    uint32_t Max = 0;

    explicit TChannel(uint32_t mask) : Mask(mask) {
        if (mask != 0) {
            Shift = std::countr_zero(mask);
            Max = mask >> Shift;
        }
    }
    uint8_t Get(uint32_t pixel, uint8_t absent) const {
        if (Max == 0) {
            return absent;
        }
        const uint32_t v = (pixel & Mask) >> Shift;
        return Max == 255 ? uint8_t(v) : ScaleTo8(v, Max);
    }
};

// Reads the colour table; entries beyond what the header declares stay unusable.
std::vector<TPaletteEntry> ReadPalette(const uint8_t* data, const TDibHeader& dib) {
    std::vector<TPaletteEntry> palette(dib.PaletteCount);
    for (uint32_t i = 0; i < dib.PaletteCount; ++i) {
        const uint8_t* e = data + dib.PaletteOffset + size_t(i) * dib.PaletteEntrySize;
        palette[i] = {e[2], e[1], e[0], 255};
    }
    return palette;
}

// Writes pixels of one output row, whatever the output format.
class TRowWriter {
public:
    explicit TRowWriter(QImage& image)
        : image_(image), alpha_(image.format() == QImage::Format_ARGB32) {}
    void Row(int64_t y) { row_ = image_.scanLine(int(y)); }
    void Put(int64_t x, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        if (alpha_) {
            reinterpret_cast<QRgb*>(row_)[x] = qRgba(r, g, b, a);
        } else {
            uint8_t* p = row_ + x * 3;
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }

private:
    QImage& image_;
    bool alpha_;
    uchar* row_ = nullptr;
};

// Fills the picture with one opaque colour: the first row pixel by pixel, the others as copies of
// it (Qt's own fill goes through its painter for 24-bit pictures, many times slower).
void FillOpaque(QImage& image, const TPaletteEntry& c) {
    if (image.height() == 0) {
        return;
    }
    TRowWriter out(image);
    out.Row(0);
    for (int x = 0; x < image.width(); ++x) {
        out.Put(x, c.R, c.G, c.B);
    }
    const qsizetype bytes = image.bytesPerLine();
    const uchar* first = image.constScanLine(0);
    for (int y = 1; y < image.height(); ++y) {
        std::memcpy(image.scanLine(y), first, size_t(bytes));
    }
}

bool DecodeRle(const uint8_t* data, size_t size, const TDibHeader& dib, uint64_t pixelOffset,
               const std::vector<TPaletteEntry>& palette, QImage& image, TImageError& error) {
    // Pixels that the stream skips (deltas, early ends of line) keep colour 0.
    FillOpaque(image, palette[0]);
    const bool rle8 = dib.Compression == kRle8;
    const int64_t width = dib.Width;
    const int64_t height = dib.Height;
    TRowWriter out(image);
    int64_t x = 0;
    int64_t row = 0; // in stored order: the first stored row is the bottom one unless top-down
    auto selectRow = [&] { out.Row(dib.TopDown ? row : height - 1 - row); };
    auto put = [&](uint8_t index) {
        if (index >= palette.size()) {
            return false;
        }
        const TPaletteEntry& c = palette[index];
        out.Put(x++, c.R, c.G, c.B);
        return true;
    };
    uint64_t p = pixelOffset;
    for (;;) {
        if (!InRange(size, p, 2)) {
            // The end-of-bitmap code is often left out after the last row.
            if (row >= height || (row == height - 1 && x == width)) {
                return true;
            }
            return ReadFailed(TImageError::Damaged, image, error);
        }
        const uint8_t a = data[p];
        const uint8_t b = data[p + 1];
        p += 2;
        if (a > 0) {
            // Some writers let a run go past the end of the row (to an even pixel count): the
            // pixels beyond the row are dropped. A run below the last row is damage.
            if (row >= height) {
                return ReadFailed(TImageError::Damaged, image, error);
            }
            selectRow();
            const int count = int(std::min<int64_t>(a, width - x));
            for (int i = 0; i < count; ++i) {
                const uint8_t index = rle8 ? b : ((i & 1) ? (b & 0x0F) : (b >> 4));
                if (!put(index)) {
                    return ReadFailed(TImageError::Damaged, image, error);
                }
            }
        } else if (b == 0) { // end of line
            x = 0;
            if (row < height) {
                ++row;
            }
        } else if (b == 1) { // end of bitmap
            return true;
        } else if (b == 2) { // delta: move right and up (in stored order)
            if (!InRange(size, p, 2)) {
                return ReadFailed(TImageError::Damaged, image, error);
            }
            x += data[p];
            row += data[p + 1];
            p += 2;
            if (x > width || row > height) {
                return ReadFailed(TImageError::Damaged, image, error);
            }
        } else { // absolute run of b pixels, padded to a 16-bit boundary
            const uint64_t bytes = rle8 ? b : (uint64_t(b) + 1) / 2;
            if (row >= height || !InRange(size, p, bytes)) {
                return ReadFailed(TImageError::Damaged, image, error);
            }
            selectRow();
            const int count = int(std::min<int64_t>(b, width - x));
            for (int i = 0; i < count; ++i) {
                const uint8_t v = data[p + (rle8 ? i : i / 2)];
                const uint8_t index = rle8 ? v : ((i & 1) ? (v & 0x0F) : (v >> 4));
                if (!put(index)) {
                    return ReadFailed(TImageError::Damaged, image, error);
                }
            }
            p += bytes + (bytes & 1);
        }
    }
}

} // namespace

namespace {

// The header's own fields: sizes, depth, compression, resolution and the colours it says are
// used. False when the header's size is none of the known ones or it is cut short.
bool ParseDibFields(const uint8_t* data, size_t size, size_t offset, TDibHeader& dib,
                    uint32_t& colorsUsed, bool& os2v2) {
    if (!InRange(size, offset, 4)) {
        return false;
    }
    const uint8_t* h = data + offset;
    const uint32_t hs = LoadLe32(h);
    dib.HeaderSize = hs;
    colorsUsed = 0;
    os2v2 = false;
    if (hs == 12) { // OS/2 1.x: 16-bit unsigned sizes, 3-byte palette entries
        if (!InRange(size, offset, 12)) {
            return false;
        }
        dib.Width = LoadLe16(h + 4);
        dib.Height = LoadLe16(h + 6);
        dib.BitCount = LoadLe16(h + 10);
        dib.PaletteEntrySize = 3;
        return true;
    }
    if (hs < 16 || hs > 4096 || !InRange(size, offset, hs)) {
        return false;
    }
    os2v2 = hs < 40 || hs == 64;
    dib.Width = int32_t(LoadLe32(h + 4));
    dib.Height = int32_t(LoadLe32(h + 8));
    dib.BitCount = LoadLe16(h + 14);
    if (hs >= 20) {
        dib.Compression = LoadLe32(h + 16);
    }
    if (hs >= 32) {
        dib.DpiX = LoadLe32(h + 24) * 0.0254;
        dib.DpiY = LoadLe32(h + 28) * 0.0254;
    }
    if (hs >= 36) {
        colorsUsed = LoadLe32(h + 32);
    }
    return true;
}

// The depth and the compression must go together. False with Damaged or Unsupported.
bool CheckDepthAndCompression(const TDibHeader& dib, bool os2v2, TImageError& error) {
    const int bpp = dib.BitCount;
    if (bpp == 0 || bpp == 64) {
        error = TImageError::Unsupported; // embedded JPEG or PNG, 64-bit pixels
        return false;
    }
    if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        return false;
    }
    switch (dib.Compression) {
    case kRgb:
        return true;
    case kRle8:
        return bpp == 8;
    case kRle4:
        return bpp == 4;
    case kBitFields:
    case kAlphaBitFields:
        if (os2v2) {
            error = TImageError::Unsupported; // OS/2 Huffman or 24-bit RLE
            return false;
        }
        return bpp == 16 || bpp == 32;
    default:
        error = TImageError::Unsupported;
        return false;
    }
}

// The colour masks of 16- and 32-bit pixels: in the header from version 2 on, else right after a
// 40-byte header, else the defaults. Sets the bytes the masks take after the header.
bool ReadDibMasks(const uint8_t* data, size_t size, size_t offset, TDibUse use, TDibHeader& dib,
                  uint64_t& maskBytes) {
    maskBytes = 0;
    const int bpp = dib.BitCount;
    if (bpp != 16 && bpp != 32) {
        return true;
    }
    const uint8_t* h = data + offset;
    const uint32_t hs = dib.HeaderSize;
    if (dib.Compression == kBitFields || dib.Compression == kAlphaBitFields) {
        const int count = dib.Compression == kAlphaBitFields ? 4 : 3;
        const uint8_t* m = nullptr;
        if (hs >= 52) {
            m = h + 40;
            if (hs >= 56) {
                dib.Masks[3] = LoadLe32(h + 52);
            }
        } else {
            maskBytes = uint64_t(count) * 4;
            if (!InRange(size, uint64_t(offset) + hs, maskBytes)) {
                return false;
            }
            m = h + hs;
            if (count == 4) {
                dib.Masks[3] = LoadLe32(m + 12);
            }
        }
        dib.Masks[0] = LoadLe32(m);
        dib.Masks[1] = LoadLe32(m + 4);
        dib.Masks[2] = LoadLe32(m + 8);
    } else if (bpp == 16) {
        dib.Masks[0] = 0x7C00;
        dib.Masks[1] = 0x03E0;
        dib.Masks[2] = 0x001F;
    } else {
        dib.Masks[0] = 0x00FF0000;
        dib.Masks[1] = 0x0000FF00;
        dib.Masks[2] = 0x000000FF;
        // Icons keep their alpha in the fourth byte; plain 32-bit bitmaps leave it unused.
        if (use == TDibUse::Icon) {
            dib.Masks[3] = 0xFF000000;
        }
    }
    if (bpp == 16) {
        for (uint32_t& mask : dib.Masks) {
            mask &= 0xFFFF;
        }
    }
    return true;
}

} // namespace

bool ParseDibHeader(const uint8_t* data, size_t size, size_t offset, TDibUse use, TDibHeader& dib,
                    TImageError& error) {
    dib = TDibHeader();
    error = TImageError::Damaged;
    uint32_t colorsUsed = 0;
    bool os2v2 = false;
    if (!ParseDibFields(data, size, offset, dib, colorsUsed, os2v2)) {
        return false;
    }
    if (use == TDibUse::Icon) {
        // The stored height covers the picture and its AND mask.
        const int64_t stored = dib.Height < 0 ? -dib.Height : dib.Height;
        dib.Height = stored / 2;
    } else if (dib.Height < 0) {
        dib.TopDown = true;
        dib.Height = -dib.Height;
    }
    if (dib.Width <= 0 || dib.Height <= 0 || !CheckDepthAndCompression(dib, os2v2, error)) {
        return false;
    }
    uint64_t maskBytes = 0;
    if (!ReadDibMasks(data, size, offset, use, dib, maskBytes)) {
        return false;
    }
    // Colour table: 2^bpp entries unless the header names fewer; deeper pixels may carry an
    // optional table that is skipped.
    const int bpp = dib.BitCount;
    const uint32_t hs = dib.HeaderSize;
    uint64_t entriesStored = 0;
    if (hs == 12) {
        entriesStored = bpp <= 8 ? (1u << bpp) : 0;
    } else {
        entriesStored = colorsUsed != 0 ? colorsUsed : (bpp <= 8 ? (1u << bpp) : 0);
    }
    dib.PaletteOffset = offset + hs + maskBytes;
    dib.PaletteCount = bpp <= 8 ? uint32_t(std::min<uint64_t>(entriesStored, 1u << bpp)) : 0;
    dib.HeaderEnd = dib.PaletteOffset + entriesStored * uint64_t(dib.PaletteEntrySize);
    error = TImageError::None;
    return true;
}

void DibInfo(const TDibHeader& dib, TImageInfo& info) {
    info.Width = int(std::min<int64_t>(dib.Width, INT32_MAX));
    info.Height = int(std::min<int64_t>(dib.Height, INT32_MAX));
    info.DpiX = dib.DpiX;
    info.DpiY = dib.DpiY;
    info.FrameCount = 1;
    info.HasAlpha = (dib.BitCount == 16 || dib.BitCount == 32) && dib.Masks[3] != 0;
    if (dib.BitCount <= 8) {
        info.BitsPerSample = dib.BitCount;
        info.SamplesPerPixel = 1;
    } else if (dib.BitCount == 16) {
        info.BitsPerSample = 5;
        info.SamplesPerPixel = 3;
    } else {
        info.BitsPerSample = 8;
        info.SamplesPerPixel = info.HasAlpha ? 4 : 3;
    }
}

namespace {

// Uncompressed rows: palette indexes, 24-bit BGR, or 16- and 32-bit pixels with colour masks.
bool DecodeRows(const uint8_t* data, const TDibHeader& dib, uint64_t pixelOffset, uint64_t stride,
                const std::vector<TPaletteEntry>& palette, QImage& image, TImageError& error) {
    const int bpp = dib.BitCount;
    const uint64_t width = uint64_t(dib.Width), height = uint64_t(dib.Height);
    const TChannel red(dib.Masks[0]), green(dib.Masks[1]), blue(dib.Masks[2]), alpha(dib.Masks[3]);
    TRowWriter out(image);
    for (uint64_t r = 0; r < height; ++r) {
        const uint8_t* s = data + pixelOffset + r * stride;
        out.Row(int64_t(dib.TopDown ? r : height - 1 - r));
        if (bpp <= 8) {
            const int perByte = 8 / bpp;
            const uint8_t mask = uint8_t((1u << bpp) - 1);
            for (uint64_t x = 0; x < width; ++x) {
                const int shift = 8 - bpp * int(x % perByte + 1);
                const uint8_t index = (s[x / perByte] >> shift) & mask;
                if (index >= palette.size()) {
                    return ReadFailed(TImageError::Damaged, image, error);
                }
                const TPaletteEntry& c = palette[index];
                out.Put(int64_t(x), c.R, c.G, c.B);
            }
        } else if (bpp == 24) {
            for (uint64_t x = 0; x < width; ++x, s += 3) {
                out.Put(int64_t(x), s[2], s[1], s[0]);
            }
        } else {
            for (uint64_t x = 0; x < width; ++x) {
                const uint32_t v = bpp == 16 ? LoadLe16(s + x * 2) : LoadLe32(s + x * 4);
                out.Put(int64_t(x), red.Get(v, 0), green.Get(v, 0), blue.Get(v, 0),
                        alpha.Get(v, 255));
            }
        }
    }
    return true;
}

bool AnyAlpha(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 0) {
                return true;
            }
        }
    }
    return false;
}

// Transparency of an icon from the AND mask that follows the picture: a set bit is transparent.
// A 32-bit icon whose alpha is all zero may leave the mask out: it is then opaque.
bool ApplyIconMask(const uint8_t* data, size_t size, const TDibHeader& dib, uint64_t maskOffset,
                   bool hasMask, QImage& image, TImageError& error) {
    const uint64_t width = uint64_t(dib.Width), height = uint64_t(dib.Height);
    const uint64_t maskStride = (width + 31) / 32 * 4;
    hasMask = hasMask && InRange(size, maskOffset, maskStride * height);
    if (!hasMask && dib.BitCount != 32) {
        return ReadFailed(TImageError::Damaged, image, error);
    }
    for (uint64_t r = 0; r < height; ++r) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(int(height - 1 - r)));
        const uint8_t* m = hasMask ? data + maskOffset + r * maskStride : nullptr;
        for (uint64_t x = 0; x < width; ++x) {
            const bool clear = m != nullptr && ((m[x / 8] >> (7 - x % 8)) & 1);
            row[x] = clear ? qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), 0)
                           : (row[x] | 0xFF000000u);
        }
    }
    return true;
}

} // namespace

bool DecodeDib(const uint8_t* data, size_t size, const TDibHeader& dib, uint64_t pixelOffset,
               TDibUse use, const TReadOptions& options, QImage& image, TImageError& error) {
    const bool icon = use == TDibUse::Icon;
    const int bpp = dib.BitCount;
    if (!CheckOutputSize(uint64_t(dib.Width), uint64_t(dib.Height), options, image, error)) {
        return false;
    }
    const uint64_t width = uint64_t(dib.Width);
    const uint64_t height = uint64_t(dib.Height);
    if (bpp <= 8 &&
        (dib.PaletteCount == 0 ||
         !InRange(size, dib.PaletteOffset, uint64_t(dib.PaletteCount) * dib.PaletteEntrySize))) {
        return ReadFailed(TImageError::Damaged, image, error);
    }
    const std::vector<TPaletteEntry> palette = ReadPalette(data, dib);
    const bool rle = dib.Compression == kRle8 || dib.Compression == kRle4;
    const uint64_t stride = (width * bpp + 31) / 32 * 4;
    if (!rle && !InRange(size, pixelOffset, stride * height)) {
        return ReadFailed(TImageError::Damaged, image, error);
    }
    const bool alphaPixels = (bpp == 16 || bpp == 32) && dib.Masks[3] != 0;
    // Every pixel is written below (run-length pictures fill their background first), so the
    // picture is not cleared on allocation.
    if (!AllocateImage(width, height, icon || alphaPixels, options, image, error, false)) {
        return false;
    }
    const bool decoded = rle ? DecodeRle(data, size, dib, pixelOffset, palette, image, error)
                             : DecodeRows(data, dib, pixelOffset, stride, palette, image, error);
    if (!decoded) {
        return false;
    }
    if (alphaPixels || icon) {
        const bool anyAlpha = alphaPixels && AnyAlpha(image);
        if (icon && !anyAlpha) {
            if (!ApplyIconMask(data, size, dib, pixelOffset + stride * height, !rle, image,
                               error)) {
                return false;
            }
        } else if (!icon && !anyAlpha) {
            // An alpha mask whose every value is 0 was not meant: such files show opaque.
            for (int y = 0; y < image.height(); ++y) {
                QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    row[x] |= 0xFF000000u;
                }
            }
            image.convertTo(QImage::Format_RGB888);
        }
    }
    error = TImageError::None;
    return true;
}

namespace {

// The file header and the bitmap header; false when the bytes are no bitmap file.
bool ParseBmpFile(const uint8_t* data, size_t size, TDibHeader& dib, uint64_t& pixelOffset,
                  TImageError& error) {
    error = TImageError::Unknown;
    if (size < kFileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M') {
        return false;
    }
    if (!ParseDibHeader(data, size, kFileHeaderSize, TDibUse::File, dib, error)) {
        return false;
    }
    pixelOffset = LoadLe32(data + 10);
    // A colour table that overlaps the pixels is shorter than the header implies (OS/2 files
    // often store fewer entries); an offset inside the headers means the pixels follow them.
    if (pixelOffset > dib.PaletteOffset && pixelOffset < dib.HeaderEnd) {
        dib.PaletteCount = std::min<uint32_t>(
            dib.PaletteCount, uint32_t((pixelOffset - dib.PaletteOffset) / dib.PaletteEntrySize));
    } else if (pixelOffset <= dib.PaletteOffset) {
        pixelOffset = dib.HeaderEnd;
    }
    return true;
}

} // namespace

bool ProbeBmp(const uint8_t* data, size_t size, TImageInfo& info, uint64_t) {
    TDibHeader dib;
    uint64_t pixelOffset = 0;
    TImageError error;
    if (!ParseBmpFile(data, size, dib, pixelOffset, error)) {
        // "BM" and a known header size make a bitmap file even when the header is damaged: the
        // read then reports the damage instead of an unknown format.
        const uint32_t hs = size >= kFileHeaderSize + 4 ? LoadLe32(data + kFileHeaderSize) : 0;
        if (hs != 12 && (hs < 16 || hs > 4096)) {
            return false;
        }
        return ProbeDamagedHeader(error, ioBMP, info);
    }
    info = TImageInfo();
    info.Type = ioBMP;
    DibInfo(dib, info);
    return true;
}

bool ReadBmp(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error) {
    TDibHeader dib;
    uint64_t pixelOffset = 0;
    if (!ParseBmpFile(data, size, dib, pixelOffset, error)) {
        image = QImage();
        return false;
    }
    if (options.Frame != 0) {
        return ReadFailed(TImageError::Unsupported, image, error);
    }
    info = TImageInfo();
    info.Type = ioBMP;
    DibInfo(dib, info);
    if (!DecodeDib(data, size, dib, pixelOffset, TDibUse::File, options, image, error)) {
        return false;
    }
    info.HasAlpha = image.hasAlphaChannel();
    return true;
}
