// Slideshow programs: building an encrypted show of twelve 12-megapixel photos against a
// reference in this process that decodes each photo, encodes it with the same JPEG settings,
// encrypts it and appends it to one flushed file with libjpeg-turbo and OpenSSL, and the player's
// preparation of one slide (read, decipher, decode, scale to 1920 x 1080) against vipsthumbnail
// making a 1920 x 1080 image of the same slide, the show's own re-encode written out in the clear,
// into a tmpfs.
#include "bench/BenchMain.h"
#include "bench/PhotoLike.h"
#include "bench/SlideshowBuildReference.h"
#include "crypto/PasswordKey.h"
#include "platform/FileIo.h"
#include "player/SlidePreparation.h"
#include "slideshow/SlideshowBuilder.h"

#include <QDir>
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

// The slides of a built show, read back from its payload.
int SlidesIn(const QString& show) {
    QByteArray bytes;
    TSlideshowPayload payload;
    if (!ReadWholeFile(show, bytes) ||
        !ReadSlideshowPayload(TMemorySource(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                            size_t(bytes.size())),
                              payload)) {
        return 0;
    }
    return int(payload.Slides.size());
}

// A folder in memory where the system has one, for what a reference tool must write.
QString MemoryFolderTemplate() {
    return QFileInfo(QStringLiteral("/dev/shm")).isDir()
               ? QStringLiteral("/dev/shm/tavenor-bench-XXXXXX")
               : QDir::tempPath() + QStringLiteral("/tavenor-bench-XXXXXX");
}

void BuildOurs(benchmark::State& state) {
    Photos(); // the fixture is made before the clock, whichever side runs first
    QTemporaryDir out;
    const QString show = out.filePath(QStringLiteral("show"));
    for (auto _ : state) {
        TSlideshowBuild b = Build(show, true);
        QString error;
        if (BuildSlideshowProgram(b, error) != TBuildResult::Built) {
            state.SkipWithError("build failed");
            return;
        }
    }
    RecordItems(state, SlidesIn(show), kPhotoCount);
}

void BuildRef(benchmark::State& state) {
    Photos();
    QTemporaryDir out;
    const QString show = out.filePath(QStringLiteral("show-ref"));
    int slides = 0;
    for (auto _ : state) {
        slides = BuildSlideshowReference(Photos().files, show);
    }
    RecordItems(state, slides, kPhotoCount);
}

struct TShow {
    QTemporaryDir dir;
    QString path;
    QString plainSlide; // the slide's JPEG as the show stores it, in the clear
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
        // The same slide from a plain show of the same photo: the bytes the player decodes.
        const QString plain = dir.filePath(QStringLiteral("plain-show"));
        TSlideshowBuild p = Build(plain, false);
        p.Sources = b.Sources;
        QByteArray plainBytes;
        TSlideshowPayload plainPayload;
        if (BuildSlideshowProgram(p, error) == TBuildResult::Built &&
            ReadWholeFile(plain, plainBytes) &&
            ReadSlideshowPayload(
                TMemorySource(reinterpret_cast<const uint8_t*>(plainBytes.constData()),
                              size_t(plainBytes.size())),
                plainPayload) &&
            !plainPayload.Slides.empty()) {
            const TSlideRecord& r = plainPayload.Slides[0];
            plainSlide = dir.filePath(QStringLiteral("slide.jpg"));
            WriteFileSafely(plainSlide, plainBytes.constData() + r.ImageOffset,
                            size_t(r.ImageLength));
        }
    }
};

void PrepareOurs(benchmark::State& state) {
    TShow show;
    TFileSource program;
    if (!program.Open(show.path) || show.payload.Slides.empty()) {
        state.SkipWithError("no show");
        return;
    }
    int prepared = 0;
    for (auto _ : state) {
        const QImage slide =
            PrepareSlide(program, show.payload.Slides[0], &show.key, QSize(1920, 1080));
        benchmark::DoNotOptimize(slide.constBits());
        prepared = slide.size() == QSize(1440, 1080) ? 1 : 0;
    }
    RecordItems(state, prepared, 1);
}

void PrepareRef(benchmark::State& state) {
    TShow show;
    if (show.plainSlide.isEmpty()) {
        state.SkipWithError("no slide");
        return;
    }
    QTemporaryDir out(MemoryFolderTemplate());
    const QString written = out.filePath(QStringLiteral("slide.png"));
    for (auto _ : state) {
        QFile::remove(written);
        QProcess p;
        p.start(QStringLiteral("vipsthumbnail"),
                {show.plainSlide, QStringLiteral("-s"), QStringLiteral("1920x1080"),
                 QStringLiteral("-o"), out.filePath(QStringLiteral("%s.png[compression=0]"))});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
    RecordItems(state, QFileInfo::exists(written) ? 1 : 0, 1);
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
