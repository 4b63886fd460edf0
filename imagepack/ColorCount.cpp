#include "imagepack/ColorCount.h"

#include "platform/FileIo.h"

#include <QThread>
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

// One bit per 24-bit colour: 2 MiB.
constexpr size_t kColorWords = (size_t(1) << 24) / 64;
// Fewer rows than this are not worth a worker and its set.
constexpr int kMinPixelsPerWorker = 1 << 20;

// A set is exactly one 2 MiB huge page when the system has them: one page fault instead of 512,
// and the random marking misses the TLB far less often.
constexpr size_t kSetBytes = kColorWords * sizeof(uint64_t);

struct TFreeSet {
    void operator()(uint64_t* p) const { ::operator delete[](p, std::align_val_t(kSetBytes)); }
};
using TColorSet = std::unique_ptr<uint64_t[], TFreeSet>;

TColorSet NewColorSet() {
    auto* words = static_cast<uint64_t*>(::operator new[](kSetBytes, std::align_val_t(kSetBytes)));
    AdviseLargeBuffer(words, kSetBytes);
    std::memset(words, 0, kSetBytes);
    return TColorSet(words);
}

inline void Mark(uint64_t* set, uint32_t rgb) {
    set[rgb >> 6] |= uint64_t(1) << (rgb & 63);
}

// Marks the colours of rows [top, bottom) of the area.
void MarkRows(const QImage& image, const QRect& area, int top, int bottom, uint64_t* set) {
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
    std::vector<TColorSet> sets(static_cast<size_t>(workers));
    std::vector<uint64_t> counts(size_t(workers), 0);
    // Each worker makes and clears its own set (the page faults too run in parallel), marks its
    // band, and after all have marked, joins one slice of the words of every set and counts it.
    auto run = [&](auto&& step) {
        if (workers == 1) {
            step(0);
            return;
        }
        std::vector<std::thread> threads;
        threads.reserve(size_t(workers - 1));
        for (int i = 1; i < workers; ++i) {
            threads.emplace_back(step, i);
        }
        step(0);
        for (std::thread& t : threads) {
            t.join();
        }
    };
    run([&](int i) {
        sets[size_t(i)] = NewColorSet();
        const int top = area.top() + int(int64_t(rows) * i / workers);
        const int bottom = area.top() + int(int64_t(rows) * (i + 1) / workers);
        MarkRows(image, area, top, bottom, sets[size_t(i)].get());
    });
    run([&](int i) {
        const size_t first = kColorWords * size_t(i) / size_t(workers);
        const size_t end = kColorWords * size_t(i + 1) / size_t(workers);
        uint64_t count = 0;
        for (size_t w = first; w < end; ++w) {
            uint64_t word = 0;
            for (const TColorSet& set : sets) {
                word |= set[w];
            }
            count += uint64_t(std::popcount(word));
        }
        counts[size_t(i)] = count;
    });
    uint64_t count = 0;
    for (uint64_t c : counts) {
        count += c;
    }
    return count;
}
