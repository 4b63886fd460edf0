/*
 * Checks ResampleImage against a resampler written out here in double precision from the published
 * kernels, reducing and enlarging, and on a thin strip whose kernels reach past both ends. Impulse
 * responses make sure each filter differs from the others. Further tests check that flat pictures
 * stay flat, that the same size leaves a picture unchanged, that projection filters keep thin
 * lines, that transparent colour does not bleed, and how setting numbers map to filters. The
 * reference builds a full weight vector per output index and repeats edge pixels by clamping
 * source indices.
 */
#include "imagepack/Resample.h"
#include "tests/imagepack/ImageFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Every filter the wide loops cover; rfNone, rfLinear, rfBilinear and the projection filters have
// no reference kernel.
const TResampleFilter kAllFilters[] = {
    rfNone,    rfTriangle, rfHermite,    rfBell,     rfBSpline, rfLanczos3,  rfMitchell,
    rfNearest, rfLinear,   rfFastLinear, rfBilinear, rfBicubic, rfProjectBW, rfProjectWB};

// A small picture with edges and gradients in every channel.
QImage ReferencePicture() {
    // Written through scanLine as R, G, B bytes; the blue channel switches between 0 and 255 to
    // give hard edges.
    QImage img(9, 7, QImage::Format_RGB888);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            uint8_t* p = img.scanLine(y) + 3 * x;
            p[0] = uint8_t((x * 37 + y * 71 + x * y * 13) % 256);
            p[1] = uint8_t((x * x * 9 + y * 31) % 256);
            p[2] = (x + y) % 3 == 0 ? 255 : 0;
        }
    }
    return img;
}

// The published kernels, written out here independently of the resampler's table.
double Sinc(double x) {
    // The normalised sinc, defined as 1 at 0 to avoid dividing zero by zero.
    return x == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x);
}
// A piecewise cubic on |t| < 2 with parameters b and c: b = 1, c = 0 is the cubic B-spline, and b
// = 0, c = 0.5 is the Catmull-Rom cubic.
double MitchellNetravali(double t, double b, double c) {
    t = std::fabs(t);
    if (t < 1) {
        return ((12 - 9 * b - 6 * c) * t * t * t + (-18 + 12 * b + 6 * c) * t * t + (6 - 2 * b)) /
               6;
    }
    if (t < 2) {
        return ((-b - 6 * c) * t * t * t + (6 * b + 30 * c) * t * t + (-12 * b - 48 * c) * t +
                (8 * b + 24 * c)) /
               6;
    }
    return 0;
}

// Weight is evaluated at the distance in source pixels divided by the widening.
struct TReferenceKernel {
    TResampleFilter Filter;
    // Radius in source pixels before widening.
    double Support;
    std::function<double(double)> Weight;
    // False keeps the kernel at its own width when reducing, as for rfFastLinear.
    bool Widen = true;
};

const std::vector<TReferenceKernel>& ReferenceKernels() {
    // Built once on first use and returned by reference.
    static const std::vector<TReferenceKernel> kernels = {
        {rfNearest, 0.5, [](double t) { return t > -0.5 && t <= 0.5 ? 1.0 : 0.0; }},
        {rfTriangle, 1, [](double t) { return std::max(0.0, 1 - std::fabs(t)); }},
        {rfHermite, 1,
         [](double t) {
             t = std::fabs(t);
             return t < 1 ? 2 * t * t * t - 3 * t * t + 1 : 0;
         }},
        {rfBell, 1.5,
         [](double t) {
             t = std::fabs(t);
             return t < 0.5 ? 0.75 - t * t : t < 1.5 ? 0.5 * (t - 1.5) * (t - 1.5) : 0;
         }},
        {rfBSpline, 2, [](double t) { return MitchellNetravali(t, 1, 0); }},
        {rfLanczos3, 3, [](double t) { return std::fabs(t) < 3 ? Sinc(t) * Sinc(t / 3) : 0; }},
        {rfMitchell, 2, [](double t) { return MitchellNetravali(t, 1.0 / 3, 1.0 / 3); }},
        {rfBicubic, 2, [](double t) { return MitchellNetravali(t, 0, 0.5); }},
        {rfFastLinear, 1, [](double t) { return std::max(0.0, 1 - std::fabs(t)); }, false},
    };
    return kernels;
}

