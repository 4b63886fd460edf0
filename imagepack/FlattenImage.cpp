/*
 * Converts a QImage to 24-bit RGB, blending each channel of pixels with alpha over the background
 * colour in integer arithmetic.
 */
#include "imagepack/FlattenImage.h"

#include <cstdint>

QImage FlattenToRgb888(const QImage& source, QRgb background) {
    // A null image, or one with no alpha channel, needs no blending and is only converted.
    if (source.isNull() || !source.hasAlphaChannel()) {
        return source.convertToFormat(QImage::Format_RGB888);
    }
    QImage rgb(source.size(), QImage::Format_RGB888);
    // If the allocation fails, the null image is returned.
    if (rgb.isNull()) {
        return rgb;
    }
    // Composed by hand to keep this free of a paint device dependency.
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    const int r = qRed(background), g = qGreen(background), b = qBlue(background);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uint8_t* out = rgb.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(in[x]);
            // The +127 rounds to nearest. For example, red 200 at alpha 128 over 255 gives (25600
            // + 32385 + 127) / 255 = 227.
            out[3 * x] = uint8_t((qRed(in[x]) * a + r * (255 - a) + 127) / 255);
            out[3 * x + 1] = uint8_t((qGreen(in[x]) * a + g * (255 - a) + 127) / 255);
            out[3 * x + 2] = uint8_t((qBlue(in[x]) * a + b * (255 - a) + 127) / 255);
        }
    }
    return rgb;
}
