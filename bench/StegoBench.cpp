// Hiding 10 KB in an 800 x 600 24-bit BMP and extracting it again, file to file, beside steghide
// with compression and encryption off on the same cover and data (our hidden bytes are placed by
// the keyed shuffle, not enciphered). steghide writes no other lossless format, so the comparison
// is on BMP. Both sides read the cover from the page cache; steghide's time includes its process
// start, which at these sizes is a small part of it.
//
// Our own guard: inserting and extracting at full capacity in a 12 MP picture (about 13 MB of
// hidden data, every pixel shuffled), which should stay under 3 s each on one core.
#include "bench/BenchMain.h"
#include "crypto/SecretBytes.h"
#include "imagepack/ImageRead.h"
#include "imagepack/ImageWriter.h"
#include "platform/FileIo.h"
#include "stego/Stego.h"
#include "stego/StegoAccess.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Library calls get the six bytes without the terminating NUL (sizeof minus one); steghide gets
// the same text as a command argument.
const char kPassword[] = "secret";

// A linear congruential generator whose top byte becomes each output byte, so a seed always yields
// the same bytes. The payload, the full-capacity pixels and their data each use a seed of their
// own.
QByteArray RandomBytes(qsizetype size, uint32_t seed) {
    QByteArray out(size, Qt::Uninitialized);
    uint32_t x = seed;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return out;
}

// A failed read becomes an empty array, so the checks below can compare file contents directly.
QByteArray ReadFileBytesOrEmpty(const QByteArray& path) {
    QByteArray bytes;
    return ReadWholeFile(QFile::decodeName(path), bytes) ? bytes : QByteArray();
}

// Paths are kept as encoded bytes because they go to ImageMagick and steghide as command
// arguments; the library calls decode them again. A non-empty why makes every benchmark that uses
// the fixture skip with that text.
struct TFixture {
    QTemporaryDir dir;
    QByteArray cover, data, ourStego, refStego;
    QString why; // empty when ready

    TFixture() {
        cover = QFile::encodeName(dir.filePath(QStringLiteral("cover.bmp")));
        data = QFile::encodeName(dir.filePath(QStringLiteral("data.bin")));
        ourStego = QFile::encodeName(dir.filePath(QStringLiteral("ours.bmp")));
        refStego = QFile::encodeName(dir.filePath(QStringLiteral("ref.bmp")));
        // A photo-like cover: plasma noise, fixed seed.
        if (TimeCommand({"convert", "-seed", "7", "-size", "800x600", "plasma:fractal", "-type",
                         "TrueColor", "BMP3:" + cover}) < 0) {
            why = QStringLiteral("ImageMagick convert failed");
            return;
        }
        // 10 x 1024 = 10240 bytes from seed 99. The same file feeds both sides and is what every
        // extraction is compared with.
        const QByteArray bytes = RandomBytes(10 * 1024, 99);
        if (!WriteFileSafely(QFile::decodeName(data), bytes.constData(), size_t(bytes.size()))) {
            why = QStringLiteral("cannot write the data file");
        }
    }
};

// Built once, on first use, and shared, so files written by one benchmark stay for those that run
// after it.
TFixture& Fixture() {
    static TFixture f;
    return f;
}

// Times the whole file-to-file path: decode the BMP cover, read the data, hide them in the carrier
// form of the image, and write the result as BMP again.
bool OurEmbed(const TFixture& f) {
    QImage image;
    TImageInfo info;
    TImageError error = TImageError::None;
    QByteArray data;
    if (!ReadImageFile(QFile::decodeName(f.cover), TReadOptions(), image, info, error) ||
        !ReadWholeFile(QFile::decodeName(f.data), data)) {
        return false;
    }
    QImage carrier = StegoCarrierOf(image);
    TStegoHeader header;
    header.DataType = sdtDataFile;
    header.SetName(QStringLiteral("data.bin"));
    StegoHide(carrier, TSecretBytes(kPassword, sizeof kPassword - 1), header, data);
    return SaveImageAs(sfBMP, QFile::decodeName(f.ourStego), carrier, TSaveOptions());
}