// Resampling by the definition, in double precision, one output pixel at a time over the whole
// source: pixel centres aligned, edge pixels repeated, the kernel widened by the reduction factor
// and its weights normalised to sum 1.
QImage ReferenceResample(const QImage& in, int width, int height, const TReferenceKernel& k) {
    // Returns normalised weights over every source index for output index x. For example, the
    // triangle going from 9 to 4 gives scale 2.25, centre 0.5 * 2.25 - 0.5 = 0.625, reach
    // ceil(2.25) + 1 = 4, and taps -4..5.
    auto weights = [&k](int source, int target, int x) {
        const double scale = double(source) / target;
        const double stretch = k.Widen && scale > 1 ? scale : 1;
        const double center = (x + 0.5) * scale - 0.5;
        std::vector<double> w(size_t(source), 0.0);
        double sum = 0;
        // Taps beyond the support weigh zero, so the margin of one only makes sure that no tap
        // inside it is missed.
        const int reach = int(std::ceil(k.Support * stretch)) + 1;
        for (int i = int(std::floor(center)) - reach; i <= int(std::ceil(center)) + reach; ++i) {
            const double v = k.Weight((i - center) / stretch);
            // Taps outside the source add their weight to the nearest edge pixel, which repeats
            // the edge.
            w[size_t(std::clamp(i, 0, source - 1))] += v;
            sum += v;
        }
        // If every tap weighs zero, the pixel nearest the centre takes the whole weight rather
        // than dividing by zero.
        if (sum == 0) {
            w.assign(size_t(source), 0.0);
            w[size_t(std::clamp(int(std::lround(center)), 0, source - 1))] = 1;
            sum = 1;
        }
        for (double& v : w) {
            v /= sum;
        }
        return w;
    };
    // Converted to RGB888, so each pixel is three bytes and alpha is dropped.
    const QImage src = in.convertToFormat(QImage::Format_RGB888);
    QImage out(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const std::vector<double> wy = weights(src.height(), height, y);
        for (int x = 0; x < width; ++x) {
            const std::vector<double> wx = weights(src.width(), width, x);
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int sy = 0; sy < src.height(); ++sy) {
                    // Rows with zero weight are skipped; they would add nothing.
                    if (wy[size_t(sy)] == 0) {
                        continue;
                    }
                    for (int sx = 0; sx < src.width(); ++sx) {
                        v += wy[size_t(sy)] * wx[size_t(sx)] * src.constScanLine(sy)[3 * sx + c];
                    }
                }
                // Negative lobes can push sums outside 0..255, so the value is rounded and then
                // clamped.
                out.scanLine(y)[3 * x + c] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    }
    return out;
}

// Falls back to the first kernel when the filter has none.
const TReferenceKernel& KernelFor(TResampleFilter f) {
    for (const TReferenceKernel& k : ReferenceKernels()) {
        if (k.Filter == f) {
            return k;
        }
    }
    return ReferenceKernels().front();
}

} // namespace

TEST(Resample, KernelFiltersMatchTheirDefinition) {
    // Reduced and enlarged, every kernel filter agrees with resampling by the definition to
    // within the rounding of its fixed-point weights.
    // A thin strip too, widened and shrunk 40-fold at once: its kernels reach past both ends.
    const QImage strip = ReferencePicture().scaled(3, 200).convertToFormat(QImage::Format_RGB888);
    const struct {
        QImage Picture;
        std::vector<QSize> Sizes;
    } cases[] = {{ReferencePicture(), {QSize(4, 3), QSize(13, 10)}}, {strip, {QSize(12, 5)}}};
    for (const auto& c : cases) {
        for (const TReferenceKernel& k : ReferenceKernels()) {
            for (const QSize size : c.Sizes) {
                const QImage ours = ResampleImage(c.Picture, size.width(), size.height(), k.Filter);
                ASSERT_EQ(ours.format(), QImage::Format_RGB888);
                EXPECT_LE(MaxChannelDifference(
                              ours, ReferenceResample(c.Picture, size.width(), size.height(), k)),
                          2)
                    << int(k.Filter) << " " << size.width();
            }
        }
    }
}

TEST(Resample, ImpulseResponsesTellTheFiltersApart) {
    // One bright pixel on grey, enlarged eight times: each filter draws its own kernel (a box, a
    // ramp, smooth bells of different widths, sinc lobes below the grey), and no two filters
    // with different kernels give the same response.
    QImage impulse(9, 1, QImage::Format_RGB888);
    impulse.fill(qRgb(96, 96, 96));
    impulse.setPixel(4, 0, qRgb(255, 255, 255));
    const TResampleFilter distinct[] = {rfNearest, rfTriangle, rfHermite,  rfBell,
                                        rfBSpline, rfLanczos3, rfMitchell, rfBicubic};
    std::vector<QImage> responses;
    for (TResampleFilter f : distinct) {
        // 72 = 9 * 8.
        const QImage ours = ResampleImage(impulse, 72, 1, f);
        EXPECT_LE(MaxChannelDifference(ours, ReferenceResample(impulse, 72, 1, KernelFor(f))), 2)
            << int(f);
        responses.push_back(ours);
    }
    for (size_t i = 0; i < responses.size(); ++i) {
        for (size_t j = i + 1; j < responses.size(); ++j) {
            // Any two responses must differ by more than 4 levels somewhere.
            EXPECT_GT(MaxChannelDifference(responses[i], responses[j]), 4)
                << int(distinct[i]) << " and " << int(distinct[j]);
        }
    }
    // The sinc's and the Catmull-Rom cubic's negative lobes dip below the background; the
    // B-spline never does.
    auto darkest = [](const QImage& line) {
        int v = 255;
        for (int x = 0; x < line.width(); ++x) {
            v = std::min(v, qRed(line.pixel(x, 0)));
        }
        return v;
    };
    // Indices follow distinct: 5 is Lanczos3, 7 is Bicubic and 4 is BSpline.
    EXPECT_LT(darkest(responses[5]), 90);
    EXPECT_LT(darkest(responses[7]), 90);
    // B-spline weights are never negative, so nothing falls below the grey 96.
    EXPECT_EQ(darkest(responses[4]), 96);
}

