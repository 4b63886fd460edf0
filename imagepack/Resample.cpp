#include "imagepack/Resample.h"

#include "imagepack/ImageLimits.h"
#include "imagepack/RowChunks.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;

double Sinc(double x) {
    if (x == 0) {
        return 1;
    }
    x *= kPi;
    return std::sin(x) / x;
}

double Cubic(double t, double b, double c) {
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

struct TKernel {
    double support;
    double (*weight)(double t);
    bool widen; // widen the kernel by the reduction factor (a low-pass filter when shrinking)
};

double BoxWeight(double t) {
    return (t > -0.5 && t <= 0.5) ? 1 : 0;
}
double TriangleWeight(double t) {
    t = std::fabs(t);
    return t < 1 ? 1 - t : 0;
}
double HermiteWeight(double t) {
    t = std::fabs(t);
    return t < 1 ? (2 * t - 3) * t * t + 1 : 0;
}
double BellWeight(double t) {
    t = std::fabs(t);
    if (t < 0.5) {
        return 0.75 - t * t;
    }
    if (t < 1.5) {
        return 0.5 * (t - 1.5) * (t - 1.5);
    }
    return 0;
}
double BSplineWeight(double t) {
    return Cubic(t, 1, 0);
}
double MitchellWeight(double t) {
    return Cubic(t, 1.0 / 3, 1.0 / 3);
}
double CatmullRomWeight(double t) {
    return Cubic(t, 0, 0.5);
}
double Lanczos3Weight(double t) {
    return std::fabs(t) < 3 ? Sinc(t) * Sinc(t / 3) : 0;
}

TKernel KernelOf(TResampleFilter f) {
    switch (f) {
    case rfHermite:
        return {1, HermiteWeight, true};
    case rfBell:
        return {1.5, BellWeight, true};
    case rfBSpline:
        return {2, BSplineWeight, true};
    case rfLanczos3:
        return {3, Lanczos3Weight, true};
    case rfMitchell:
        return {2, MitchellWeight, true};
    case rfNearest:
    case rfProjectBW:
    case rfProjectWB:
        return {0.5, BoxWeight, true};
    case rfFastLinear:
        return {1, TriangleWeight, false};
    case rfBicubic:
        return {2, CatmullRomWeight, true};
    case rfTriangle:
    case rfLinear:
    case rfBilinear:
    default:
        return {1, TriangleWeight, true};
    }
}

// Weights in 14-bit fixed point; each target coordinate has `taps` of them from `first` on.
constexpr int kWeightBits = 14;
constexpr int kOne = 1 << kWeightBits;

struct TContributions {
    int taps = 0;
    std::vector<int> first;       // first source index of each target coordinate
    std::vector<int16_t> weights; // taps per target coordinate, indexes clamped into the source
};

// `origin` and `scale` place the target in the source: target pixel x covers the source from
// origin + x * scale to origin + (x + 1) * scale. Indexes are clamped into 0 .. sourceSize - 1 by
// the passes that use them.
TContributions Contributions(int sourceSize, int targetSize, const TKernel& kernel, double origin,
                             double scale) {
    TContributions c;
    const double stretch = kernel.widen && scale > 1 ? scale : 1;
    const double support = kernel.support * stretch;
    const int window = std::max(1, int(std::ceil(support * 2)) + 1);
    // A window wider than the source reaches some pixels many times through the clamping of its
    // indexes: folded onto the source, each pixel is read once, so a very thin source costs its
    // own size and not the window's (a 16-pixel column shrunk 1000-fold is 16 taps, not 6000).
    const bool folded = window > sourceSize;
    c.taps = folded ? sourceSize : window;
    c.first.resize(size_t(targetSize));
    c.weights.assign(size_t(targetSize) * size_t(c.taps), 0);
    std::vector<double> w(static_cast<size_t>(window));
    std::vector<double> onSource(folded ? size_t(sourceSize) : 0);
    for (int x = 0; x < targetSize; ++x) {
        const double center = origin + (x + 0.5) * scale - 0.5;
        int first = int(std::floor(center - support)) + 1;
        double sum = 0;
        for (int k = 0; k < window; ++k) {
            w[size_t(k)] = kernel.weight((first + k - center) / stretch);
            sum += w[size_t(k)];
        }
        if (sum == 0) { // a box narrower than the pixel spacing: take the nearest pixel
            const int nearest = std::clamp(int(std::lround(center)), first, first + window - 1);
            w[size_t(nearest - first)] = 1;
            sum = 1;
        }
        const double* weights = w.data();
        if (folded) {
            std::fill(onSource.begin(), onSource.end(), 0.0);
            for (int k = 0; k < window; ++k) {
                onSource[size_t(std::clamp(first + k, 0, sourceSize - 1))] += w[size_t(k)];
            }
            weights = onSource.data();
            first = 0;
        }
        // Round to fixed point so the weights sum to exactly kOne: a flat area stays flat.
        int total = 0, largest = 0;
        int16_t* out = &c.weights[size_t(x) * size_t(c.taps)];
        for (int k = 0; k < c.taps; ++k) {
            out[k] = int16_t(std::lround(weights[k] / sum * kOne));
            total += out[k];
            if (std::abs(out[k]) > std::abs(out[largest])) {
                largest = k;
            }
        }
        out[largest] = int16_t(out[largest] + (kOne - total));
        c.first[size_t(x)] = first;
    }
    return c;
}

// Rows begin .. end - 1 of the horizontal pass into `out`.
void FilterRowsHorizontal(const QImage& in, int channels, const TContributions& c, int targetWidth,
                          int16_t* out, int begin, int end) {
    const int w = in.width();
    for (int y = begin; y < end; ++y) {
        const uint8_t* row = in.constScanLine(y);
        int16_t* o = &out[size_t(y) * size_t(targetWidth) * size_t(channels)];
        for (int x = 0; x < targetWidth; ++x) {
            const int16_t* wt = &c.weights[size_t(x) * size_t(c.taps)];
            const int first = c.first[size_t(x)];
            int sum[4] = {0, 0, 0, 0};
            for (int k = 0; k < c.taps; ++k) {
                if (wt[k] == 0) {
                    continue;
                }
                const int sx = std::clamp(first + k, 0, w - 1);
                const uint8_t* p = row + size_t(sx) * size_t(channels);
                for (int ch = 0; ch < channels; ++ch) {
                    sum[ch] += wt[k] * p[ch];
                }
            }
            for (int ch = 0; ch < channels; ++ch) {
                const int v = (sum[ch] + (1 << 7)) >> 8; // kWeightBits - 6
                o[size_t(x) * size_t(channels) + size_t(ch)] =
                    int16_t(std::clamp(v, -32768, 32767));
            }
        }
    }
}

// Horizontal pass: 8-bit rows in, rows of values x 64 (room for overshoot) out. Every value is
// written by the pass, so the buffer is not cleared first; it asks for huge pages, as a fresh
// buffer of this size otherwise costs a page fault for every 4 KiB.
std::unique_ptr<int16_t[]> FilterRowsHorizontal(const QImage& in, int channels,
                                                const TContributions& c, int targetWidth) {
    const int h = in.height();
    const size_t size = size_t(targetWidth) * size_t(h) * size_t(channels);
    std::unique_ptr<int16_t[]> out(new int16_t[size]);
    AdviseLargeBuffer(out.get(), size * sizeof(int16_t));
    ForRowChunks(h, uint64_t(targetWidth) * uint64_t(h) * uint64_t(channels) * uint64_t(c.taps),
                 [&](int begin, int end) {
                     FilterRowsHorizontal(in, channels, c, targetWidth, out.get(), begin, end);
                 });
    return out;
}

// One row of the vertical pass: the sum over `n` rows of weight times value, rounded, scaled back
// and clamped to a byte. SSE2 (every x86-64 has it) takes the rows two at a time with one
// multiply-add per pair of 16-bit values; the sums are the same integers as the plain loop's.
constexpr int kBlendShift = kWeightBits + 6;

// A weight pair as the multiply-add takes it: the first in the low half of each 32 bits.
int32_t WeightPair(const int16_t* weights, size_t n, size_t k) {
    return int32_t(uint32_t(uint16_t(weights[k])) |
                   (uint32_t(uint16_t(k + 1 < n ? weights[k + 1] : 0)) << 16));
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same 32 values at a time on processors with AVX2; returns how many it did.
__attribute__((target("avx2"))) size_t BlendRowsAvx2(const int16_t* const* rows,
                                                     const int16_t* weights, size_t n, size_t count,
                                                     uint8_t* out) {
    const __m256i rounding = _mm256_set1_epi32(1 << (kBlendShift - 1));
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256i acc[4] = {rounding, rounding, rounding, rounding};
        for (size_t k = 0; k < n; k += 2) {
            const int16_t* a = rows[k] + i;
            const int16_t* b = k + 1 < n ? rows[k + 1] + i : a;
            const __m256i w = _mm256_set1_epi32(WeightPair(weights, n, k));
            for (int h = 0; h < 2; ++h) {
                const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 16 * h));
                const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 16 * h));
                acc[2 * h] = _mm256_add_epi32(acc[2 * h],
                                              _mm256_madd_epi16(_mm256_unpacklo_epi16(va, vb), w));
                acc[2 * h + 1] = _mm256_add_epi32(
                    acc[2 * h + 1], _mm256_madd_epi16(_mm256_unpackhi_epi16(va, vb), w));
            }
        }
        // The unpacks and packs work within 128-bit lanes: values 0-15 and 16-31 come out in
        // their order after the 16-bit packs, and the byte pack interleaves their halves, which
        // the final permutation puts back.
        const __m256i first = _mm256_packs_epi32(_mm256_srai_epi32(acc[0], kBlendShift),
                                                 _mm256_srai_epi32(acc[1], kBlendShift));
        const __m256i second = _mm256_packs_epi32(_mm256_srai_epi32(acc[2], kBlendShift),
                                                  _mm256_srai_epi32(acc[3], kBlendShift));
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), bytes);
    }
    return i;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void BlendRows(const int16_t* const* rows, const int16_t* weights, size_t n, size_t count,
               uint8_t* out) {
    constexpr int shift = kBlendShift;
    constexpr int half = 1 << (shift - 1);
    size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx2()) {
        i = BlendRowsAvx2(rows, weights, n, count, out);
    }
