/*
 * Writes a BMP file with a 40-byte info header to a sink, from a 24-bit RGB picture or from an
 * indexed picture of 8, 4 or 1 bits per pixel. WriteBmp writes the two headers, then a full colour
 * table for indexed pictures, then the lines bottom-up. Lines are either packed to 32-bit strides
 * by PackLine, or run-length coded by EncodeRleLine for 8 and 4 bits. Coded lines are built in
 * full before anything is written, because their size goes into both headers.
 */
#include "imagepack/FormatWriters.h"
#include "platform/ByteOrder.h"

#include <vector>

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2;
constexpr uint32_t kPixelsPerMetre = 3780; // 96 dpi

// One line in RLE8 or RLE4 from one index per pixel: runs of one colour, and absolute runs of
// at least three pixels where no run of three starts (bytes, or two pixels to a byte in RLE4),
// padded to a 16-bit boundary.
void EncodeRleLine(const uint8_t* p, int width, bool nibbles, std::vector<uint8_t>& out) {
    int i = 0;
    while (i < width) {
        int run = 1;
        // The count byte caps a run at 255 pixels.
        while (i + run < width && run < 255 && p[i + run] == p[i]) {
            ++run;
        }
        // Two or more equal pixels become an encoded run. In RLE4 both nibbles repeat the colour,
        // so 5,5,5 becomes 3,0x55.
        if (run >= 2) {
            out.push_back(uint8_t(run));
            out.push_back(nibbles ? uint8_t(p[i] << 4 | p[i]) : p[i]);
            i += run;
            continue;
        }
        int j = i;
        // Literal pixels stop where three equal ones begin, so 1,2,3,4,4,4 gives a literal of n =
        // 3 followed by a run of three 4s.
        while (j < width && j - i < 255 &&
               !(j + 2 < width && p[j] == p[j + 1] && p[j] == p[j + 2])) {
            ++j;
        }
        const int n = j - i;
        // After a 0 byte, counts 0, 1 and 2 are the end-of-line, end-of-bitmap and delta codes.
        // Fewer than three literal pixels are therefore sent as runs of one.
        if (n < 3) {
            for (int k = 0; k < n; ++k) {
                out.push_back(1);
                out.push_back(nibbles ? uint8_t(p[i + k] << 4) : p[i + k]);
            }
            i = j;
            continue;
        }
        out.push_back(0);
        out.push_back(uint8_t(n));
        const int bytes = nibbles ? (n + 1) / 2 : n;
        for (int k = 0; k < bytes; ++k) {
            if (nibbles) {
                // With an odd count, the last byte's low nibble is 0.
                const uint8_t lo = 2 * k + 1 < n ? p[i + 2 * k + 1] : 0;
                out.push_back(uint8_t(p[i + 2 * k] << 4 | lo));
            } else {
                out.push_back(p[i + k]);
            }
        }
        // An absolute run must end on a 16-bit boundary. For 1,2,3 the bytes are 0,3,1,2,3
        // followed by a pad 0.
        if (bytes & 1) {
            out.push_back(0);
        }
        i = j;
    }
}

// An uncompressed line of `bits` per pixel, padded to 32 bits.
void PackLine(const QImage* rgb, const TIndexedImage* indexed, int y, int bits,
              std::vector<uint8_t>& line) {
    // Clearing is needed because 4- and 1-bit pixels are ORed into the bytes, and the padding must
    // stay zero.
    std::fill(line.begin(), line.end(), 0);
    if (bits == 24) {
        const uint8_t* p = rgb->constScanLine(y);
        for (int x = 0; x < rgb->width(); ++x, p += 3) {
            // BMP stores blue, green, red, while the source holds three bytes per pixel in RGB
            // order.
            line[3 * size_t(x)] = p[2];
            line[3 * size_t(x) + 1] = p[1];
            line[3 * size_t(x) + 2] = p[0];
        }
        return;
    }
    const uint8_t* p = indexed->Pixels.data() + size_t(y) * size_t(indexed->Width);
    for (int x = 0; x < indexed->Width; ++x) {
        if (bits == 8) {
            line[size_t(x)] = p[x];
        } else if (bits == 4) {
            // An even x goes in the high nibble.
            line[size_t(x) / 2] |= uint8_t(p[x] << (x & 1 ? 0 : 4));
        } else {
            // The leftmost pixel takes the top bit, and only bit 0 of the index is kept.
            line[size_t(x) / 8] |= uint8_t((p[x] & 1) << (7 - (x & 7)));
        }
    }
}

} // namespace

