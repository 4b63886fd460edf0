// Thumbnails of a folder of 12-megapixel JPEGs against vipsthumbnail, and probing a folder of
// mixed image files against ImageMagick's identify -ping; each side runs over the same files.
#include "bench/PhotoLike.h"
#include "imagepack/ImageRead.h"
#include "imagepack/JpegCodec.h"
#include "imagepack/Thumbnail.h"
#include "platform/FileIo.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

constexpr int kPhotoCount = 12;
constexpr int kProbeCount = 5000;

TPhotoFolder& Photos() {
    static TPhotoFolder folder(kPhotoCount, 0);
    return folder;
}

// Both sides write each thumbnail as a JPEG file.
void ThumbnailsOurs(benchmark::State& state) {
    TPhotoFolder& photos = Photos();
    QTemporaryDir out;
    for (auto _ : state) {
        for (const QString& file : photos.files) {
            QImage thumb;
            TImageInfo info;
            TImageError error;
            if (!MakeThumbnail(file, QSize(120, 90), rfLanczos3, thumb, info, error)) {
                state.SkipWithError("thumbnail failed");
                return;
            }
            const QByteArray jpeg = EncodeJpeg(thumb, 90);
            WriteFileSafely(out.filePath(QFileInfo(file).fileName()), jpeg.constData(),
                            size_t(jpeg.size()));
        }
    }
    state.counters["files"] = double(photos.files.size());
}

void ThumbnailsRef(benchmark::State& state) {
    TPhotoFolder& photos = Photos();
    QTemporaryDir out;
    for (auto _ : state) {
        QProcess p;
        QStringList args = {QStringLiteral("-s"), QStringLiteral("120x90"), QStringLiteral("-o"),
                            out.filePath(QStringLiteral("%s.jpg"))};
        args << photos.files;
        p.start(QStringLiteral("vipsthumbnail"), args);
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
    state.counters["files"] = double(photos.files.size());
}

struct TMixedFolder {
    QTemporaryDir dir;
    QStringList files;
    TMixedFolder() {
        // A handful of small files of each kind, copied under many names.
        const QImage pic = PhotoLike(640, 480, 7);
        QStringList kinds;
        for (const char* format : {"JPEG", "PNG", "TIFF", "GIF"}) {
            const QString path =
                dir.filePath(QStringLiteral("seed.") + QString::fromLatin1(format).toLower());
            if (QString::fromLatin1(format) == QLatin1String("JPEG")) {
                const QByteArray jpeg = EncodeJpeg(pic, 85);
                WriteFileSafely(path, jpeg.constData(), size_t(jpeg.size()));
            } else if (!pic.save(path, format)) {
                continue; // no writer for it in this Qt
            }
            kinds << path;
        }
        for (int i = 0; i < kProbeCount; ++i) {
            const QString& source = kinds[i % kinds.size()];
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
    for (auto _ : state) {
        int known = 0;
        for (const QString& file : mixed.files) {
            TImageInfo info;
            TImageError error;
            known += ProbeImageFile(file, info, error) ? 1 : 0;
        }
        if (known != mixed.files.size()) {
            state.SkipWithError("a file was not recognised");
            return;
        }
    }
    state.counters["files"] = double(mixed.files.size());
}

void ProbeRef(benchmark::State& state) {
    TMixedFolder& mixed = Mixed();
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("identify"), QStringList{QStringLiteral("-ping")} + mixed.files);
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("identify failed");
            return;
        }
    }
    state.counters["files"] = double(mixed.files.size());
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
