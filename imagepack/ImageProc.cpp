/*
 * Implements the picture edits declared alongside it: flips, quarter and free rotations, crops,
 * per-pixel colour operations and Gaussian filters over QImage. Each public function first brings
 * the picture into a format its loops can address byte by byte: WholeBytePixels for geometry, Argb
 * for free rotation and crops, ColourForm for colour and filters. It then clips the optional area
 * with Clipped and takes the writable buffer once, before handing row ranges to ForRowChunks with
 * a cost estimate. Its callback may run on several threads, each writing only its own rows. Colour
 * operations go through ForEachPixel, mostly as 256-entry tables via ApplyTables, and blur and
 * sharpen go through Filtered, which streams rows from GaussianRows into a combine step.
 */
#include "imagepack/ImageProc.h"

#include "imagepack/ImageLimits.h"
#include "imagepack/RowChunks.h"
#include "platform/DecimalText.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Degrees become radians throughout as degrees * kPi / 180.
constexpr double kPi = 3.14159265358979323846;

// The picture in a form whose pixels are whole bytes: formats of 8 bits a pixel and more are kept,
// the packed ones of 1 bit become 32-bit colour.
QImage WholeBytePixels(const QImage& image) {
    // Depths 8, 16, 24, 32, 48, 64 and 128 pass, giving the byte counts 1, 2, 3, 4, 6, 8 and 16
    // that ForPixelBytes dispatches on. Indexed8 is kept too, so geometry moves palette indices
    // and BlankLike carries the palette over.
    if (image.depth() >= 8 && image.depth() % 8 == 0) {
        return image;
    }
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                         : QImage::Format_RGB32);
}

// A new picture, its pixels not yet written, in huge pages where it spans them: a 24-megapixel
// result would otherwise take tens of thousands of page faults, which can cost more than the work.
QImage NewPicture(int width, int height, QImage::Format format) {
    QImage out(width, height, format);
    if (!out.isNull()) {
        AdviseLargeBuffer(out.bits(), size_t(out.sizeInBytes()));
    }
    return out;
}

// A new picture of the format (and colour table) of `like`.
QImage BlankLike(const QImage& like, int width, int height) {
    QImage out = NewPicture(width, height, like.format());
    // Indexed8 pixels are indices into the palette; a newly made QImage of that format has an
    // empty colour table, so without this copy the turned picture would lose its colours.
    if (!out.isNull() && like.format() == QImage::Format_Indexed8) {
        out.setColorTable(like.colorTable());
    }
    return out;
}

QRect Clipped(const QImage& image, QRect area) {
    // A null area means the whole picture; otherwise only the overlap counts, e.g. (-10, -10, 50 x
    // 50) on a 100 x 100 picture gives (0, 0, 40 x 40). A result that is empty makes callers
    // return the picture untouched.
    return area.isNull() ? image.rect() : area.intersected(image.rect());
}

// Writes out(x', y') from the source pixel a quarter turn maps there, for `Bytes`-byte pixels.
// Output rows are done in bands of 16, so each source row is read in runs of 16 pixels.
template <int Bytes> void TurnQuarter(const QImage& in, QImage& out, bool counterClockwise) {
    // The output is the source turned, so ow equals h and oh equals w. Example, counter-clockwise
    // on a 4 x 3 source: out(0, 0) takes in(3, 0), so the top-right pixel lands top-left.
    const int w = in.width(), h = in.height();
    const int ow = out.width(), oh = out.height();
    const uint8_t* src = in.constBits();
    const qsizetype srcStride = in.bytesPerLine();
    uint8_t* dst = out.bits();
    const qsizetype dstStride = out.bytesPerLine();
    // The cost passed grows with the bytes moved, so ForRowChunks can judge how far to split the
    // rows.
    ForRowChunks(oh, uint64_t(ow) * uint64_t(oh) * Bytes / 4, [&](int first, int end) {
        constexpr int kBand = 16;
        for (int y0 = first; y0 < end; y0 += kBand) {
            const int y1 = std::min(end, y0 + kBand);
            for (int x = 0; x < ow; ++x) {
                // Counter-clockwise: out(x', y') = in(w - 1 - y', x'); clockwise:
                // out(x', y') = in(y', h - 1 - x').
                const uint8_t* row = src + (counterClockwise ? x : h - 1 - x) * srcStride;
                for (int y = y0; y < y1; ++y) {
                    const int sx = counterClockwise ? w - 1 - y : y;
                    std::memcpy(dst + y * dstStride + qsizetype(x) * Bytes,
                                row + qsizetype(sx) * Bytes, Bytes);
                }
            }
        }
    });
}