#endif
#if defined(__SSE2__)
    const __m128i rounding = _mm_set1_epi32(half);
    for (; i + 16 <= count; i += 16) {
        __m128i acc[4] = {rounding, rounding, rounding, rounding};
        for (size_t k = 0; k < n; k += 2) {
            const int16_t* a = rows[k] + i;
            const int16_t* b = k + 1 < n ? rows[k + 1] + i : a;
            const __m128i w = _mm_set1_epi32(WeightPair(weights, n, k));
            for (int h = 0; h < 2; ++h) {
                const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8 * h));
                const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * h));
                acc[2 * h] =
                    _mm_add_epi32(acc[2 * h], _mm_madd_epi16(_mm_unpacklo_epi16(va, vb), w));
                acc[2 * h + 1] =
                    _mm_add_epi32(acc[2 * h + 1], _mm_madd_epi16(_mm_unpackhi_epi16(va, vb), w));
            }
        }
        // Saturating packs clamp as the plain loop does: to 16 bits, then to 0..255.
        const __m128i lo =
            _mm_packs_epi32(_mm_srai_epi32(acc[0], shift), _mm_srai_epi32(acc[1], shift));
        const __m128i hi =
            _mm_packs_epi32(_mm_srai_epi32(acc[2], shift), _mm_srai_epi32(acc[3], shift));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < count; ++i) {
        int sum = half;
        for (size_t k = 0; k < n; ++k) {
            sum += weights[k] * rows[k][i];
        }
        out[i] = uint8_t(std::clamp(sum >> shift, 0, 255));
    }
}

