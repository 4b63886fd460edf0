// Thumbnails of a folder of 12-megapixel JPEGs against vipsthumbnail, both timed as whole
// processes writing JPEGs of the same quality; and probing a really mixed folder (JPEG with EXIF,
// PNG, animated GIF, multi-page TIFF, BMP) against ImageMagick's identify -ping and against the
// bare cost of opening each file and reading its first 64 KiB. Each side runs over the same files.
#include "bench/BenchMain.h"
#include "bench/PhotoLike.h"
#include "imagepack/ImageLimits.h"
#include "imagepack/ImageRead.h"
#include "imagepack/JpegCodec.h"
#include "imagepack/Thumbnail.h"
#include "platform/FileIo.h"
#include "tests/imagepack/ImageFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr int kPhotoCount = 50;
constexpr int kThumbnailQuality = 90;
constexpr int kProbeCount = 5000;

TPhotoFolder& Photos() {
    static TPhotoFolder folder(kPhotoCount, 0);
    return folder;
}

// Both sides are whole processes that write each thumbnail as a JPEG of the same quality.
// The thumbnails written into `out` are each side's count.
void RunThumbnailProcess(benchmark::State& state, const QString& program, const QStringList& args,
                         const QTemporaryDir& out) {
    TPhotoFolder& photos = Photos();
    for (auto _ : state) {
        QProcess p;
        p.start(program, args + photos.files);
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("the thumbnail program failed");
            return;
        }
    }
    RecordItems(state, QDir(out.path()).entryList(QDir::Files).size(), photos.files.size());
}

void ThumbnailsOurs(benchmark::State& state) {
    QTemporaryDir out;
    RunThumbnailProcess(state, QStringLiteral(TAVENOR_THUMBNAIL_TOOL),
                        {QStringLiteral("120x90"), QString::number(kThumbnailQuality), out.path()},
                        out);
}

void ThumbnailsRef(benchmark::State& state) {
    QTemporaryDir out;
    RunThumbnailProcess(state, QStringLiteral("vipsthumbnail"),
                        {QStringLiteral("-s"), QStringLiteral("120x90"), QStringLiteral("-o"),
                         out.filePath(QStringLiteral("%s.jpg[Q=%1]").arg(kThumbnailQuality))},
                        out);
}

// Fixtures that cannot be made end the run: a folder silently missing a kind measures nothing.
void Require(const QByteArray& bytes, const char* what) {
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "cannot make the %s fixture\n", what);
        std::exit(1);
    }
}

// A JPEG with an EXIF block (camera, date, orientation) after its start marker.
QByteArray JpegWithExif(const QImage& pic) {
    const QByteArray jpeg = WriteJpegFixture(pic, 3, false, 85);
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const struct {
        uint16_t tag, type;
        uint32_t count;
        QByteArray value;
    } entries[] = {{0x010F, 2, 6, QByteArray("Maker\0", 6)},
                   {0x0112, 3, 1, QByteArray("\x01\0\0\0", 4)},
                   {0x0132, 2, 20, QByteArray("2024:05:01 10:20:30\0", 20)}};
    const int count = int(std::size(entries));
    uint32_t extra = uint32_t(8 + 2 + count * 12 + 4);
    QByteArray dir, data;
    auto le16 = [](QByteArray& b, uint32_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto le32 = [&](QByteArray& b, uint32_t v) {
        le16(b, v & 0xFFFF);
        le16(b, v >> 16);
    };
    le16(dir, uint32_t(count));
    for (const auto& e : entries) {
        le16(dir, e.tag);
        le16(dir, e.type);
        le32(dir, e.count);
        if (e.value.size() <= 4) {
            dir.append(e.value.leftJustified(4, '\0'));
        } else {
            le32(dir, extra + uint32_t(data.size()));
            data.append(e.value);
        }
    }
    le32(dir, 0);
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff + dir + data;
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xFF));
    return jpeg.left(2) + app1 + exif + jpeg.mid(2);
}

