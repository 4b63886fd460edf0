/*
 * Writes a picture as a PCX file to a sink: a fixed 128-byte header, then every scan line split
 * into planes and stored raw or run-length coded, then for 8-bit pictures a 256-colour palette
 * block at the end. Indexed pictures use bits 1, 4 or 8 and are read from `indexed`; 24-bit
 * pictures are read from `rgb`. Each line is rebuilt in one reused buffer, with the planes end to
 * end, and written plane by plane. A failed sink write stops it at once with false.
 */
#include "imagepack/FormatWriters.h"
#include "platform/ByteOrder.h"

#include <vector>

namespace {

constexpr size_t kHeaderSize = 128;
constexpr uint16_t kDpi = 96;

// Appends one plane line with the format's run-length scheme: a byte of 0xC0 or above, or a run
// of two to 63 equal bytes, becomes a count byte (0xC0 + n) and the value. Runs end with the
// line, so no decoder has to carry one over.
void EncodeRleLine(const uint8_t* p, size_t size, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < size) {
        size_t run = 1;
        // The count byte keeps the run length in its low six bits, so 63 is the longest run.
        while (i + run < size && run < 63 && p[i + run] == p[i]) {
            ++run;
        }
        // A single byte below 0xC0 is written bare; e.g. 05 05 05 becomes C3 05, and a lone C5
        // becomes C1 C5.
        if (run > 1 || p[i] >= 0xC0) {
            out.push_back(uint8_t(0xC0 | run));
        }
        out.push_back(p[i]);
        i += run;
    }
}

} // namespace

bool WritePcx(const QImage* rgb, const TIndexedImage* indexed, int bits, bool rle,
              TImageSink& sink) {
    // Only one of the two source pictures is read: `rgb` for 24 bits, `indexed` otherwise.
    const int width = bits == 24 ? rgb->width() : indexed->Width;
    const int height = bits == 24 ? rgb->height() : indexed->Height;
    if (width > 65536 || height > 65536) {
        return false; // the window corners are 16-bit
    }
    // 16 colours are four one-bit planes, the layout every reader of the format knows.
    const int planes = bits == 24 ? 3 : bits == 4 ? 4 : 1;
    const int planeBits = bits == 8 || bits == 24 ? 8 : 1;
    // For example, 13 one-bit pixels need 2 bytes, and 3 eight-bit pixels need 3 bytes, padded to
    // 4.
    size_t bytesPerLine = (size_t(width) * size_t(planeBits) + 7) / 8;
    bytesPerLine += bytesPerLine & 1; // lines are an even number of bytes
    if (bytesPerLine > 0xFFFF) {
        return false;
    }

    uint8_t header[kHeaderSize] = {};
    header[0] = 0x0A;
    header[1] = 5; // version 3.0 with a 256-colour palette possible
    header[2] = rle ? 1 : 0;
    header[3] = uint8_t(planeBits);
    StoreLe16(header + 8, uint16_t(width - 1));
    StoreLe16(header + 10, uint16_t(height - 1));
    StoreLe16(header + 12, kDpi);
    StoreLe16(header + 14, kDpi);
    // Pictures of 16 colours or fewer keep their colours in the 48-byte header palette at offset
    // 16; unused entries stay zero.
    if (bits == 4 || bits == 1) {
        for (size_t i = 0; i < indexed->Palette.size() && i < 16; ++i) {
            header[16 + 3 * i] = uint8_t(qRed(indexed->Palette[i]));
            header[17 + 3 * i] = uint8_t(qGreen(indexed->Palette[i]));
            header[18 + 3 * i] = uint8_t(qBlue(indexed->Palette[i]));
        }
    }
    header[65] = uint8_t(planes);
    StoreLe16(header + 66, uint16_t(bytesPerLine));
    StoreLe16(header + 68, 1); // colour palette
    if (!sink.Write(header, sizeof header)) {
        return false;
    }

    std::vector<uint8_t> line(bytesPerLine * size_t(planes));
    std::vector<uint8_t> coded;
    coded.reserve(line.size() * 2);
    for (int y = 0; y < height; ++y) {
        // Clearing is needed because the bit-plane packing only sets bits, and the padding bytes
        // must be zero.
        std::fill(line.begin(), line.end(), 0);
        if (bits == 24) {
            const uint8_t* p = rgb->constScanLine(y);
            uint8_t* r = line.data();
            uint8_t* g = r + bytesPerLine;
            uint8_t* b = g + bytesPerLine;
            // Reads three bytes per pixel in red, green, blue order.
            for (int x = 0; x < width; ++x, p += 3) {
                r[x] = p[0];
                g[x] = p[1];
                b[x] = p[2];
            }
        } else {
            // Indexed pixels are one byte each, with rows packed `width` bytes apart.
            const uint8_t* p = indexed->Pixels.data() + size_t(y) * size_t(width);
            if (bits == 8) {
                std::copy(p, p + width, line.begin());
            } else {
                for (int x = 0; x < width; ++x) {
                    const uint8_t mask = uint8_t(0x80 >> (x & 7));
                    for (int plane = 0; plane < planes; ++plane) {
                        // Plane k holds bit k of the palette index; e.g. index 5 sets the pixel's
                        // bit in planes 0 and 2.
                        if (p[x] >> plane & 1) {
                            line[size_t(plane) * bytesPerLine + size_t(x) / 8] |= mask;
                        }
                    }
                }
            }
        }
        if (rle) {
            coded.clear();
            for (int plane = 0; plane < planes; ++plane) {
                EncodeRleLine(line.data() + size_t(plane) * bytesPerLine, bytesPerLine, coded);
            }
            if (!sink.Write(coded.data(), coded.size())) {
                return false;
            }
        } else if (!sink.Write(line.data(), line.size())) {
            return false;
        }
    }
    if (bits == 8) {
        // A marker byte followed by 768 colour bytes; entries beyond the palette's size stay
        // black.
        uint8_t palette[769] = {0x0C};
        for (size_t i = 0; i < indexed->Palette.size() && i < 256; ++i) {
            palette[1 + 3 * i] = uint8_t(qRed(indexed->Palette[i]));
            palette[2 + 3 * i] = uint8_t(qGreen(indexed->Palette[i]));
            palette[3 + 3 * i] = uint8_t(qBlue(indexed->Palette[i]));
        }
        return sink.Write(palette, sizeof palette);
    }
    return true;
}