void FilterColumnsVertical(const int16_t* in, int width, int height, int channels,
                           const TContributions& c, int targetHeight, QImage& out) {
    const size_t stride = size_t(width) * size_t(channels);
    // Rows are written apart from each other, so they are shared out among threads; bits()
    // detaches here, before any of them runs.
    uint8_t* const bits = out.bits();
    const size_t bytesPerLine = size_t(out.bytesPerLine());
    ForRowChunks(
        targetHeight, uint64_t(stride) * uint64_t(targetHeight) * uint64_t(c.taps),
        [&](int begin, int end) {
            std::vector<const int16_t*> rows(size_t(c.taps));
            std::vector<int16_t> weights(size_t(c.taps));
            for (int y = begin; y < end; ++y) {
                const int16_t* wt = &c.weights[size_t(y) * size_t(c.taps)];
                const int first = c.first[size_t(y)];
                // Only the rows with a weight: an enlargement has one or two.
                size_t n = 0;
                for (int k = 0; k < c.taps; ++k) {
                    if (wt[k] != 0) {
                        rows[n] = &in[size_t(std::clamp(first + k, 0, height - 1)) * stride];
                        weights[n] = wt[k];
                        ++n;
                    }
                }
                BlendRows(rows.data(), weights.data(), n, stride, bits + size_t(y) * bytesPerLine);
            }
        });
}