struct TMixedFolder {
    QTemporaryDir dir;
    QStringList files;
    TMixedFolder() {
        // One file of each kind, copied under many names.
        const QImage pic = PhotoLike(640, 480, 7);
        QByteArray bmp;
        {
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            pic.save(&buffer, "BMP");
        }
        const std::pair<const char*, QByteArray> kinds[] = {
            {"jpg", JpegWithExif(pic)},
            {"png", WritePngFixture(pic, 2, 8, false)},
            {"gif",
             WriteGifFixture(
                 320, 240,
                 {{0, 0, 320, 240, 1, 10}, {40, 40, 100, 80, 2, 10}, {80, 60, 120, 90, 3, 10}})},
            {"tif", WriteTiffFixture({{pic, 5}, {pic, 1}, {pic, 5}})},
            {"bmp", bmp},
        };
        QStringList seeds;
        for (const auto& [suffix, bytes] : kinds) {
            Require(bytes, suffix);
            const QString path = dir.filePath(QStringLiteral("seed.") + QLatin1String(suffix));
            WriteFileSafely(path, bytes.constData(), size_t(bytes.size()));
            seeds << path;
        }
        for (int i = 0; i < kProbeCount; ++i) {
            const QString& source = seeds[i % seeds.size()];
            const QString path =
                dir.filePath(QStringLiteral("file%1.%2").arg(i).arg(QFileInfo(source).suffix()));
            QFile::copy(source, path);
            files << path;
        }
    }
};

TMixedFolder& Mixed() {
    static TMixedFolder folder;
    return folder;
}

void ProbeOurs(benchmark::State& state) {
    TMixedFolder& mixed = Mixed();
    int known = 0;
    for (auto _ : state) {
        known = 0;
        for (const QString& file : mixed.files) {
            TImageInfo info;
            TImageError error;
            known += ProbeImageFile(file, info, error) ? 1 : 0;
        }
    }
    RecordItems(state, known, kProbeCount);
}

// The floor of any probe: open each file, read its first 64 KiB, close it.
void OpenAndReadRef(benchmark::State& state) {
    TMixedFolder& mixed = Mixed();
    std::vector<char> buffer(kProbePrefixSize);
    int read = 0;
    for (auto _ : state) {
        read = 0;
        for (const QString& file : mixed.files) {
            TInputFile in;
            if (!in.Open(file)) {
                state.SkipWithError("open failed");
                return;
            }
            const size_t n = size_t(std::min<uint64_t>(in.Size(), buffer.size()));
            if (!in.ReadAt(0, buffer.data(), n)) {
                state.SkipWithError("read failed");
                return;
            }
            benchmark::DoNotOptimize(buffer.data());
            ++read;
        }
    }
    RecordItems(state, read, kProbeCount);
}

void ProbeRef(benchmark::State& state) {
    TMixedFolder& mixed = Mixed();
    QSet<QByteArray> named; // identify prints a line per frame: the files it named are its count
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("identify"),
                QStringList{QStringLiteral("-ping"), QStringLiteral("-format"),
                            QStringLiteral("%i\\n")} +
                    mixed.files);
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("identify failed");
            return;
        }
        state.PauseTiming();
        named.clear();
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty()) {
                named.insert(line);
            }
        }
        state.ResumeTiming();
    }
    RecordItems(state, named.size(), kProbeCount);
}

} // namespace

BENCHMARK(ThumbnailsOurs)
    ->Name("Thumbnails12MP/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(ThumbnailsRef)
    ->Name("Thumbnails12MP/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(ProbeOurs)
    ->Name("Probe5000/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(ProbeRef)
    ->Name("Probe5000/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(ProbeOurs)
    ->Name("Probe5000VsOpenAndRead64K/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(OpenAndReadRef)
    ->Name("Probe5000VsOpenAndRead64K/base")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The references' versions, in the group's header.
static const bool kContext = (AddReferenceVersion(CommandVersion("vipsthumbnail --vips-version")),
                              AddReferenceVersion(CommandVersion("identify -version")), true);