bool WriteBmp(const QImage* rgb, const TIndexedImage* indexed, int bits, bool rle,
              TImageSink& sink) {
    const int width = bits == 24 ? rgb->width() : indexed->Width;
    const int height = bits == 24 ? rgb->height() : indexed->Height;
    rle = rle && (bits == 8 || bits == 4);
    // The table always has 2^bits entries. At 8 bits the pixels start at 14 + 40 + 1024 = 1078.
    const uint32_t paletteEntries = bits == 24 ? 0 : 1u << bits;
    const uint32_t offBits = kFileHeaderSize + kInfoHeaderSize + 4 * paletteEntries;
    // Lines are padded to 4 bytes: a width of 10 at 4 bits gives (40 + 31) / 32 * 4 = 8.
    const uint64_t stride = (uint64_t(width) * uint64_t(bits) + 31) / 32 * 4;

    std::vector<uint8_t> line(static_cast<size_t>(stride));
    std::vector<uint8_t> coded;
    uint64_t dataSize = stride * uint64_t(height);
    if (rle) {
        // The coded size goes into the header, so the lines are coded first.
        coded.reserve(size_t(width) + 64);
        // The last line of the picture is stored first.
        for (int y = height - 1; y >= 0; --y) {
            const uint8_t* p = indexed->Pixels.data() + size_t(y) * size_t(width);
            EncodeRleLine(p, width, bits == 4, coded);
            coded.push_back(0);
            coded.push_back(y == 0 ? 1 : 0); // end of line, or end of bitmap after the last
        }
        dataSize = coded.size();
    }
    if (offBits + dataSize > 0xFFFFFFFFull) {
        return false; // the file size field has 32 bits
    }

    uint8_t header[kFileHeaderSize + kInfoHeaderSize] = {};
    header[0] = 'B';
    header[1] = 'M';
    StoreLe32(header + 2, uint32_t(offBits + dataSize));
    StoreLe32(header + 10, offBits);
    uint8_t* info = header + kFileHeaderSize;
    StoreLe32(info, kInfoHeaderSize);
    StoreLe32(info + 4, uint32_t(width));
    StoreLe32(info + 8, uint32_t(height)); // positive: the lines are stored bottom-up
    StoreLe16(info + 12, 1);
    StoreLe16(info + 14, uint16_t(bits));
    StoreLe32(info + 16, rle ? (bits == 8 ? kBiRle8 : kBiRle4) : kBiRgb);
    StoreLe32(info + 20, uint32_t(dataSize));
    StoreLe32(info + 24, kPixelsPerMetre);
    StoreLe32(info + 28, kPixelsPerMetre);
    StoreLe32(info + 32, paletteEntries);
    if (!sink.Write(header, sizeof header)) {
        return false;
    }
    if (paletteEntries > 0) {
        std::vector<uint8_t> palette(4 * size_t(paletteEntries), 0);
        // Entries past the picture's palette stay black, and palette entries past 2^bits are
        // dropped.
        for (size_t i = 0; i < indexed->Palette.size() && i < paletteEntries; ++i) {
            palette[4 * i] = uint8_t(qBlue(indexed->Palette[i]));
            palette[4 * i + 1] = uint8_t(qGreen(indexed->Palette[i]));
            palette[4 * i + 2] = uint8_t(qRed(indexed->Palette[i]));
        }
        if (!sink.Write(palette.data(), palette.size())) {
            return false;
        }
    }
    if (rle) {
        return sink.Write(coded.data(), coded.size());
    }
    for (int y = height - 1; y >= 0; --y) {
        PackLine(rgb, indexed, y, bits, line);
        if (!sink.Write(line.data(), line.size())) {
            return false;
        }
    }
    return true;
}