// Min or max over the box each target pixel covers, one direction at a time.
QImage Project(const QImage& in, int channels, int tw, int th, bool darkest) {
    auto span = [](int x, int target, int source, int& a, int& b) {
        a = int(int64_t(x) * source / target);
        b = std::max(a + 1, int((int64_t(x) + 1) * source / target));
    };
    const int w = in.width(), h = in.height();
    QImage mid(tw, h, in.format());
    QImage out(tw, th, in.format());
    if (mid.isNull() || out.isNull()) {
        return QImage();
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = in.constScanLine(y);
        uint8_t* o = mid.scanLine(y);
        for (int x = 0; x < tw; ++x) {
            int a, b;
            span(x, tw, w, a, b);
            for (int ch = 0; ch < channels; ++ch) {
                int v = row[size_t(a) * channels + ch];
                for (int s = a + 1; s < b; ++s) {
                    const int p = row[size_t(s) * channels + ch];
                    v = darkest ? std::min(v, p) : std::max(v, p);
                }
                o[size_t(x) * channels + ch] = uint8_t(v);
            }
        }
    }
    for (int y = 0; y < th; ++y) {
        int a, b;
        span(y, th, h, a, b);
        uint8_t* o = out.scanLine(y);
        const size_t n = size_t(tw) * channels;
        std::copy(mid.constScanLine(a), mid.constScanLine(a) + n, o);
        for (int s = a + 1; s < b; ++s) {
            const uint8_t* row = mid.constScanLine(s);
            for (size_t i = 0; i < n; ++i) {
                o[i] = darkest ? std::min(o[i], row[i]) : std::max(o[i], row[i]);
            }
        }
    }
    return out;
}

QImage PointSample(const QImage& in, int channels, int tw, int th) {
    QImage out(tw, th, in.format());
    if (out.isNull()) {
        return QImage(); // Qt refused the size
    }
    std::vector<int> xs(static_cast<size_t>(tw));
    for (int x = 0; x < tw; ++x) {
        xs[size_t(x)] =
            std::min(int((int64_t(x) * 2 + 1) * in.width() / (int64_t(tw) * 2)), in.width() - 1);
    }
    for (int y = 0; y < th; ++y) {
        const int sy =
            std::min(int((int64_t(y) * 2 + 1) * in.height() / (int64_t(th) * 2)), in.height() - 1);
        const uint8_t* row = in.constScanLine(sy);
        uint8_t* o = out.scanLine(y);
        for (int x = 0; x < tw; ++x) {
            std::copy(row + size_t(xs[size_t(x)]) * channels,
                      row + size_t(xs[size_t(x)] + 1) * channels, o + size_t(x) * channels);
        }
    }
    return out;
}