// Output row y is source row h - 1 - y read backwards, e.g. with w = 3, d[0] takes s[2] and d[2]
// takes s[0]; no row is read and written by two chunks.
template <int Bytes> void TurnHalf(const QImage& in, QImage& out) {
    const int w = in.width(), h = in.height();
    const uint8_t* src = in.constBits();
    const qsizetype srcStride = in.bytesPerLine();
    uint8_t* dst = out.bits(); // once, before the helpers start: scanLine() would detach in each
    const qsizetype dstStride = out.bytesPerLine();
    ForRowChunks(h, uint64_t(w) * uint64_t(h) * Bytes / 4, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint8_t* s = src + (h - 1 - y) * srcStride;
            uint8_t* d = dst + y * dstStride;
            for (int x = 0; x < w; ++x) {
                std::memcpy(d + qsizetype(x) * Bytes, s + qsizetype(w - 1 - x) * Bytes, Bytes);
            }
        }
    });
}

// Swaps pixels pairwise from both ends of the inclusive span [x0, x1] inward; with x0 = 2 and x1 =
// 6 it swaps (2, 6) and (3, 5) and leaves 4 in place.
template <int Bytes> void MirrorRow(uint8_t* row, int x0, int x1) {
    uint8_t t[Bytes];
    for (int a = x0, b = x1; a < b; ++a, --b) {
        std::memcpy(t, row + qsizetype(a) * Bytes, Bytes);
        std::memcpy(row + qsizetype(a) * Bytes, row + qsizetype(b) * Bytes, Bytes);
        std::memcpy(row + qsizetype(b) * Bytes, t, Bytes);
    }
}

// Turns a runtime pixel size into a compile-time constant so the copy loops use fixed-size memcpy.
// Sizes not listed call nothing and return false.
template <typename TFn> bool ForPixelBytes(int bytes, const TFn& fn) {
    switch (bytes) {
    case 1:
        fn(std::integral_constant<int, 1>());
        return true;
    case 2:
        fn(std::integral_constant<int, 2>());
        return true;
    case 3:
        fn(std::integral_constant<int, 3>());
        return true;
    case 4:
        fn(std::integral_constant<int, 4>());
        return true;
    case 6:
        fn(std::integral_constant<int, 6>());
        return true;
    case 8:
        fn(std::integral_constant<int, 8>());
        return true;
    case 16:
        fn(std::integral_constant<int, 16>());
        return true;
    default:
        return false;
    }
}

// The picture with 32-bit pixels (ARGB32 with alpha, else RGB32), as the free rotation reads it.
QImage Argb(const QImage& image) {
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) {
        return image;
    }
    // RGB888 stores R, G and B as consecutive bytes, which is the order s[0], s[1], s[2] is read
    // below; qRgb makes every pixel opaque.
    if (image.format() == QImage::Format_RGB888) {
        // What our readers give for colour pictures: widened here, over the cores.
        QImage out = NewPicture(image.width(), image.height(), QImage::Format_RGB32);
        if (out.isNull()) {
            return out;
        }
        const uint8_t* src = image.constBits();
        uint8_t* dst = out.bits();
        const qsizetype srcStride = image.bytesPerLine(), dstStride = out.bytesPerLine();
        const int w = image.width();
        ForRowChunks(image.height(), uint64_t(w) * uint64_t(image.height()) / 4,
                     [&](int first, int end) {
                         for (int y = first; y < end; ++y) {
                             const uint8_t* s = src + y * srcStride;
                             QRgb* d = reinterpret_cast<QRgb*>(dst + y * dstStride);
                             for (int x = 0; x < w; ++x, s += 3) {
                                 d[x] = qRgb(s[0], s[1], s[2]);
                             }
                         }
                     });
        return out;
    }
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                         : QImage::Format_RGB32);
}

