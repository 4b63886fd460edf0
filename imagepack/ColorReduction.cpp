/*
 * Turns a 24-bit RGB picture into indexed pixels with a palette of 2, 16 or 256 entries. For two
 * colours, each pixel becomes black or white by IsWhitePixel. Otherwise an exact palette is tried
 * first, each new colour taking the next index. Only when the picture holds more colours than the
 * limit does the GIF library's quantiser choose the palette.
 */
#include "imagepack/ColorReduction.h"

#include <array>
#include <cstring>
#include <gif_lib.h>
#include <new>

namespace {

// The distinct colours of a picture while there are at most `limit`: an open-addressed table of
// 24-bit colours, small enough to stay in the cache.
class TColorSet {
public:
    explicit TColorSet(int limit) : limit_(limit) { keys_.fill(kEmpty); }

    // The index of the colour, added on first sight; -1 once there are more than the limit.
    int IndexOf(uint32_t rgb) {
        // A multiplicative hash whose top 10 bits pick one of the 1024 slots, followed by linear
        // probing. With at most 256 colours stored, the table is never more than a quarter full,
        // so every probe ends at an empty slot.
        uint32_t slot = (rgb * 2654435761u) >> (32 - kBits);
        while (keys_[slot] != kEmpty) {
            if (keys_[slot] == rgb) {
                return values_[slot];
            }
            slot = (slot + 1) & (kSize - 1);
        }
        // A colour not yet seen, arriving when the limit is already reached, gives -1. Indexes run
        // from 0 to limit - 1, so they fit a byte.
        if (int(colors_.size()) == limit_) {
            return -1;
        }
        keys_[slot] = rgb;
        values_[slot] = uint8_t(colors_.size());
        colors_.push_back(qRgb(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)));
        return values_[slot];
    }
    const std::vector<QRgb>& Colors() const { return colors_; }

private:
    static constexpr int kBits = 10; // 1024 slots for at most 256 colours
    static constexpr uint32_t kSize = 1u << kBits;
    // No 24-bit colour has its top byte set, so this value cannot be mistaken for a colour.
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    int limit_;
    std::array<uint32_t, kSize> keys_;
    std::array<uint8_t, kSize> values_{};
    std::vector<QRgb> colors_;
};

bool ExactPalette(const QImage& rgb, int colors, TIndexedImage& out) {
    TColorSet set(colors);
    const int w = rgb.width();
    for (int y = 0; y < rgb.height(); ++y) {
        const uint8_t* p = rgb.constScanLine(y);
        uint8_t* o = out.Pixels.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x, p += 3) {
            const int index = set.IndexOf(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            if (index < 0) {
                // Gives up at the first colour past the limit. MedianCut then overwrites every
                // index that was already written.
                return false;
            }
            o[x] = uint8_t(index);
        }
    }
    out.Palette = set.Colors();
    return true;
}

bool MedianCut(const QImage& rgb, int colors, TIndexedImage& out) {
    const size_t count = out.Pixels.size();
    // The quantiser takes separate red, green and blue planes, so the triples are split into three
    // runs of count bytes.
    std::vector<GifByteType> planes(count * 3);
    GifByteType* red = planes.data();
    GifByteType* green = red + count;
    GifByteType* blue = green + count;
    const int w = rgb.width();
    for (int y = 0; y < rgb.height(); ++y) {
        const uint8_t* p = rgb.constScanLine(y);
        const size_t row = size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x, p += 3) {
            red[row + x] = p[0];
            green[row + x] = p[1];
            blue[row + x] = p[2];
        }
    }
    std::vector<GifColorType> map(static_cast<size_t>(colors));
    // Passed in as the palette size wanted and returned as the number of entries actually made.
    int mapSize = colors;
    if (GifQuantizeBuffer(unsigned(w), unsigned(rgb.height()), &mapSize, red, green, blue,
                          out.Pixels.data(), map.data()) != GIF_OK) {
        return false;
    }
    out.Palette.clear();
    for (int i = 0; i < mapSize && i < colors; ++i) {
        out.Palette.push_back(qRgb(map[size_t(i)].Red, map[size_t(i)].Green, map[size_t(i)].Blue));
    }
    // The quantiser may hand back fewer entries than indexes it used; keep every index valid.
    while (out.Palette.size() < size_t(colors)) {
        out.Palette.push_back(qRgb(0, 0, 0));
    }
    return true;
}

} // namespace

bool ReduceColors(const QImage& rgb, int colors, TIndexedImage& out) {
    out = TIndexedImage();
    // Only RGB888 pixels and the three palette sizes are accepted.
    if (rgb.format() != QImage::Format_RGB888 || rgb.isNull() ||
        (colors != 2 && colors != 16 && colors != 256)) {
        return false;
    }
    out.Width = rgb.width();
    out.Height = rgb.height();
    try {
        out.Pixels.resize(size_t(out.Width) * size_t(out.Height));
        if (colors == 2) {
            out.Palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
            for (int y = 0; y < out.Height; ++y) {
                const uint8_t* p = rgb.constScanLine(y);
                uint8_t* o = out.Pixels.data() + size_t(y) * size_t(out.Width);
                for (int x = 0; x < out.Width; ++x, p += 3) {
                    o[x] = IsWhitePixel(p[0], p[1], p[2]) ? 1 : 0;
                }
            }
            return true;
        }
        // The exact palette is preferred and the quantiser used only when it fails. A bad_alloc
        // from either path leaves out empty.
        return ExactPalette(rgb, colors, out) || MedianCut(rgb, colors, out);
    } catch (const std::bad_alloc&) {
        out = TIndexedImage();
        return false;
    }
}

QImage IndexedToRgb(const TIndexedImage& image) {
    QImage rgb(image.Width, image.Height, QImage::Format_RGB888);
    if (rgb.isNull()) {
        return rgb;
    }
    for (int y = 0; y < image.Height; ++y) {
        const uint8_t* in = image.Pixels.data() + size_t(y) * size_t(image.Width);
        uint8_t* o = rgb.scanLine(y);
        for (int x = 0; x < image.Width; ++x, o += 3) {
            // An index past the end of the palette is drawn black.
            const QRgb c = in[x] < image.Palette.size() ? image.Palette[in[x]] : 0;
            o[0] = uint8_t(qRed(c));
            o[1] = uint8_t(qGreen(c));
            o[2] = uint8_t(qBlue(c));
        }
    }
    return rgb;
}