// Premultiplied colour may not exceed its alpha after filtering.
void UnpremultiplyInPlace(QImage& out) {
    for (int y = 0; y < out.height(); ++y) {
        uint8_t* p = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, p += 4) {
            p[0] = std::min(p[0], p[3]);
            p[1] = std::min(p[1], p[3]);
            p[2] = std::min(p[2], p[3]);
        }
    }
    out.convertTo(QImage::Format_ARGB32);
}

QImage Unpremultiplied(QImage out) {
    UnpremultiplyInPlace(out);
    return out;
}

// The source columns (or rows) that a set of contributions reads, clamped into the source.
std::pair<int, int> SpanOf(const TContributions& c, int sourceSize) {
    int lo = c.first.front(), hi = c.first.front() + c.taps - 1;
    for (const int first : c.first) {
        lo = std::min(lo, first);
        hi = std::max(hi, first + c.taps - 1);
    }
    return {std::clamp(lo, 0, sourceSize - 1), std::clamp(hi, 0, sourceSize - 1)};
}

} // namespace

QImage ResampleImage(const QImage& source, int width, int height, TResampleFilter filter) {
    if (source.isNull() || !WithinPixelBudget(width, height)) {
        return QImage();
    }
    const bool alpha = source.hasAlphaChannel();
    if (source.width() == width && source.height() == height) {
        return source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    }
    // Work on bytes: RGB, or RGBA premultiplied so that colour does not leak from transparency.
    const QImage in = source.convertToFormat(alpha ? QImage::Format_RGBA8888_Premultiplied
                                                   : QImage::Format_RGB888);
    if (in.isNull()) {
        return QImage();
    }
    const int channels = alpha ? 4 : 3;
    QImage out;
    if (filter == rfNone) {
        out = PointSample(in, channels, width, height);
    } else if (filter == rfProjectBW || filter == rfProjectWB) {
        if (width <= in.width() && height <= in.height()) {
            out = Project(in, channels, width, height, filter == rfProjectBW);
        } else {
            out = PointSample(in, channels, width, height);
        }
    } else {
        // The output first: a size Qt refuses ends here, before any table is built for it.
        out = QImage(width, height, in.format());
        if (out.isNull()) {
            return QImage();
        }
        AdviseLargeBuffer(out.bits(), size_t(out.sizeInBytes()));
        const TKernel kernel = KernelOf(filter);
        const TContributions cx =
            Contributions(in.width(), width, kernel, 0, double(in.width()) / width);
        const TContributions cy =
            Contributions(in.height(), height, kernel, 0, double(in.height()) / height);
        const std::unique_ptr<int16_t[]> mid = FilterRowsHorizontal(in, channels, cx, width);
        FilterColumnsVertical(mid.get(), width, in.height(), channels, cy, height, out);
    }
    if (out.isNull()) {
        return QImage();
    }
    return alpha ? Unpremultiplied(out) : out;
}

TResampleFilter FilterFromSetting(int value, TResampleFilter current) {
    switch (value) {
    case 0:
        return rfNone;
    case 1:
        return rfFastLinear;
    case 2:
        return rfLanczos3;
    default:
        return current;
    }
}

QSize FitWithin(QSize image, QSize box) {
    const int64_t w = image.width(), h = image.height();
    if (w <= 0 || h <= 0 || box.width() <= 0 || box.height() <= 0) {
        return QSize();
    }
    if (w <= box.width() && h <= box.height()) {
        return image;
    }
    int64_t tw, th;
    if (w * box.height() > h * box.width()) {
        tw = box.width();
        th = tw * h / w;
    } else {
        th = box.height();
        tw = th * w / h;
    }
    return QSize(int(std::max<int64_t>(tw, 1)), int(std::max<int64_t>(th, 1)));
}

QImage ResampleRegion(const QImage& source, const QRectF& area, QSize size,
                      TResampleFilter filter) {
    QImage out;
    ResampleRegionInto(source, area, size, filter, out, false);
    return out;
}

