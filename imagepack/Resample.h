#pragma once
// One separable resampler with a table of filter kernels. Used wherever an image changes size:
// thumbnails, the preview's zoom, printing, the resize command, the full-screen view, the player.
#include <QImage>
#include <QRectF>

enum TResampleFilter {
    rfNone,       // point sampling: every target pixel takes the nearest source pixel
    rfTriangle,   // linear kernel, widened when reducing
    rfHermite,    // cubic Hermite, support 1
    rfBell,       // quadratic bell, support 1.5
    rfBSpline,    // cubic B-spline, support 2 (smooth, slightly blurring)
    rfLanczos3,   // windowed sinc, support 3 (sharp)
    rfMitchell,   // Mitchell-Netravali cubic, B = C = 1/3
    rfNearest,    // box: nearest neighbour when enlarging, area average when reducing
    rfLinear,     // as rfTriangle
    rfFastLinear, // bilinear interpolation of the two nearest pixels, never widened
    rfBilinear,   // as rfTriangle
    rfBicubic,    // Catmull-Rom cubic, support 2
    rfProjectBW,  // darkest source pixel of the area: keeps black lines on white when reducing
    rfProjectWB,  // lightest source pixel of the area: keeps white lines on black
};

// Resamples `source` to width x height. Images without alpha come back as Format_RGB888, images
// with alpha as Format_ARGB32 (filtered premultiplied, so transparent pixels do not bleed).
// The same size gives the image back unchanged; a size below 1, a target of more pixels than the
// default read budget (refused before anything is allocated), or one whose buffers Qt refuses to
// allocate, gives a null image.
QImage ResampleImage(const QImage& source, int width, int height, TResampleFilter filter);

// Resamples the part `area` of `source` (source pixels; origin and size may be fractional) to
// `size`, as ResampleImage would map that part of the image: pixels just outside the area take part
// in the filter, so neighbouring regions join without a seam. The cost follows the target and the
// area, never the whole image, which is what lets a view draw only what it shows at any zoom.
QImage ResampleRegion(const QImage& source, const QRectF& area, QSize size, TResampleFilter filter);
// The same into `out`, whose buffer is written again when it has the size and format of the result
// and nothing else shares it: a view that redraws at one size allocates nothing. With `display`
// the same colours come as Format_RGB32, or Format_ARGB32_Premultiplied with alpha: the forms
// QPainter draws without converting them.
void ResampleRegionInto(const QImage& source, const QRectF& area, QSize size,
                        TResampleFilter filter, QImage& out, bool display);

// The filter a resampling setting names: 0 none, 1 fast linear, 2 Lanczos-3; any other value
// keeps `current`.
TResampleFilter FilterFromSetting(int value, TResampleFilter current);

// The largest size of the given aspect that fits a width x height box without enlarging, at
// least 1 x 1 (120 x 90 box: 4000 x 3000 gives 120 x 90, 100 x 100 gives 90 x 90).
QSize FitWithin(QSize image, QSize box);