// The canvas size is checked against the budget before any buffer is allocated, so an oversized
// rotation costs no memory.
QImage RotateFree(const QImage& source, double degrees, const QColor& fill) {
    const TCanvasSize canvas = RotatedCanvas(source.width(), source.height(), degrees);
    if (!WithinPixelBudget(canvas.Width, canvas.Height)) {
        return QImage();
    }
    const QImage in = Argb(source);
    QImage out = NewPicture(int(canvas.Width), int(canvas.Height), in.format());
    if (in.isNull() || out.isNull()) {
        return QImage();
    }
    const bool alpha = in.hasAlphaChannel();
    // RGB32 pixels must carry alpha 0xFF, so for pictures without alpha the fill colour's own
    // alpha is dropped.
    const QRgb fillPixel = alpha ? fill.rgba() : (fill.rgb() | 0xFF000000u);
    const double radians = degrees * kPi / 180;
    const double c = std::cos(radians), s = std::sin(radians);
    const int w = in.width(), h = in.height();
    const int ow = out.width(), oh = out.height();
    // Stride counted in whole QRgb values; 32-bit scanlines are a whole number of 4-byte words, so
    // the division is exact.
    const qsizetype stride = in.bytesPerLine() / 4;
    const QRgb* src = reinterpret_cast<const QRgb*>(in.constBits());
    // Fill channels are kept in the same B, G, R, A order as the sums below, so a neighbour
    // outside the picture adds the fill with its weight.
    const float fillChannels[4] = {float(qBlue(fillPixel)), float(qGreen(fillPixel)),
                                   float(qRed(fillPixel)), float(qAlpha(fillPixel))};
    uint8_t* dst = out.bits();
    const qsizetype dstStride = out.bytesPerLine();
    ForRowChunks(oh, uint64_t(ow) * uint64_t(oh) * 16, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            QRgb* o = reinterpret_cast<QRgb*>(dst + y * dstStride);
            const double dy = y + 0.5 - oh / 2.0;
            for (int x = 0; x < ow; ++x) {
                // The target pixel's centre, turned back onto the source (pixel centres at +0.5).
                const double dx = x + 0.5 - ow / 2.0;
                // Inverse mapping: the output pixel's offset from the canvas centre is turned back
                // by the angle and placed relative to the source centre. The canvas centre pixel
                // maps to u = w / 2 - 0.5, the source centre.
                const double u = dx * c - dy * s + w / 2.0 - 0.5;
                const double v = dx * s + dy * c + h / 2.0 - 0.5;
                const double fu = std::floor(u), fv = std::floor(v);
                // Keeping fu in [-1, w - 1] (and fv likewise) means at least one of the four
                // neighbours lies inside; past that the whole 2 x 2 block is outside and the pixel
                // is plain fill.
                if (fu < -1 || fv < -1 || fu >= w || fv >= h) {
                    o[x] = fillPixel;
                    continue;
                }
                const int x0 = int(fu), y0 = int(fv);
                // The four weights sum to 1. Example u = 2.25, v = 5.5: x0 = 2, y0 = 5, ax = 0.25,
                // ay = 0.5, weights 0.375, 0.125, 0.375, 0.125.
                const float ax = float(u - fu), ay = float(v - fv);
                const float weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay,
                                          ax * ay};
                float sum[4] = {0, 0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    // Bit 0 of k selects the right-hand neighbour and bit 1 the lower one,
                    // matching the order of the weights.
                    const int sx = x0 + (k & 1), sy = y0 + (k >> 1);
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
                        for (int ch = 0; ch < 4; ++ch) {
                            sum[ch] += weights[k] * fillChannels[ch];
                        }
                        continue;
                    }
                    const QRgb p = src[sy * stride + sx];
                    sum[0] += weights[k] * float(qBlue(p));
                    sum[1] += weights[k] * float(qGreen(p));
                    sum[2] += weights[k] * float(qRed(p));
                    sum[3] += weights[k] * float(qAlpha(p));
                }
                // Float sums can drift a little past 0 or 255, hence rounding then clamping.
                auto level = [](float f) { return std::clamp(int(std::lround(f)), 0, 255); };
                o[x] =
                    qRgba(level(sum[2]), level(sum[1]), level(sum[0]), alpha ? level(sum[3]) : 255);
            }
        }
    });
    return out;
}

} // namespace

// Taken by value and written in place; WholeBytePixels keeps every format that already has
// whole-byte pixels, so the result keeps the format unless it was packed.
QImage Flip(QImage image, TFlipDirection direction, QRect area) {
    if (image.isNull()) {
        return image;
    }
    image = WholeBytePixels(image);
    const QRect r = Clipped(image, area);
    if (r.isEmpty()) {
        return image;
    }
    const int bytes = image.depth() / 8;
    if (direction == TFlipDirection::Horizontal) {
        ForPixelBytes(bytes, [&](auto b) {
            uint8_t* bits = image.bits(); // detaches once, before the helpers start
            const qsizetype stride = image.bytesPerLine();
            ForRowChunks(r.height(), uint64_t(r.width()) * uint64_t(r.height()) / 4,
                         [&](int first, int end) {
                             for (int y = first; y < end; ++y) {
                                 // QRect::right() is inclusive (left + width - 1), which is what
                                 // MirrorRow expects.
                                 MirrorRow<decltype(b)::value>(bits + (r.top() + y) * stride,
                                                               r.left(), r.right());
                             }
                         });
        });
    } else {
        // Only the bytes of the area's columns are swapped, so pixels outside the area on those
        // rows stay put.
        const size_t rowBytes = size_t(r.width()) * size_t(bytes);
        const size_t offset = size_t(r.left()) * size_t(bytes);
        std::vector<uint8_t> t(rowBytes);
        // Rows swap from the outside in; with an odd row count the middle row stays. This pass
        // runs on one thread, and scanLine detaches at most once, on its first call.
        for (int a = r.top(), b = r.bottom(); a < b; ++a, --b) {
            uint8_t* ra = image.scanLine(a) + offset;
            uint8_t* rb = image.scanLine(b) + offset;
            std::memcpy(t.data(), ra, rowBytes);
            std::memcpy(ra, rb, rowBytes);
            std::memcpy(rb, t.data(), rowBytes);
        }
    }
    return image;
}

