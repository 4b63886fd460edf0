#include "imagepack/ColorCount.h"

#include <QThread>
#include <algorithm>
#include <bit>
#include <thread>
#include <vector>

namespace {

// One bit per 24-bit colour: 2 MiB.
constexpr size_t kColorWords = (size_t(1) << 24) / 64;
// Fewer rows than this are not worth a worker and its set.
constexpr int kMinPixelsPerWorker = 1 << 20;

using TColorSet = std::vector<uint64_t>;

inline void Mark(TColorSet& set, uint32_t rgb) {
    set[rgb >> 6] |= uint64_t(1) << (rgb & 63);
}

// Marks the colours of rows [top, bottom) of the area.
void MarkRows(const QImage& image, const QRect& area, int top, int bottom, TColorSet& set) {
    const int left = area.left();
    const int width = area.width();
    for (int y = top; y < bottom; ++y) {
        const uchar* line = image.constScanLine(y);
        if (image.format() == QImage::Format_RGB888) {
            const uchar* p = line + size_t(left) * 3;
            for (int x = 0; x < width; ++x, p += 3) {
                Mark(set, uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            }
        } else {
            const auto* p = reinterpret_cast<const QRgb*>(line) + left;
            for (int x = 0; x < width; ++x) {
                Mark(set, p[x] & 0xFFFFFFu);
            }
        }
    }
}

} // namespace

uint64_t CountColors(const QImage& source, const QRect& requested) {
    if (source.isNull()) {
        return 0;
    }
    QRect area = requested.isNull() ? source.rect() : requested.intersected(source.rect());
    if (area.isEmpty()) {
        return 0;
    }
    // Read in place when the pixels are plain RGB words or triples; any other format (palette,
    // grey, premultiplied, 16 bits a sample) is converted first, only the area.
    QImage image = source;
    const QImage::Format format = source.format();
    if (format != QImage::Format_RGB888 && format != QImage::Format_RGB32 &&
        format != QImage::Format_ARGB32) {
        image = source.copy(area).convertToFormat(QImage::Format_ARGB32);
        area = image.rect();
    }
    const uint64_t pixels = uint64_t(area.width()) * uint64_t(area.height());
    const int workers = int(std::clamp<uint64_t>(
        pixels / kMinPixelsPerWorker, 1, uint64_t(std::max(1, QThread::idealThreadCount()))));
    const int rows = area.height();
    std::vector<TColorSet> sets(size_t(workers), TColorSet(kColorWords, 0));
    auto band = [&](int i) {
        const int top = area.top() + int(int64_t(rows) * i / workers);
        const int bottom = area.top() + int(int64_t(rows) * (i + 1) / workers);
        MarkRows(image, area, top, bottom, sets[size_t(i)]);
    };
    if (workers == 1) {
        band(0);
    } else {
        std::vector<std::thread> threads;
        threads.reserve(size_t(workers - 1));
        for (int i = 1; i < workers; ++i) {
            threads.emplace_back(band, i);
        }
        band(0);
        for (std::thread& t : threads) {
            t.join();
        }
    }
    uint64_t count = 0;
    for (size_t w = 0; w < kColorWords; ++w) {
        uint64_t word = 0;
        for (const TColorSet& set : sets) {
            word |= set[w];
        }
        count += uint64_t(std::popcount(word));
    }
    return count;
}