TEST(Resample, EveryFilterKeepsAConstantImageConstant) {
    // Black and white catch any overshoot past the ends of the range.
    for (const QRgb colour : {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(17, 200, 93)}) {
        QImage flat(31, 17, QImage::Format_RGB888);
        flat.fill(colour);
        for (TResampleFilter f : kAllFilters) {
            // Reduction, the same size, stretching one way while shrinking the other, and collapse
            // to a single pixel.
            for (const QSize size : {QSize(7, 5), QSize(31, 17), QSize(80, 3), QSize(1, 1)}) {
                const QImage out = ResampleImage(flat, size.width(), size.height(), f);
                ASSERT_EQ(out.size(), size);
                QImage expected(size, QImage::Format_RGB888);
                expected.fill(colour);
                EXPECT_EQ(MaxChannelDifference(out, expected), 0) << int(f);
            }
        }
    }
}

TEST(Resample, SameSizeIsTheIdentity) {
    const QImage pic = TestPicture(23, 11);
    // One partly transparent pixel checks that alpha is kept as well.
    QImage withAlpha = pic.convertToFormat(QImage::Format_ARGB32);
    withAlpha.setPixel(3, 3, qRgba(10, 20, 30, 40));
    for (TResampleFilter f : kAllFilters) {
        EXPECT_EQ(ResampleImage(pic, 23, 11, f), pic) << int(f);
        EXPECT_EQ(ResampleImage(withAlpha, 23, 11, f), withAlpha) << int(f);
    }
}

TEST(Resample, ProjectionKeepsThinLinesWhenReducing) {
    QImage white(40, 40, QImage::Format_RGB888);
    white.fill(Qt::white);
    for (int y = 0; y < 40; ++y) {
        white.setPixel(13, y, qRgb(0, 0, 0));
    }
    // The line at column 13 falls into output column 3 (13 / 4), which must stay black, while a
    // column without the line stays white.
    const QImage bw = ResampleImage(white, 10, 10, rfProjectBW);
    EXPECT_EQ(bw.pixel(3, 5), qRgb(0, 0, 0));
    EXPECT_EQ(bw.pixel(5, 5), qRgb(255, 255, 255));
    // rfProjectWB does not keep the black line in column 3.
    const QImage wb = ResampleImage(white, 10, 10, rfProjectWB);
    EXPECT_EQ(wb.pixel(3, 5), qRgb(255, 255, 255));
}

// The left half is fully transparent red; wherever the result has any alpha, its red must stay at
// 2 or below.
TEST(Resample, TransparentPixelsDoNotBleedColour) {
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(qRgba(255, 0, 0, 0)); // invisible red
    for (int y = 0; y < 8; ++y) {
        for (int x = 4; x < 8; ++x) {
            img.setPixel(x, y, qRgba(0, 0, 255, 255));
        }
    }
    const QImage out = ResampleImage(img, 4, 4, rfLanczos3);
    ASSERT_EQ(out.format(), QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const QRgb p = out.pixel(x, y);
            if (qAlpha(p) > 0) {
                EXPECT_LE(qRed(p), 2) << x << "," << y;
            }
        }
    }
}

TEST(Resample, SettingsMapToFilters) {
    // Settings 0, 1 and 2 give fixed filters; 3 and -1 give back the second argument.
    EXPECT_EQ(FilterFromSetting(0, rfBell), rfNone);
    EXPECT_EQ(FilterFromSetting(1, rfBell), rfFastLinear);
    EXPECT_EQ(FilterFromSetting(2, rfBell), rfLanczos3);
    EXPECT_EQ(FilterFromSetting(3, rfBell), rfBell);
    EXPECT_EQ(FilterFromSetting(-1, rfMitchell), rfMitchell);
}