QImage RotateQuarterTurns(const QImage& image, int quarterTurns) {
    // Normalises any count, negative included, to 0..3: -1 gives 3 and -5 gives ((-1) + 4) % 4 =
    // 3.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (image.isNull() || turns == 0) {
        return image;
    }
    const QImage in = WholeBytePixels(image);
    // One or three quarter turns exchange width and height; a half turn keeps them.
    const bool swapSides = turns != 2;
    QImage out =
        BlankLike(in, swapSides ? in.height() : in.width(), swapSides ? in.width() : in.height());
    if (out.isNull()) {
        return QImage();
    }
    ForPixelBytes(in.depth() / 8, [&](auto b) {
        constexpr int kBytes = decltype(b)::value;
        if (turns == 2) {
            TurnHalf<kBytes>(in, out);
        } else {
            // Three counter-clockwise quarters are one clockwise quarter, so turns == 3 takes the
            // clockwise path.
            TurnQuarter<kBytes>(in, out, turns == 1);
        }
    });
    // Resolution is swapped with the sides so the physical size of the picture is kept.
    out.setDotsPerMeterX(swapSides ? in.dotsPerMeterY() : in.dotsPerMeterX());
    out.setDotsPerMeterY(swapSides ? in.dotsPerMeterX() : in.dotsPerMeterY());
    return out;
}

TCanvasSize RotatedCanvas(int width, int height, double degrees) {
    const double a = ReduceAngle(degrees);
    // Multiples of 90 give exact sizes, swapped for odd multiples: 270 gives fmod(270, 180) = 90
    // and so a swap.
    if (std::fmod(a, 90.0) == 0) {
        const bool swap = std::fmod(a, 180.0) != 0;
        return {swap ? height : width, swap ? width : height};
    }
    const double radians = a * kPi / 180;
    const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
    // A hair below a whole number is that number: the box of an exact fit is not a pixel wider.
    constexpr double kSlack = 1e-6;
    // Example: 100 x 50 at 30 degrees gives c = 0.866 and s = 0.5, so 86.6 + 25 = 111.6 rounds up
    // to 112 and 50 + 43.3 = 93.3 rounds up to 94.
    return {int64_t(std::ceil(width * c + height * s - kSlack)),
            int64_t(std::ceil(width * s + height * c - kSlack))};
}

QImage Rotate(const QImage& image, double degrees, const QColor& fill) {
    const double a = ReduceAngle(degrees);
    if (image.isNull() || a == 0) {
        return image;
    }
    if (std::fmod(a, 90.0) == 0) {
        // An exact multiple of 90 takes the lossless path: 90 gives one counter-clockwise quarter
        // and 270 gives three, i.e. one clockwise.
        return RotateQuarterTurns(image, int(a / 90));
    }
    return RotateFree(image, a, fill);
}

QImage CropImage(const QImage& image, QRect rect, const QColor& fill) {
    if (image.isNull() || rect.isEmpty() || !WithinPixelBudget(rect.width(), rect.height())) {
        return QImage();
    }
    // A rectangle wholly inside gives an exact copy in the source format; only a rectangle
    // reaching outside changes the format to 32-bit colour.
    if (image.rect().contains(rect)) {
        return image.copy(rect);
    }
    // A canvas larger than the picture: 32-bit colour, so any fill colour can be held.
    const QImage in = Argb(image);
    QImage out = NewPicture(rect.width(), rect.height(), in.format());
    if (out.isNull()) {
        return QImage();
    }
    out.fill(in.hasAlphaChannel() ? fill.rgba() : (fill.rgb() | 0xFF000000u));
    const QRect inside = rect.intersected(in.rect());
    // Each row of the overlap is copied at its shifted place. Example: a 100 x 80 picture and rect
    // (-10, -10, 120 x 100) copy source row y to output row y + 10 at byte offset 10 * 4. A
    // rectangle wholly outside leaves the canvas all fill.
    for (int y = inside.top(); y <= inside.bottom() && !inside.isEmpty(); ++y) {
        std::memcpy(out.scanLine(y - rect.top()) + qsizetype(inside.left() - rect.left()) * 4,
                    in.constScanLine(y) + qsizetype(inside.left()) * 4, size_t(inside.width()) * 4);
    }
    return out;
}

// --- Colour ---