void ResampleRegionInto(const QImage& source, const QRectF& area, QSize size,
                        TResampleFilter filter, QImage& out, bool display) {
    if (source.isNull() || !WithinPixelBudget(size.width(), size.height()) || !area.isValid() ||
        !std::isfinite(area.x()) || !std::isfinite(area.y()) || !std::isfinite(area.width()) ||
        !std::isfinite(area.height())) {
        out = QImage();
        return;
    }
    const bool alpha = source.hasAlphaChannel();
    // An opaque picture for display is filtered as the bytes of 32-bit pixels (blue, green, red
    // and a constant 255, which the weights, summing to one, keep), so the passes write the
    // drawing form itself. Each channel is filtered alone: the colours are the same.
    const bool direct = display && !alpha && filter != rfNone;
    const int channels = alpha || direct ? 4 : 3;
    const QImage::Format work = alpha    ? QImage::Format_RGBA8888_Premultiplied
                                : direct ? QImage::Format_RGB32
                                         : QImage::Format_RGB888;
    const double scaleX = area.width() / size.width();
    const double scaleY = area.height() / size.height();
    const QImage::Format target = work;
    const QImage::Format result =
        display ? (alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
                : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    // The buffer of the last result is written again when nothing else holds it: a fresh one
    // costs a page fault for every 4 KiB on each paint.
    if (!(out.size() == size && out.isDetached() &&
          (out.format() == target || out.format() == result) && out.reinterpretAsFormat(target))) {
        out = QImage(size, target);
        if (out.isNull()) {
            return;
        }
    }
    if (filter == rfNone) {
        // Point sampling: each target pixel takes the source pixel under its centre.
        std::vector<int> xs(size_t(size.width()));
        for (int x = 0; x < size.width(); ++x) {
            xs[size_t(x)] = int(std::clamp(std::floor(area.x() + (x + 0.5) * scaleX), 0.0,
                                           double(source.width() - 1)));
        }
        const int x0 = *std::min_element(xs.begin(), xs.end());
        const int x1 = *std::max_element(xs.begin(), xs.end());
        for (int y = 0; y < size.height(); ++y) {
            const int sy = int(std::clamp(std::floor(area.y() + (y + 0.5) * scaleY), 0.0,
                                          double(source.height() - 1)));
            // Only the columns used are converted, one source row at a time.
            const QImage row = source.copy(x0, sy, x1 - x0 + 1, 1).convertToFormat(work);
            const uint8_t* in = row.constScanLine(0);
            uint8_t* o = out.scanLine(y);
            for (int x = 0; x < size.width(); ++x) {
                std::copy_n(in + size_t(xs[size_t(x)] - x0) * channels, channels,
                            o + size_t(x) * channels);
            }
        }
        if (alpha) {
            UnpremultiplyInPlace(out);
        }
        if (display) {
            out.convertTo(result);
        }
        return;
    }
    const TKernel kernel = KernelOf(filter);
    TContributions cx = Contributions(source.width(), size.width(), kernel, area.x(), scaleX);
    TContributions cy = Contributions(source.height(), size.height(), kernel, area.y(), scaleY);
    // Work on the part of the source the filter reaches; indexes outside it clamp to the same
    // edge pixels as they would in the whole image.
    const auto [x0, x1] = SpanOf(cx, source.width());
    const auto [y0, y1] = SpanOf(cy, source.height());
    // A filter that reaches the whole source converts it without copying it first.
    const bool whole = x0 == 0 && y0 == 0 && x1 == source.width() - 1 && y1 == source.height() - 1;
    const QImage part =
        (whole ? source : source.copy(x0, y0, x1 - x0 + 1, y1 - y0 + 1)).convertToFormat(work);
    if (part.isNull()) {
        out = QImage();
        return;
    }
    for (int& first : cx.first) {
        first -= x0;
    }
    for (int& first : cy.first) {
        first -= y0;
    }
    const std::unique_ptr<int16_t[]> mid = FilterRowsHorizontal(part, channels, cx, size.width());
    FilterColumnsVertical(mid.get(), size.width(), part.height(), channels, cy, size.height(), out);
    if (alpha) {
        UnpremultiplyInPlace(out);
        if (display) {
            out.convertTo(result);
        }
    }
}
