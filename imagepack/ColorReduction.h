#pragma once
// Reduction of an RGB picture to a palette of 256, 16 or 2 colours for the palette and one-bit
// outputs of the writers.
#include <QImage>
#include <QRgb>
#include <cstdint>
#include <vector>

struct TIndexedImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels; // one palette index per pixel, rows top to bottom
    std::vector<QRgb> Palette;   // at most the requested number of colours
};

// Reduces a Format_RGB888 image to at most `colors` entries (2, 16 or 256):
// - two colours are black and white (indexes 0 and 1), split at a fixed threshold of 128 on the
//   luma (0.299 R + 0.587 G + 0.114 B), with no dithering, so a scanned page stays crisp;
// - a picture that already has no more colours than asked keeps them exactly;
// - any other picture goes through giflib's median-cut quantiser (GifQuantizeBuffer), whose
//   palette is built from colours cut to 5 bits per channel.
// False when memory runs out or the quantiser fails.
bool ReduceColors(const QImage& rgb, int colors, TIndexedImage& out);

// The luma threshold of the two-colour reduction: a pixel is white when this is true.
inline bool IsWhitePixel(uint8_t r, uint8_t g, uint8_t b) {
    return 299u * r + 587u * g + 114u * b >= 128u * 1000u;
}

// The picture an indexed image shows, as Format_RGB888.
QImage IndexedToRgb(const TIndexedImage& image);