namespace {

// Where R, G, B (and alpha) sit in a pixel of the formats the colour operations write in place.
struct TLayout {
    int Bytes = 4;
    int R = 2, G = 1, B = 0;
    int A = -1;
};

// The picture in a form the colour operations write directly (8-bit channels, straight alpha),
// and where its channels are. Other formats become 32-bit colour.
QImage ColourForm(QImage image, TLayout& layout) {
    // Byte-ordered formats are written as they are; only their channel offsets differ.
    switch (image.format()) {
    case QImage::Format_RGB888:
        layout = {3, 0, 1, 2, -1};
        return image;
    case QImage::Format_BGR888:
        layout = {3, 2, 1, 0, -1};
        return image;
    case QImage::Format_RGBX8888:
        layout = {4, 0, 1, 2, -1};
        return image;
    case QImage::Format_RGBA8888:
        layout = {4, 0, 1, 2, 3};
        return image;
    default:
        break;
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // ARGB32 and RGB32 hold one native 32-bit 0xAARRGGBB value, so which byte holds which channel
    // depends on the machine's byte order.
    const TLayout argb = {4, 2, 1, 0, 3};
#else
    const TLayout argb = {4, 1, 2, 3, 0};
#endif
    layout = argb;
    if (image.format() == QImage::Format_RGB32) {
        layout.A = -1;
        return image;
    }
    // Premultiplied and other alpha formats become straight ARGB32, so the colour maths sees
    // unscaled channel values.
    if (image.hasAlphaChannel()) {
        return image.format() == QImage::Format_ARGB32
                   ? image
                   : image.convertToFormat(QImage::Format_ARGB32);
    }
    layout.A = -1;
    return image.convertToFormat(QImage::Format_RGB32);
}

// Rounds to nearest with halves away from zero, then clamps: Level(-3.2) is 0 and Level(127.5) is
// 128.
uint8_t Level(double v) {
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

// Calls fn(pixel, layout) for every pixel of `area`, rows shared over the cores. `cost` is the
// work of one pixel in the resampler's units.
template <typename TFn>
QImage ForEachPixel(QImage image, QRect area, TLayout& layout, uint64_t cost, const TFn& fn) {
    if (image.isNull()) {
        return image;
    }
    image = ColourForm(std::move(image), layout);
    const QRect r = Clipped(image, area);
    if (r.isEmpty()) {
        return image;
    }
    uint8_t* bits = image.bits(); // detaches once, before the helpers start
    const qsizetype stride = image.bytesPerLine();
    const int bytes = layout.Bytes;
    ForRowChunks(r.height(), uint64_t(r.width()) * uint64_t(r.height()) * cost,
                 [&](int first, int end) {
                     const TLayout l = layout; // a local copy: the byte writes cannot alias it
                     for (int y = first; y < end; ++y) {
                         uint8_t* p = bits + (r.top() + y) * stride + qsizetype(r.left()) * bytes;
                         for (int x = 0; x < r.width(); ++x, p += bytes) {
                             fn(p, l);
                         }
                     }
                 });
    return image;
}

// One table per channel, applied to R, G and B.
QImage ApplyTables(QImage image, QRect area, const uint8_t (&red)[256], const uint8_t (&green)[256],
                   const uint8_t (&blue)[256]) {
    TLayout layout;
    // Only R, G and B go through the tables, so alpha bytes are never touched.
    return ForEachPixel(std::move(image), area, layout, 1, [&](uint8_t* p, const TLayout& l) {
        p[l.R] = red[p[l.R]];
        p[l.G] = green[p[l.G]];
        p[l.B] = blue[p[l.B]];
    });
}

void Identity(uint8_t (&table)[256]) {
    for (int v = 0; v < 256; ++v) {
        table[v] = uint8_t(v);
    }
}

struct THsl {
    double H, S, L;
};

// Takes channels in 0..1 and gives H in degrees [0, 360) with S and L in 0..1. Example (1, 0.5,
// 0): l = 0.5, d = 1, s = 1, h = 0.5 sextants, i.e. 30 degrees. Grey input gives H = 0 and S = 0.
THsl ToHsl(double r, double g, double b) {
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 2;
    if (mx == mn) {
        return {0, 0, l};
    }
    const double d = mx - mn;
    const double s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    double h;
    if (mx == r) {
        // When red is largest and blue exceeds green the ratio is negative; adding 6 puts the hue
        // between 300 and 360 degrees.
        h = (g - b) / d + (g < b ? 6 : 0);
    } else if (mx == g) {
        h = (b - r) / d + 2;
    } else {
        h = (r - g) / d + 4;
    }
    return {h * 60, s, l};
}

// t lies within -1/3..4/3 here, so one wrap into 0..1 is enough. The pieces rise from p to q, hold
// q, then fall back to p.
double HueToChannel(double p, double q, double t) {
    if (t < 0) {
        t += 1;
    }
    if (t > 1) {
        t -= 1;
    }
    if (t < 1.0 / 6) {
        return p + (q - p) * 6 * t;
    }
    if (t < 0.5) {
        return q;
    }
    if (t < 2.0 / 3) {
        return p + (q - p) * (2.0 / 3 - t) * 6;
    }
    return p;
}

// q and p are the largest and smallest channel values. Example H = 30, S = 1, L = 0.5: q = 1, p =
// 0, h = 1/12, giving r = 1, g = 0.5, b = 0, the inverse of the ToHsl example.
void FromHsl(const THsl& c, double& r, double& g, double& b) {
    if (c.S == 0) {
        r = g = b = c.L;
        return;
    }
    const double q = c.L < 0.5 ? c.L * (1 + c.S) : c.L + c.S - c.L * c.S;
    const double p = 2 * c.L - q;
    const double h = c.H / 360;
    r = HueToChannel(p, q, h + 1.0 / 3);
    g = HueToChannel(p, q, h);
    b = HueToChannel(p, q, h - 1.0 / 3);
}

} // namespace

QImage ConvertToGray(QImage image, QRect area) {
    TLayout layout;
    return ForEachPixel(std::move(image), area, layout, 1, [&](uint8_t* p, const TLayout& l) {
        // The integer weights sum to 1000, and the added 500 rounds to nearest; pure red (255, 0,
        // 0) gives 76. The largest sum, 255500, stays well within int.
        const uint8_t y = uint8_t((299 * p[l.R] + 587 * p[l.G] + 114 * p[l.B] + 500) / 1000);
        p[l.R] = p[l.G] = p[l.B] = y;
    });
}

QImage Negative(QImage image, QRect area) {
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        table[v] = uint8_t(255 - v);
    }
    return ApplyTables(std::move(image), area, table, table, table);
}

QImage AdjustBrightnessContrastSaturation(QImage image, int brightness, int contrast,
                                          int saturation, QRect area) {
    if (brightness != 0 || contrast != 0) {
        uint8_t table[256];
        for (int v = 0; v < 256; ++v) {
            // Contrast scales about 128 and brightness then shifts. Example contrast 50,
            // brightness 10, v = 200: 72 * 1.5 + 128 + 10 = 246. Contrast -100 maps every value to
            // 128 + brightness.
            table[v] = Level((v - 128) * (100.0 + contrast) / 100 + 128 + brightness);
        }
        image = ApplyTables(std::move(image), area, table, table, table);
    }
    if (saturation == 0) {
        return image;
    }
    // k scales each channel's distance from luma: saturation -100 gives k = 0, all grey; 100 gives
    // k = 2, double the distance. This second pass runs ColourForm again on the already converted
    // picture.
    const double k = (100.0 + saturation) / 100;
    TLayout layout;
    return ForEachPixel(std::move(image), area, layout, 4, [&](uint8_t* p, const TLayout& l) {
        const double y = 0.299 * p[l.R] + 0.587 * p[l.G] + 0.114 * p[l.B];
        p[l.R] = Level(y + (p[l.R] - y) * k);
        p[l.G] = Level(y + (p[l.G] - y) * k);
        p[l.B] = Level(y + (p[l.B] - y) * k);
    });
}

QImage IntensityRGBall(QImage image, int red, int green, int blue, QRect area) {
    if (red == 0 && green == 0 && blue == 0) {
        return image;
    }
    uint8_t r[256], g[256], b[256];
    for (int v = 0; v < 256; ++v) {
        // Each table is a clamped offset: red = 40 sends 230 to 255.
        r[v] = Level(v + red);
        g[v] = Level(v + green);
        b[v] = Level(v + blue);
    }
    return ApplyTables(std::move(image), area, r, g, b);
}

QImage HSLvar(QImage image, int hue, int saturation, int lightness, QRect area) {
    if (hue == 0 && saturation == 0 && lightness == 0) {
        return image;
    }
    TLayout layout;
    return ForEachPixel(std::move(image), area, layout, 8, [&](uint8_t* p, const TLayout& l) {
        THsl c = ToHsl(p[l.R] / 255.0, p[l.G] / 255.0, p[l.B] / 255.0);
        // fmod keeps the sign of its argument, so a negative shift needs the fix below: H = 30
        // with hue = -60 gives -30, then 330.
        c.H = std::fmod(c.H + hue, 360.0);
        if (c.H < 0) {
            c.H += 360;
        }
        c.S = std::clamp(c.S * (100.0 + saturation) / 100, 0.0, 1.0);
        // Positive lightness moves L that fraction of the way to 1, negative that fraction toward
        // 0: L = 0.4 gives 0.7 at 50 and 0.2 at -50.
        c.L = std::clamp(c.L + lightness / 100.0 * (lightness > 0 ? 1 - c.L : c.L), 0.0, 1.0);
        double r, g, b;
        FromHsl(c, r, g, b);
        p[l.R] = Level(r * 255);
        p[l.G] = Level(g * 255);
        p[l.B] = Level(b * 255);
    });
}

QImage AdjustTint(QImage image, int degrees, QRect area) {
    // Any multiple of 360, negative too (-360 % 360 is 0), turns the chroma by a whole circle and
    // is skipped.
    if (degrees % 360 == 0) {
        return image;
    }
    const double t = degrees * kPi / 180, c = std::cos(t), s = std::sin(t);
    TLayout layout;
    return ForEachPixel(std::move(image), area, layout, 4, [&](uint8_t* p, const TLayout& l) {
        const double r = p[l.R], g = p[l.G], b = p[l.B];
        const double y = 0.299 * r + 0.587 * g + 0.114 * b;
        // Grey pixels give Cb = Cr = 0, since each row of coefficients sums to zero, so the turn
        // leaves greys unchanged.
        const double cb = -0.168736 * r - 0.331264 * g + 0.5 * b;
        const double cr = 0.5 * r - 0.418688 * g - 0.081312 * b;
        const double cb2 = cb * c - cr * s, cr2 = cb * s + cr * c;
        p[l.R] = Level(y + 1.402 * cr2);
        p[l.G] = Level(y - 0.344136 * cb2 - 0.714136 * cr2);
        p[l.B] = Level(y + 1.772 * cb2);
    });
}

QImage GammaCorrect(QImage image, double gamma, TChannels channels, QRect area) {
    if (!std::isfinite(gamma) || gamma <= 0 || gamma == 1 ||
        !(channels.Red || channels.Green || channels.Blue)) {
        return image;
    }
    uint8_t curve[256], same[256];
    Identity(same);
    for (int v = 0; v < 256; ++v) {
        // Example gamma 2, v = 64: 255 * sqrt(0.251) = 127.75, rounded to 128. Channels not chosen
        // use the identity table `same`.
        curve[v] = Level(255 * std::pow(v / 255.0, 1 / gamma));
    }
    return ApplyTables(std::move(image), area, channels.Red ? curve : same,
                       channels.Green ? curve : same, channels.Blue ? curve : same);
}

QImage RemoveRedEyes(QImage image, QRect area) {
    TLayout layout;
    return ForEachPixel(std::move(image), area, layout, 1, [&](uint8_t* p, const TLayout& l) {
        const int r = p[l.R], g = p[l.G], b = p[l.B];
        // Integer form of R > 1.5 x max(G, B). Example (200, 60, 40): 400 > 180, so R becomes 50.
        if (r > 64 && 2 * r > 3 * std::max(g, b)) {
            p[l.R] = uint8_t((g + b) / 2);
        }
    });
}

// --- Neighbourhood filters ---

namespace {

// Normalised Gaussian weights of sigma, radius ceil(3 sigma). Each weight is the Gaussian taken
// at the pixel's centre and a third of a pixel to either side, which follows its area over the
// pixel when sigma is small (a plain sample at sigma 0.5 puts almost everything on one pixel).
std::vector<float> GaussianWeights(double sigma) {
    // The radius is at least 1, so the kernel always spans three or more pixels; sigma 0.5 gives
    // radius 2 and five weights.
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> w(size_t(2 * radius + 1));
    double sum = 0;
    for (int k = -radius; k <= radius; ++k) {
        double v = 0;
        for (int j = -1; j <= 1; ++j) {
            // Three samples per pixel, at k - 1/3, k and k + 1/3; normalising by the total makes
            // their mean the weight.
            const double d = k + j / 3.0;
            v += std::exp(-d * d / (2 * sigma * sigma));
        }
        w[size_t(k + radius)] = v;
        sum += v;
    }
    std::vector<float> out(w.size());
    for (size_t k = 0; k < w.size(); ++k) {
        out[k] = float(w[k] / sum);
    }
    return out;
}

// The separable Gaussian of the rows of `area`: calls sink(y, blurred) for each of its rows, from
// several threads, where `blurred` holds every byte of the area's pixels of row y as floats. The
// picture's edges are replicated; neighbours outside the area are read from the picture. Rows
// are done in bands, each keeping only the horizontally filtered rows its window needs.
template <typename TSink>
void GaussianRows(const QImage& in, const QRect& area, int bytes, const std::vector<float>& w,
                  const TSink& sink) {
    // Horizontal pass: each source row is expanded into `pad` and filtered. Vertical pass: a ring
    // of `taps` filtered rows slides down the band, so each filtered row is computed once per
    // band.
    const int radius = int(w.size() - 1) / 2;
    const int taps = int(w.size());
    const int width = in.width(), height = in.height();
    const size_t rowLen = size_t(area.width()) * size_t(bytes);
    // Source column of every padded position, clamped to the picture: with area.left() = 0 and
    // radius 2, the first three entries are all 0, replicating the left edge.
    std::vector<int> columns(size_t(area.width() + 2 * radius));
    for (size_t i = 0; i < columns.size(); ++i) {
        columns[i] = std::clamp(area.left() - radius + int(i), 0, width - 1);
    }
    // Each band re-filters 2 x radius rows above and below its own, so bands are at least 8 radii
    // tall to keep that overhead small.
    const int band = std::max(64, 8 * radius);
    const int bands = (area.height() + band - 1) / band;
    const uint8_t* bits = in.constBits();
    const qsizetype stride = in.bytesPerLine();
    ForRowChunks(bands, uint64_t(rowLen) * uint64_t(area.height()) * uint64_t(taps) / 2,
                 [&](int firstBand, int endBand) {
                     // Scratch buffers belong to one chunk, so threads never share them.
                     std::vector<float> pad(columns.size() * size_t(bytes));
                     std::vector<float> ring(size_t(taps) * rowLen);
                     std::vector<float> acc(rowLen);
                     auto horizontal = [&](int sy, float* out) {
                         // Clamping the row replicates the top and bottom edges, as the columns
                         // table does for the sides.
                         const uint8_t* row = bits + std::clamp(sy, 0, height - 1) * stride;
                         float* p = pad.data();
                         for (const int x : columns) {
                             const uint8_t* px = row + qsizetype(x) * bytes;
                             for (int b = 0; b < bytes; ++b) {
                                 *p++ = px[b];
                             }
                         }
                         std::fill(out, out + rowLen, 0.0f);
                         for (int k = 0; k < taps; ++k) {
                             const float wk = w[size_t(k)];
                             // Tap k reads the padded row shifted by k pixels; tap `radius` lands
                             // on the pixel itself.
                             const float* src = pad.data() + size_t(k) * size_t(bytes);
                             for (size_t j = 0; j < rowLen; ++j) {
                                 out[j] += wk * src[j];
                             }
                         }
                     };
                     auto slot = [&](int sy, int base) {
                         // Row sy lives in slot (sy - base) % taps; sy is never below base, so the
                         // index is never negative. The 2 x radius + 1 rows one output needs fall
                         // in distinct slots.
                         return ring.data() + size_t((sy - base) % taps) * rowLen;
                     };
                     for (int b = firstBand; b < endBand; ++b) {
                         const int y0 = area.top() + b * band;
                         const int y1 = std::min(area.top() + area.height(), y0 + band);
                         const int base = y0 - radius;
                         // Preloads the 2 x radius rows above y0 + radius; each output row then
                         // filters just one new row, y + radius, into the slot of the row no
                         // longer needed. Example radius 2, y0 = 0: rows -2..1 are preloaded, then
                         // y = 0 adds row 2.
                         for (int sy = base; sy < y0 + radius; ++sy) {
                             horizontal(sy, slot(sy, base));
                         }
                         for (int y = y0; y < y1; ++y) {
                             horizontal(y + radius, slot(y + radius, base));
                             std::fill(acc.begin(), acc.end(), 0.0f);
                             for (int k = 0; k < taps; ++k) {
                                 const float wk = w[size_t(k)];
                                 const float* src = slot(y - radius + k, base);
                                 for (size_t j = 0; j < rowLen; ++j) {
                                     acc[j] += wk * src[j];
                                 }
                             }
                             // `acc` covers the area's columns only, every byte of each pixel
                             // including alpha.
                             sink(y, acc.data());
                         }
                     }
                 });
}

uint8_t LevelOf(float v) {
    // Clamps, then adds 0.5 before truncating, which rounds to nearest since the value is never
    // negative.
    return uint8_t(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// A new picture like `in` with every pixel outside `area` copied, for a filter to fill the area.
QImage CopyOutside(const QImage& in, const QRect& area, int bytes) {
    QImage out = NewPicture(in.width(), in.height(), in.format());
    if (out.isNull()) {
        return out;
    }
    for (int y = 0; y < in.height(); ++y) {
        const uint8_t* s = in.constScanLine(y);
        uint8_t* d = out.scanLine(y);
        if (y < area.top() || y > area.bottom()) {
            std::memcpy(d, s, size_t(in.width()) * size_t(bytes));
            continue;
        }
        std::memcpy(d, s, size_t(area.left()) * size_t(bytes));
        const size_t right = size_t(area.right() + 1) * size_t(bytes);
        std::memcpy(d + right, s + right, size_t(in.width()) * size_t(bytes) - right);
    }
    return out;
}

// Runs the Gaussian of sigma over `area` and writes combine(original, blurred) into the colour
// bytes of a new picture; the other bytes (alpha) and the pixels outside the area are copied.
template <typename TCombine>
QImage Filtered(QImage image, double sigma, QRect area, const TCombine& combine) {
    TLayout layout;
    image = ColourForm(std::move(image), layout);
    const QRect r = Clipped(image, area);
    if (r.isEmpty()) {
        return image;
    }
    QImage out = CopyOutside(image, r, layout.Bytes);
    if (out.isNull()) {
        return QImage();
    }
    bool colour[4] = {false, false, false, false};
    // Marks the byte positions of R, G and B; alpha bytes are copied from the original instead of
    // blurred.
    colour[layout.R] = colour[layout.G] = colour[layout.B] = true;
    const int bytes = layout.Bytes;
    const uint8_t* src = image.constBits();
    uint8_t* dst = out.bits();
    const qsizetype srcStride = image.bytesPerLine(), dstStride = out.bytesPerLine();
    const qsizetype offset = qsizetype(r.left()) * bytes;
    const size_t rowLen = size_t(r.width()) * size_t(bytes);
    GaussianRows(image, r, bytes, GaussianWeights(sigma), [&](int y, const float* blurred) {
        const uint8_t* s = src + y * srcStride + offset;
        uint8_t* d = dst + y * dstStride + offset;
        for (size_t j = 0; j < rowLen; ++j) {
            // j % bytes is the byte's position within its pixel.
            d[j] = colour[j % size_t(bytes)] ? combine(s[j], blurred[j]) : s[j];
        }
    });
    return out;
}

} // namespace

QImage Blur(QImage image, double radius, QRect area) {
    if (image.isNull() || !std::isfinite(radius) || radius <= 0) {
        return image;
    }
    // Sigma is the radius itself, so radius 1 gives a kernel of radius 3.
    return Filtered(std::move(image), radius, area,
                    [](uint8_t, float blurred) { return LevelOf(blurred); });
}

QImage Sharpen(QImage image, int intensity, int neighbourhood, QRect area) {
    if (image.isNull() || intensity == 0 || neighbourhood < 1) {
        return image;
    }
    // intensity 50 gives gain 2: v = 100 with blurred 90 becomes 100 + 2 x 10 = 120. Negative
    // intensity pulls values toward the blur.
    const float gain = float(intensity) / 25;
    return Filtered(std::move(image), neighbourhood / 2.0, area, [gain](uint8_t v, float blurred) {
        return LevelOf(float(v) + gain * (float(v) - blurred));
    });
}