// The password is first checked against the header, and the data are read only when that header is
// usable for this carrier. A wrong password or a damaged picture returns false before anything is
// written.
bool OurExtract(const TFixture& f, const QString& out) {
    QImage image;
    TImageInfo info;
    TImageError error = TImageError::None;
    if (!ReadImageFile(QFile::decodeName(f.ourStego), TReadOptions(), image, info, error)) {
        return false;
    }
    QImage carrier = StegoCarrierOf(image);
    TStegoHeader header;
    if (!StegoTryPassword(carrier, TSecretBytes(kPassword, sizeof kPassword - 1),
                          StegoSignature(carrier), header) ||
        !StegoHeaderUsable(header, carrier)) {
        return false;
    }
    const QByteArray data = StegoReadData(carrier, TSecretBytes(kPassword, sizeof kPassword - 1),
                                          StegoSignature(carrier), header);
    return WriteFileSafely(out, data.constData(), size_t(data.size()));
}

qint64 SizeOf(const QByteArray& path) {
    return QFileInfo(QFile::decodeName(path)).size();
}

// The bytes that come back out of `stego`, extracted by steghide (into a file of its own).
qint64 SteghideExtracted(const TFixture& f, const QByteArray& stego) {
    // A separate .check file, removed first, so a result left by an earlier run cannot be counted.
    const QByteArray out = stego + ".check";
    QFile::remove(QFile::decodeName(out));
    if (TimeCommand(
            {"steghide", "extract", "-sf", stego, "-xf", out, "-p", kPassword, "-f", "-q"}) < 0) {
        return 0;
    }
    const QByteArray back = ReadFileBytesOrEmpty(out);
    // The bytes count only when they equal the original data; otherwise the result is zero.
    return back == ReadFileBytesOrEmpty(f.data) ? back.size() : 0;
}

void Embed_ours(benchmark::State& state) {
    TFixture& f = Fixture();
    if (!f.why.isEmpty()) {
        state.SkipWithError(qPrintable(f.why));
        return;
    }
    for (auto _ : state) {
        if (!OurEmbed(f)) {
            state.SkipWithError("embedding failed");
            return;
        }
    }
    // The data hidden come back whole.
    const QString check = QFile::decodeName(f.ourStego) + QStringLiteral(".check");
    // The check runs after the timed loop, so its extraction is not part of the embedding time.
    const bool back = OurExtract(f, check) && ReadFileBytesOrEmpty(QFile::encodeName(check)) ==
                                                  ReadFileBytesOrEmpty(f.data);
    RecordItems(state, back ? SizeOf(f.data) : 0, SizeOf(f.data));
}

// steghide's flags turn off compression (-Z) and encryption (-e none), overwrite the stego file
// (-f) and silence it (-q). Only the command's measured time counts, passed on through
// SetIterationTime.
void Embed_ref(benchmark::State& state) {
    TFixture& f = Fixture();
    if (!f.why.isEmpty()) {
        state.SkipWithError(qPrintable(f.why));
        return;
    }
    for (auto _ : state) {
        const double seconds =
            TimeCommand({"steghide", "embed", "-cf", f.cover, "-ef", f.data, "-sf", f.refStego,
                         "-p", kPassword, "-Z", "-e", "none", "-f", "-q"});
        if (seconds < 0) {
            state.SkipWithError("steghide embed failed (scripts/install-deps installs it)");
            return;
        }
        state.SetIterationTime(seconds);
    }
    // steghide extracts what it hid, outside the timing, to show that embedding kept the data
    // whole.
    RecordItems(state, SteghideExtracted(f, f.refStego), SizeOf(f.data));
}

void Extract_ours(benchmark::State& state) {
    TFixture& f = Fixture();
    // Embeds first, so the stego file exists whichever benchmark ran before.
    if (!f.why.isEmpty() || !OurEmbed(f)) {
        state.SkipWithError("no stego file");
        return;
    }
    const QString out = QFile::decodeName(f.ourStego) + QStringLiteral(".out");
    for (auto _ : state) {
        if (!OurExtract(f, out)) {
            state.SkipWithError("extracting failed");
            return;
        }
    }
    const bool same = ReadFileBytesOrEmpty(QFile::encodeName(out)) == ReadFileBytesOrEmpty(f.data);
    RecordItems(state, same ? SizeOf(f.data) : 0, SizeOf(f.data));
}

