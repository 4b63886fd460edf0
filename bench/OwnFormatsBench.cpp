// Decoding speed of our own readers beside Qt's readers of the same formats (BMP and PPM). Both
// sides end with the same output format (RGB888, what our readers give for these files), so Qt's
// conversion from its own format is counted on its side. PPM's pixels are a copy of the file's
// bytes: a plain copy into an image of the same format is its floor, a guard line. Each side
// counts the pixels of the picture it produced.
#include "bench/BenchMain.h"
#include "imagepack/BmpFormat.h"
#include "imagepack/PnmFormat.h"

#include <QBuffer>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>

namespace {

constexpr int64_t kPixels = 2000 * 1500;

QImage Picture() {
    QImage image(2000, 1500, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            row[x] = qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, (x ^ y) & 0xFF);
        }
    }
    return image;
}

const QByteArray& Encoded(const char* format) {
    static QByteArray bmp, ppm;
    QByteArray& bytes = format[0] == 'B' ? bmp : ppm;
    if (bytes.isEmpty()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        Picture().save(&buffer, format);
    }
    return bytes;
}

void RunOurs(benchmark::State& state, const char* format, TReadFunction read) {
    const QByteArray& bytes = Encoded(format);
    int64_t pixels = 0;
    for (auto _ : state) {
        QImage image;
        TImageInfo info;
        TImageError error;
        TReadOptions options;
        if (!read(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                  options, image, info, error)) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(image.constBits());
        pixels = int64_t(image.width()) * image.height();
    }
    RecordItems(state, pixels, kPixels);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void RunQt(benchmark::State& state, const char* format) {
    const QByteArray& bytes = Encoded(format);
    int64_t pixels = 0;
    for (auto _ : state) {
        QImage image;
        if (!image.loadFromData(bytes, format)) {
            state.SkipWithError("read failed");
            return;
        }
        image.convertTo(QImage::Format_RGB888);
        benchmark::DoNotOptimize(image.constBits());
        pixels = int64_t(image.width()) * image.height();
    }
    RecordItems(state, pixels, kPixels);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// The floor of a format whose pixels are stored as the output holds them: an image of the same
// size and format, filled row by row from the file's bytes.
void RunCopy(benchmark::State& state) {
    const QByteArray& bytes = Encoded("PPM");
    const QImage size = Picture();
    const int width = size.width(), height = size.height();
    const qsizetype header = bytes.size() - qsizetype(width) * height * 3;
    int64_t pixels = 0;
    for (auto _ : state) {
        QImage image(width, height, QImage::Format_RGB888);
        const char* in = bytes.constData() + header;
        for (int y = 0; y < height; ++y, in += width * 3) {
            std::memcpy(image.scanLine(y), in, size_t(width) * 3);
        }
        benchmark::DoNotOptimize(image.constBits());
        pixels = int64_t(image.width()) * image.height();
    }
    RecordItems(state, pixels, kPixels);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BmpOurs(benchmark::State& state) {
    RunOurs(state, "BMP", ReadBmp);
}
void BmpRef(benchmark::State& state) {
    RunQt(state, "BMP");
}
void PpmOurs(benchmark::State& state) {
    RunOurs(state, "PPM", ReadPnm);
}
void PpmRef(benchmark::State& state) {
    RunQt(state, "PPM");
}
void PpmCopyRef(benchmark::State& state) {
    RunCopy(state);
}

} // namespace

BENCHMARK(BmpOurs)->Name("BmpRead24/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BmpRef)->Name("BmpRead24/ref")->Unit(benchmark::kMillisecond);
BENCHMARK(PpmOurs)->Name("PpmRead/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PpmRef)->Name("PpmRead/ref")->Unit(benchmark::kMillisecond);
BENCHMARK(PpmOurs)->Name("PpmReadVsCopy/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PpmCopyRef)->Name("PpmReadVsCopy/base")->Unit(benchmark::kMillisecond);

// The reference's version, in the group's header.
static const bool kContext = (AddReferenceVersion(std::string("Qt ") + qVersion()), true);
