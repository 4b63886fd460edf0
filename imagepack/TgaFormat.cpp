/*
 * Decodes Targa pictures, which have no signature. ParseHeader checks the 18-byte header against
 * the file's length and fills a TTgaHeader; ProbeTga and ReadTga both rely on it, and HeaderInfo
 * turns it into the reported TImageInfo. ReadTga decodes the colour map once, allocates the image
 * and walks the pixels in stored order. Each stored pixel passes through the `pixel` lambda, which
 * turns bytes into a colour, and the `store` lambda, which places it at the right spot for the
 * file's origin. Raw and run-length data share those two lambdas.
 */
#include "imagepack/TgaFormat.h"
#include "platform/ByteOrder.h"

#include <vector>

namespace {

// The fixed header. The image ID follows it, then the colour map, then the pixels.
constexpr size_t kHeaderSize = 18;

struct TTgaHeader {
    int ImageType = 0; // 1 colour-mapped, 2 true colour, 3 grey; +8 when run-length coded
    bool Rle = false;
    int Kind = 0; // ImageType without the run-length flag
    bool HasMap = false;
    uint32_t MapFirst = 0;
    uint32_t MapLength = 0;
    int MapEntryBits = 0;
    int64_t Width = 0;
    int64_t Height = 0;
    int PixelBits = 0;
    int AlphaBits = 0;
    bool RightToLeft = false;
    bool TopDown = false;
    uint64_t MapOffset = 0;
    uint64_t PixelOffset = 0;
};

// Rounds bits up to whole bytes: 15 bits take 2 bytes, 24 take 3.
int BytesOf(int bits) {
    return (bits + 7) / 8;
}

// Every field must make sense, and the file must hold the headers and enough bytes for the
// picture: without a signature, that is what keeps other files from being taken for Targa.
// `total` is the file's size, of which `data` may hold only the first bytes.
bool ParseHeader(const uint8_t* data, size_t size, uint64_t total, TTgaHeader& h) {
    h = TTgaHeader();
    if (size < kHeaderSize) {
        return false;
    }
    const int idLength = data[0];
    const int mapType = data[1];
    h.ImageType = data[2];
    // Only types 9, 10 and 11 survive the check below, so here the flag is the +8. `& 7` maps 9,
    // 10 and 11 to kinds 1, 2 and 3.
    h.Rle = h.ImageType >= 9;
    h.Kind = h.ImageType & 7;
    h.MapFirst = LoadLe16(data + 3);
    h.MapLength = LoadLe16(data + 5);
    h.MapEntryBits = data[7];
    h.Width = LoadLe16(data + 12);
    h.Height = LoadLe16(data + 14);
    h.PixelBits = data[16];
    const int descriptor = data[17];
    // The low nibble counts attribute (alpha) bits, bit 4 flips columns and bit 5 flips rows. Bits
    // 6 and 7 must be zero.
    h.AlphaBits = descriptor & 0x0F;
    h.RightToLeft = (descriptor & 0x10) != 0;
    h.TopDown = (descriptor & 0x20) != 0;

    // A zero width or height, an unknown map type or the interleave bits reject the file.
    if (mapType > 1 || (descriptor & 0xC0) != 0 || h.Width == 0 || h.Height == 0) {
        return false;
    }
    if (h.ImageType != 1 && h.ImageType != 2 && h.ImageType != 3 && h.ImageType != 9 &&
        h.ImageType != 10 && h.ImageType != 11) {
        return false;
    }
    // Without a map, every map field must be zero, except that the entry size may still name a
    // valid size.
    h.HasMap = mapType == 1;
    if (h.HasMap) {
        if (h.MapLength == 0 || (h.MapEntryBits != 15 && h.MapEntryBits != 16 &&
                                 h.MapEntryBits != 24 && h.MapEntryBits != 32)) {
            return false;
        }
    } else if (h.MapFirst != 0 || h.MapLength != 0 ||
               (h.MapEntryBits != 0 && h.MapEntryBits != 15 && h.MapEntryBits != 16 &&
                h.MapEntryBits != 24 && h.MapEntryBits != 32)) {
        return false;
    }
    // The type check above leaves kind 3 as the only one reaching `default`.
    switch (h.Kind) {
    case 1:
        if (!h.HasMap || (h.PixelBits != 8 && h.PixelBits != 16)) {
            return false;
        }
        break;
    case 2:
        if (h.PixelBits != 15 && h.PixelBits != 16 && h.PixelBits != 24 && h.PixelBits != 32) {
            return false;
        }
        break;
    default: // grey, or grey and alpha
        if (h.PixelBits != 8 && h.PixelBits != 16) {
            return false;
        }
        break;
    }
    // 15- and 24-bit pixels leave no room for attribute bits; 16- and 32-bit ones may declare up
    // to 8.
    if (h.AlphaBits > 8 || (h.PixelBits == 24 && h.AlphaBits != 0) ||
        (h.PixelBits == 15 && h.AlphaBits != 0) || (h.PixelBits == 16 && h.AlphaBits > 8)) {
        return false;
    }
    // Example: an ID of 0 bytes and 256 map entries of 24 bits give MapOffset 18, 768 map bytes
    // and PixelOffset 786.
    h.MapOffset = kHeaderSize + uint64_t(idLength);
    const uint64_t mapBytes = h.HasMap ? uint64_t(h.MapLength) * BytesOf(h.MapEntryBits) : 0;
    h.PixelOffset = h.MapOffset + mapBytes;
    if (!InRange(total, 0, h.PixelOffset)) {
        return false;
    }
    // Raw pixels must all be there; run-length data needs at least one packet per 128 pixels.
    const uint64_t pixels = uint64_t(h.Width) * uint64_t(h.Height);
    const uint64_t pixelBytes = uint64_t(BytesOf(h.PixelBits));
    // Example: 100×100 24-bit pixels need 30000 raw bytes, but only (10000+127)/128 = 79 packets
    // of 1+3 bytes, 316 bytes, when run-length coded.
    const uint64_t needed = h.Rle ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    return InRange(total, h.PixelOffset, needed);
}

void HeaderInfo(const TTgaHeader& h, TImageInfo& info) {
    info = TImageInfo();
    info.Type = ioTGA;
    info.Width = int(h.Width);
    info.Height = int(h.Height);
    // Alpha comes from the attribute bits of the pixels, or of the colour-map entries.
    const int alphaCarrier = h.Kind == 1 ? h.MapEntryBits : h.PixelBits;
    info.HasAlpha = h.AlphaBits > 0 && (alphaCarrier == 16 || alphaCarrier == 32);
    if (h.Kind == 1) {
        info.BitsPerSample = h.PixelBits;
        info.SamplesPerPixel = 1;
    } else if (h.Kind == 3) {
        info.BitsPerSample = 8;
        info.SamplesPerPixel = h.PixelBits / 8;
    } else if (h.PixelBits <= 16) {
        info.BitsPerSample = 5;
        info.SamplesPerPixel = 3;
    } else {
        info.BitsPerSample = 8;
        info.SamplesPerPixel = info.HasAlpha ? 4 : 3;
    }
}

// One stored colour (pixel or colour-map entry) of 15, 16, 24 or 32 bits.
TPaletteEntry DecodeColour(const uint8_t* p, int bits, bool alpha) {
    // In 15 and 16 bits, red is bits 10–14, green 5–9 and blue 0–4. The top bit counts as alpha
    // only in 16-bit colours that carry alpha, and then as fully on or off. Larger colours are
    // stored blue, green, red.
    switch (bits) {
    case 15:
    case 16: {
        const uint16_t v = LoadLe16(p);
        return {ScaleTo8((v >> 10) & 31, 31), ScaleTo8((v >> 5) & 31, 31), ScaleTo8(v & 31, 31),
                uint8_t(alpha && bits == 16 ? ((v & 0x8000) ? 255 : 0) : 255)};
    }
    case 24:
        return {p[2], p[1], p[0], 255};
    default:
        return {p[2], p[1], p[0], alpha ? p[3] : uint8_t(255)};
    }
}

} // namespace