void Extract_ref(benchmark::State& state) {
    TFixture& f = Fixture();
    const QByteArray out = f.refStego + ".out";
    // Needs the file Embed_ref wrote. Embed_ref is registered earlier and so runs first, and this
    // benchmark skips when that file is missing.
    if (!f.why.isEmpty() || !QFile::exists(QFile::decodeName(f.refStego))) {
        state.SkipWithError("no steghide stego file");
        return;
    }
    for (auto _ : state) {
        const double seconds = TimeCommand(
            {"steghide", "extract", "-sf", f.refStego, "-xf", out, "-p", kPassword, "-f", "-q"});
        if (seconds < 0) {
            state.SkipWithError("steghide extract failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    const bool same = ReadFileBytesOrEmpty(out) == ReadFileBytesOrEmpty(f.data);
    RecordItems(state, same ? SizeOf(f.data) : 0, SizeOf(f.data));
}

// The engine alone at full capacity of a 4000 x 3000 picture.
struct TFullCapacity {
    QImage Carrier;
    QByteArray Data;
    // 4000 x 3000 x 3 = 36,000,000 noise bytes in rows of 12000. copy() gives the image pixels of
    // its own, since the wrapped array is gone once the constructor returns.
    TFullCapacity() {
        const QByteArray pixels = RandomBytes(qsizetype(3) * 4000 * 3000, 5);
        Carrier = QImage(reinterpret_cast<const uchar*>(pixels.constData()), 4000, 3000, 12000,
                         QImage::Format_RGB888)
                      .copy();
        // The data fill the whole capacity that StegoCapacity reports for this carrier.
        Data = RandomBytes(StegoCapacity(Carrier), 6);
    }
};

TFullCapacity& Full() {
    static TFullCapacity f;
    return f;
}

// Hides into the shared carrier each time. FullExtract, registered after it, reads the data this
// leaves there and finds nothing without it.
void FullInsert(benchmark::State& state) {
    TFullCapacity& f = Full();
    for (auto _ : state) {
        TStegoHeader header;
        header.DataType = sdtDataFile;
        StegoHide(f.Carrier, TSecretBytes(kPassword, sizeof kPassword - 1), header, f.Data);
    }
    // The bytes processed count only the hidden data, not the picture's pixels.
    state.SetBytesProcessed(int64_t(state.iterations()) * f.Data.size());
}

void FullExtract(benchmark::State& state) {
    TFullCapacity& f = Full();
    for (auto _ : state) {
        TStegoHeader header;
        if (!StegoTryPassword(f.Carrier, TSecretBytes(kPassword, sizeof kPassword - 1),
                              StegoSignature(f.Carrier), header) ||
            !StegoHeaderUsable(header, f.Carrier)) {
            state.SkipWithError("nothing found");
            return;
        }
        const QByteArray data =
            StegoReadData(f.Carrier, TSecretBytes(kPassword, sizeof kPassword - 1),
                          StegoSignature(f.Carrier), header);
        // Every round is checked against the full data, inside the timing.
        if (data != f.Data) {
            state.SkipWithError("extracted data differ");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.Data.size());
}

} // namespace

// Google Benchmark runs these in registration order, and both reference extraction and
// full-capacity extraction rely on that. Fixed iteration counts make each external tool run a
// known number of times.
BENCHMARK(Embed_ours)
    ->Name("stego_embed_800x600_10k/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
// One run; the manual time is only the steghide process, as TimeCommand measures it.
BENCHMARK(Embed_ref)
    ->Name("stego_embed_800x600_10k/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(Extract_ours)
    ->Name("stego_extract_800x600_10k/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(Extract_ref)
    ->Name("stego_extract_800x600_10k/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(FullInsert)
    ->Name("stego_full_capacity_12mp_insert")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(FullExtract)
    ->Name("stego_full_capacity_12mp_extract")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
