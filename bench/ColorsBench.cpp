// Counting the distinct colours of a 24-megapixel 8-bit picture read from a binary PPM: ours
// (read the file, count over the cores) against ImageMagick's identify -format %k on the same
// file, both from the file on disk. Both sides must agree on the count: each side's count is its
// item count, checked against the other's.
#include "bench/BenchMain.h"
#include "bench/PhotoLike.h"
#include "imagepack/ColorCount.h"
#include "imagepack/ImageRead.h"

#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {

struct TPicture {
    QTemporaryDir dir;
    QString path;
    TPicture() {
        path = dir.filePath(QStringLiteral("photo24.ppm"));
        if (!PhotoLike(6000, 4000, 77).convertToFormat(QImage::Format_RGB888).save(path, "PPM")) {
            std::fprintf(stderr, "cannot write the PPM fixture\n");
            std::exit(1);
        }
    }
};

TPicture& Picture() {
    static TPicture picture;
    return picture;
}

uint64_t OursCount() {
    QImage image;
    TImageInfo info;
    TImageError error = TImageError::None;
    if (!ReadImageFile(Picture().path, TReadOptions(), image, info, error)) {
        return 0;
    }
    return CountColors(image);
}

long long RefCount() {
    QProcess p;
    p.start(QStringLiteral("identify"),
            {QStringLiteral("-format"), QStringLiteral("%k"), Picture().path});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        return -1;
    }
    return p.readAllStandardOutput().trimmed().toLongLong();
}

void CountOurs(benchmark::State& state) {
    // The fixture is written, and the file's pages are in the cache, before the clock starts.
    uint64_t count = OursCount();
    for (auto _ : state) {
        count = OursCount();
        if (count == 0) {
            state.SkipWithError("the picture was not read");
            return;
        }
    }
    const long long other = RefCount();
    RecordItems(state, int64_t(count), other);
}

void CountRef(benchmark::State& state) {
    long long count = RefCount();
    for (auto _ : state) {
        count = RefCount();
        if (count <= 0) {
            state.SkipWithError("identify failed");
            return;
        }
    }
    RecordItems(state, count, int64_t(OursCount()));
}

} // namespace

BENCHMARK(CountOurs)
    ->Name("CountColors24MP/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(CountRef)
    ->Name("CountColors24MP/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

static const bool kContext = (AddReferenceVersion(CommandVersion("identify -version")), true);
