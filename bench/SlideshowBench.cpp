// Slideshow programs: building a show of twelve 12-megapixel photos against vips re-encoding each
// file with the same JPEG settings, and the player's preparation of one slide (read, decipher,
// decode, scale to 1920 x 1080) against vipsthumbnail making a 1920 x 1080 image of the photo.
#include "bench/PhotoLike.h"
#include "crypto/PasswordKey.h"
#include "platform/FileIo.h"
#include "player/SlidePreparation.h"
#include "slideshow/SlideshowBuilder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPhotoCount = 12;

struct TPhotos : TPhotoFolder {
    QString stub;
    TPhotos() : TPhotoFolder(kPhotoCount, 7) {
        stub = dir.filePath(QStringLiteral("stub"));
        QFile::copy(QStringLiteral("/bin/true"), stub);
    }
};

TPhotos& Photos() {
    static TPhotos photos;
    return photos;
}

TSlideshowBuild Build(const QString& output, bool encrypted) {
    TPhotos& photos = Photos();
    TSlideshowBuild b;
    b.StubPath = photos.stub;
    b.OutputPath = output;
    b.Sources = photos.files;
    b.Header.TimePerSlide = 3000;
    b.Header.Encrypted = encrypted;
    b.Password = TSecretBytes("secret", 6);
    return b;
}

void BuildOurs(benchmark::State& state) {
    QTemporaryDir out;
    for (auto _ : state) {
        TSlideshowBuild b = Build(out.filePath(QStringLiteral("show")), true);
        QString error;
        if (BuildSlideshowProgram(b, error) != TBuildResult::Built) {
            state.SkipWithError("build failed");
            return;
        }
    }
}

void BuildRef(benchmark::State& state) {
    QTemporaryDir out;
    for (auto _ : state) {
        for (const QString& file : Photos().files) {
            QProcess p;
            p.start(QStringLiteral("vips"), {QStringLiteral("copy"), file,
                                             out.filePath(QFileInfo(file).fileName()) +
                                                 QStringLiteral("[Q=80,optimize_coding]")});
            if (!p.waitForFinished(600000) || p.exitCode() != 0) {
                state.SkipWithError("vips failed");
                return;
            }
        }
    }
}

struct TShow {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
    TSlideshowPayload payload;
    TAesKey key;
    TShow() {
        path = dir.filePath(QStringLiteral("show"));
        TSlideshowBuild b = Build(path, true);
        b.Sources = QStringList{Photos().files.front()};
        QString error;
        BuildSlideshowProgram(b, error);
        ReadWholeFile(path, bytes);
        ReadSlideshowPayload(TMemorySource(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                           size_t(bytes.size())),
                             payload);
        const TSecretBytes password("secret", 6);
        PasswordMatches(password, payload.Header.Salt.data(), 8, payload.Header.Check, key);
    }
};

void PrepareOurs(benchmark::State& state) {
    TShow show;
    TFileSource program;
    if (!program.Open(show.path) || show.payload.Slides.empty()) {
        state.SkipWithError("no show");
        return;
    }
    for (auto _ : state) {
        const QImage slide =
            PrepareSlide(program, show.payload.Slides[0], &show.key, QSize(1920, 1080));
        if (slide.size() != QSize(1440, 1080)) {
            state.SkipWithError("wrong size");
            return;
        }
        benchmark::DoNotOptimize(slide.constBits());
    }
}

void PrepareRef(benchmark::State& state) {
    QTemporaryDir out;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("vipsthumbnail"),
                {Photos().files.front(), QStringLiteral("-s"), QStringLiteral("1920x1080"),
                 QStringLiteral("-o"), out.filePath(QStringLiteral("%s.jpg"))});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(BuildOurs)
    ->Name("slideshow_build_12x12MP/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BuildRef)
    ->Name("slideshow_build_12x12MP/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(PrepareOurs)
    ->Name("player_slide_12MP_1080p/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(PrepareRef)
    ->Name("player_slide_12MP_1080p/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