bool ProbeTga(const uint8_t* data, size_t size, TImageInfo& info, uint64_t fileSize) {
    TTgaHeader h;
    // The probe may see only the first bytes of the file; the length checked against comes from
    // FileSizeOf of `size` and `fileSize` (0 by default).
    if (!ParseHeader(data, size, FileSizeOf(size, fileSize), h)) {
        return false;
    }
    HeaderInfo(h, info);
    return true;
}

bool ReadTga(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error) {
    TTgaHeader h;
    // Here `data` holds the whole file, so its size is the total the header is checked against.
    if (!ParseHeader(data, size, size, h)) {
        // Without a signature a damaged file cannot be told from a foreign one.
        return ReadFailed(TImageError::Unknown, image, error);
    }
    HeaderInfo(h, info);
    // Targa holds one picture: only frame 0 exists.
    if (options.Frame != 0) {
        return ReadFailed(TImageError::Unsupported, image, error);
    }
    const bool alpha = info.HasAlpha;
    const int pixelBytes = BytesOf(h.PixelBits);
    std::vector<TPaletteEntry> map;
    // Map entries are numbered from MapFirst; index MapFirst is map[0].
    if (h.Kind == 1) {
        map.resize(h.MapLength);
        const int entryBytes = BytesOf(h.MapEntryBits);
        for (uint32_t i = 0; i < h.MapLength; ++i) {
            map[i] =
                DecodeColour(data + h.MapOffset + uint64_t(i) * entryBytes, h.MapEntryBits, alpha);
        }
    }
    // With alpha, `store` writes one QRgb per pixel; without it, three bytes per pixel.
    if (!AllocateImage(uint64_t(h.Width), uint64_t(h.Height), alpha, options, image, error)) {
        return false;
    }
    uchar* const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();

    // The pixel in stored order: rows from the bottom unless top-down, columns from the left
    // unless right-to-left.
    auto pixel = [&](const uint8_t* p, TPaletteEntry& c) {
        if (h.Kind == 1) {
            const uint32_t index = h.PixelBits == 8 ? p[0] : LoadLe16(p);
            // The first test keeps the unsigned subtraction from wrapping. Example: with MapFirst
            // 16 and 240 entries, index 10 and index 256 are both refused.
            if (index < h.MapFirst || index - h.MapFirst >= map.size()) {
                return false;
            }
            c = map[index - h.MapFirst];
        } else if (h.Kind == 3) {
            // A 16-bit grey pixel is a grey byte followed by an alpha byte.
            c = {p[0], p[0], p[0], uint8_t(h.PixelBits == 16 && alpha ? p[1] : 255)};
        } else {
            c = DecodeColour(p, h.PixelBits, alpha);
        }
        return true;
    };
    const uint64_t width = uint64_t(h.Width), height = uint64_t(h.Height);
    auto store = [&](uint64_t n, const TPaletteEntry& c) {
        // `n` counts pixels in stored order. Example: width 4, height 3, bottom-up: n=5 gives
        // sy=1, sx=1 and lands on row 3-1-1 = 1.
        const uint64_t sy = n / width, sx = n % width;
        const int y = int(h.TopDown ? sy : height - 1 - sy);
        const int x = int(h.RightToLeft ? width - 1 - sx : sx);
        uchar* row = bits + y * bytesPerLine;
        if (alpha) {
            reinterpret_cast<QRgb*>(row)[x] = qRgba(c.R, c.G, c.B, c.A);
        } else {
            row[x * 3] = c.R;
            row[x * 3 + 1] = c.G;
            row[x * 3 + 2] = c.B;
        }
    };

    const uint64_t total = width * height;
    uint64_t p = h.PixelOffset;
    TPaletteEntry c;
    if (!h.Rle) {
        // The header check has made sure that every raw pixel is in the file.
        for (uint64_t n = 0; n < total; ++n, p += pixelBytes) {
            if (!pixel(data + p, c)) {
                return ReadFailed(TImageError::Damaged, image, error);
            }
            store(n, c);
        }
    } else {
        // Packets may run across rows; one that runs past the last pixel is damage.
        for (uint64_t n = 0; n < total;) {
            // Each packet's header byte must lie within the data.
            if (!InRange(size, p, 1)) {
                return ReadFailed(TImageError::Damaged, image, error);
            }
            const uint8_t head = data[p++];
            // The low seven bits give 1 to 128 pixels. Example: head 0x85 repeats one pixel 6
            // times.
            const uint64_t count = (head & 0x7F) + 1u;
            if (count > total - n) {
                return ReadFailed(TImageError::Damaged, image, error);
            }
            if (head & 0x80) {
                if (!InRange(size, p, pixelBytes) || !pixel(data + p, c)) {
                    return ReadFailed(TImageError::Damaged, image, error);
                }
                p += pixelBytes;
                for (uint64_t i = 0; i < count; ++i) {
                    store(n++, c);
                }
            } else {
                // A raw packet must hold all its pixels: count times pixelBytes bytes.
                if (!InRange(size, p, count * pixelBytes)) {
                    return ReadFailed(TImageError::Damaged, image, error);
                }
                for (uint64_t i = 0; i < count; ++i, p += pixelBytes) {
                    if (!pixel(data + p, c)) {
                        return ReadFailed(TImageError::Damaged, image, error);
                    }
                    store(n++, c);
                }
            }
        }
    }
    error = TImageError::None;
    return true;
}
