#include "imagepack/FormatWriters.h"
#include "platform/ByteOrder.h"

#include <cstring>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 18;
// Image types: uncompressed and run-length coded colour-mapped, true-colour and black and white.
constexpr uint8_t kColorMapped = 1, kTrueColor = 2, kBlackWhite = 3, kRleOffset = 8;

// Appends one line of pixels of `size` bytes each in run-length packets: a run packet of two to
// 128 equal pixels, or a raw packet of up to 128 pixels. Packets end with the line.
void EncodeRleLine(const uint8_t* p, int width, int size, std::vector<uint8_t>& out) {
    auto same = [&](int a, int b) {
        return std::memcmp(p + a * size, p + b * size, size_t(size)) == 0;
    };
    int i = 0;
    while (i < width) {
        int run = 1;
        while (i + run < width && run < 128 && same(i, i + run)) {
            ++run;
        }
        if (run >= 2) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), p + i * size, p + (i + 1) * size);
            i += run;
            continue;
        }
        int j = i + 1;
        while (j < width && j - i < 128 && !(j + 1 < width && same(j, j + 1))) {
            ++j;
        }
        out.push_back(uint8_t(j - i - 1));
        out.insert(out.end(), p + i * size, p + j * size);
        i = j;
    }
}

} // namespace

bool WriteTga(const QImage* rgb, const TIndexedImage* indexed, int bits, bool rle,
              TImageSink& sink) {
    const int width = bits == 24 ? rgb->width() : indexed->Width;
    const int height = bits == 24 ? rgb->height() : indexed->Height;
    if (width > 0xFFFF || height > 0xFFFF) {
        return false;
    }
    const bool mapped = bits == 8;
    uint8_t header[kHeaderSize] = {};
    header[1] = mapped ? 1 : 0;
    header[2] = uint8_t((bits == 24 ? kTrueColor
                         : mapped   ? kColorMapped
                                    : kBlackWhite) +
                        (rle ? kRleOffset : 0));
    if (mapped) {
        StoreLe16(header + 5, 256); // entries, from index 0
        header[7] = 24;             // bits per entry
    }
    StoreLe16(header + 12, uint16_t(width));
    StoreLe16(header + 14, uint16_t(height));
    header[16] = bits == 24 ? 24 : 8;
    // No alpha bits; the first line stored is the top one. Said explicitly, since readers that
    // keep the stored order would otherwise show the picture upside down.
    header[17] = 0x20;
    if (!sink.Write(header, sizeof header)) {
        return false;
    }
    if (mapped) {
        uint8_t palette[256 * 3] = {};
        for (size_t i = 0; i < indexed->Palette.size() && i < 256; ++i) {
            palette[3 * i] = uint8_t(qBlue(indexed->Palette[i]));
            palette[3 * i + 1] = uint8_t(qGreen(indexed->Palette[i]));
            palette[3 * i + 2] = uint8_t(qRed(indexed->Palette[i]));
        }
        if (!sink.Write(palette, sizeof palette)) {
            return false;
        }
    }
    const int pixelSize = bits == 24 ? 3 : 1;
    std::vector<uint8_t> line(size_t(width) * size_t(pixelSize));
    std::vector<uint8_t> coded;
    coded.reserve(line.size() + line.size() / 64 + 2);
    for (int y = 0; y < height; ++y) {
        if (bits == 24) {
            const uint8_t* p = rgb->constScanLine(y);
            for (int x = 0; x < width; ++x, p += 3) {
                line[3 * size_t(x)] = p[2];
                line[3 * size_t(x) + 1] = p[1];
                line[3 * size_t(x) + 2] = p[0];
            }
        } else {
            const uint8_t* p = indexed->Pixels.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                // Black and white is stored as grey levels 0 and 255.
                line[size_t(x)] = mapped ? p[x] : (p[x] ? 255 : 0);
            }
        }
        if (rle) {
            coded.clear();
            EncodeRleLine(line.data(), width, pixelSize, coded);
            if (!sink.Write(coded.data(), coded.size())) {
                return false;
            }
        } else if (!sink.Write(line.data(), line.size())) {
            return false;
        }
    }
    // The version 2 footer, without extension or developer areas.
    static const char kFooter[26] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";
    return sink.Write(kFooter, sizeof kFooter);
}
