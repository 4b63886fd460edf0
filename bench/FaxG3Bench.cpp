// Decoding speed of the raw fax reader beside libtiff's fax decoder on the same coded page.
#include "bench/BenchMain.h"
#include "imagepack/FaxG3Format.h"

#include <QByteArray>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <vector>

namespace {

// 1728 pixels give 1728 / 8 = 216 packed bytes per line.
constexpr int kWidth = 1728;
constexpr int kHeight = 2200; // a fine-resolution A4 page

// A page that codes like text: short runs of black on white, varying from line to line.
std::vector<uint8_t> PageLine(int y) {
    // Zero bits are white, because the page is written as min-is-white.
    std::vector<uint8_t> line(kWidth / 8, 0);
    for (int x = 0; x < kWidth; ++x) {
        // The first term makes 3-pixel black runs every 21 pixels that shift every 5 lines; at y =
        // 0, x = 0..2 are black and x = 3..20 white. The second term scatters dots, but only on
        // the first 30 of every 40 lines.
        const bool black = ((x / 3 + y / 5) % 7 == 0) || ((x * 13 + y * 7) % 97 < 4 && y % 40 < 30);
        if (black) {
            // Most significant bit first: x = 9 sets byte 1 with mask 0x40.
            line[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return line;
}

struct TCodedPage {
    QString TiffPath;
    QByteArray Raw; // the coded lines without the TIFF around them
};

// Builds each mode's page once and caches it; an empty Raw means that page is not built yet.
const TCodedPage& Page(bool twoDimensional) {
    // Static so the TIFF file outlives every benchmark, as Ref reopens it by path.
    static QTemporaryDir dir;
    static TCodedPage pages[2];
    TCodedPage& page = pages[twoDimensional ? 1 : 0];
    if (!page.Raw.isEmpty()) {
        return page;
    }
    page.TiffPath =
        dir.filePath(twoDimensional ? QStringLiteral("2d.tif") : QStringLiteral("1d.tif"));
    const QByteArray path = page.TiffPath.toLocal8Bit();
    TIFF* tif = TIFFOpen(path.constData(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // The whole page goes into one strip, which is why only strip 0 is read back.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(kHeight));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    // Selects two-dimensional coding, or one-dimensional when the option is 0.
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, twoDimensional ? GROUP3OPT_2DENCODING : 0);
    for (int y = 0; y < kHeight; ++y) {
        std::vector<uint8_t> line = PageLine(y);
        TIFFWriteScanline(tif, line.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
    // Reopened for reading so the coded bytes of strip 0 can be copied out without decoding them.
    tif = TIFFOpen(path.constData(), "r");
    const tmsize_t size = TIFFRawStripSize(tif, 0);
    page.Raw = QByteArray(qsizetype(size), '\0');
    TIFFReadRawStrip(tif, 0, page.Raw.data(), size);
    TIFFClose(tif);
    return page;
}

void Ours(benchmark::State& state, bool twoDimensional) {
    const QByteArray& raw = Page(twoDimensional).Raw;
    int lines = 0;
    for (auto _ : state) {
        QImage image;
        TImageInfo info;
        TImageError error;
        // Decodes from the in-memory bytes on every pass, so no file reads are timed.
        if (!ReadFaxG3(reinterpret_cast<const uint8_t*>(raw.constData()), size_t(raw.size()),
                       TReadOptions(), image, info, error)) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(image.constBits());
        // The decoded height is recorded against the expected 2200 lines.
        lines = image.height();
    }
    RecordItems(state, lines, kHeight);
    // The rate is counted in coded input bytes, the same measure Ref uses.
    state.SetBytesProcessed(int64_t(state.iterations()) * raw.size());
}

// libtiff decodes the same strip, from a file opened once, to one bit per pixel; the bits are
// then spread into the same 24-bit picture our reader gives, so both sides end alike.
void Ref(benchmark::State& state, bool twoDimensional) {
    const TCodedPage& page = Page(twoDimensional);
    const QByteArray path = page.TiffPath.toLocal8Bit();
    // 216 * 2200 = 475200 bytes, enough for the whole decoded strip.
    std::vector<uint8_t> pixels(size_t(kWidth / 8) * kHeight);
    TIFF* tif = TIFFOpen(path.constData(), "r");
    if (!tif) {
        state.SkipWithError("libtiff failed");
        return;
    }
    int64_t lines = 0;
    for (auto _ : state) {
        // Returns the decoded byte count, or -1 on failure.
        const tmsize_t decoded =
            TIFFReadEncodedStrip(tif, 0, pixels.data(), tmsize_t(pixels.size()));
        if (decoded < 0) {
            state.SkipWithError("libtiff failed");
            break;
        }
        // A full page gives 475200 / 216 = 2200 lines.
        lines = int64_t(decoded) / (kWidth / 8);
        // Allocated on every pass, as our reader builds a new picture each time.
        QImage image(kWidth, kHeight, QImage::Format_RGB888);
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* in = pixels.data() + size_t(y) * (kWidth / 8);
            uint8_t* out = image.scanLine(y);
            for (int x = 0; x < kWidth; ++x, out += 3) {
                const uint8_t v = (in[x / 8] & (0x80 >> (x % 8))) ? 0 : 255; // 1 is black
                out[0] = out[1] = out[2] = v;
            }
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    // Also reached after the break on failure, so the handle is closed either way.
    TIFFClose(tif);
    RecordItems(state, lines, kHeight);
    state.SetBytesProcessed(int64_t(state.iterations()) * page.Raw.size());
}

// Fixed-mode wrappers so BENCHMARK can register each mode under its own name.
void Ours1D(benchmark::State& state) {
    Ours(state, false);
}
void Ref1D(benchmark::State& state) {
    Ref(state, false);
}
void Ours2D(benchmark::State& state) {
    Ours(state, true);
}
void Ref2D(benchmark::State& state) {
    Ref(state, true);
}

} // namespace

BENCHMARK(Ours1D)->Name("FaxG3Read1D/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Ref1D)->Name("FaxG3Read1D/ref")->Unit(benchmark::kMillisecond);
BENCHMARK(Ours2D)->Name("FaxG3Read2D/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Ref2D)->Name("FaxG3Read2D/ref")->Unit(benchmark::kMillisecond);

// The reference's version, in the group's header.
static const bool kContext = [] {
    // The version text can span several lines; only the first is kept, or the whole string when
    // there is no newline.
    const std::string version = TIFFGetVersion();
    AddReferenceVersion(version.substr(0, version.find('\n')));
    return true;
}();
