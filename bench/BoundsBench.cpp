// Hostile files against ordinary photos: probe, read and thumbnail of each small hostile file
// beside the same call on a 12-megapixel photo, each call in a child process of its own so that
// its peak memory is its own. "ours" is the hostile file, "base" the photo (our code against our
// own code: guard lines): a time ratio of 0.1 or more means the hostile file costs at most ten
// times what a photo costs; the memory lines give each call's peak, which must stay within 1 GiB.
// The items counted are the calls that ran to their end in their child.
#include "bench/BenchMain.h"
#include "bench/PhotoLike.h"
#include "imagepack/ImageRead.h"
#include "imagepack/JpegCodec.h"
#include "imagepack/Thumbnail.h"
#include "platform/FileIo.h"
#include "tests/imagepack/HostileFiles.h"
#include "tests/support/ChildPeak.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <string>

namespace {

struct TBoundsFolder {
    TPhotoFolder photos{1, 1};
    QTemporaryDir dir;
    QString photo = photos.files.value(0);
    std::vector<std::pair<std::string, QString>> hostile;
    TBoundsFolder() {
        int n = 0;
        for (const THostileFile& f : HostileFiles()) {
            const QString path = dir.filePath(QStringLiteral("hostile%1").arg(n++));
            WriteFileSafely(path, f.Bytes.constData(), size_t(f.Bytes.size()));
            hostile.emplace_back(f.Name, path);
        }
        // A sparse gigabyte with a photo's name and no image in it.
        const QString sparse = dir.filePath(QStringLiteral("sparse.jpg"));
        QFile file(sparse);
        if (file.open(QIODevice::WriteOnly) && file.resize(qint64(1) << 30)) {
            hostile.emplace_back("sparse gigabyte named .jpg", sparse);
        }
    }
};

TBoundsFolder& Folder() {
    static TBoundsFolder folder;
    return folder;
}

enum TCall { kProbe, kRead, kThumbnail };

int Run(TCall call, const QString& path) {
    TImageInfo info;
    TImageError error = TImageError::None;
    QImage image;
    switch (call) {
    case kProbe:
        return ProbeImageFile(path, info, error) ? 0 : int(error);
    case kRead:
        return ReadImageFile(path, TReadOptions(), image, info, error) ? 0 : int(error);
    default:
        return MakeThumbnail(path, QSize(120, 90), rfLanczos3, image, info, error) ? 0 : int(error);
    }
}

void Measure(benchmark::State& state, TCall call, const QString& path) {
    // A probe takes a millisecond or two, so one scheduling delay on a busy machine would decide
    // its ratio: it counts the fastest of five runs.
    const int runs = call == kProbe ? 5 : 1;
    uint64_t peak = 0;
    int finished = 0;
    for (auto _ : state) {
        finished = 0;
        double fastest = 0;
        for (int i = 0; i < runs; ++i) {
            const TChildCost cost = RunInChild([&] { return Run(call, path); });
            if (!cost.Finished) {
                state.SkipWithError("the call did not finish");
                return;
            }
            ++finished;
            fastest = i == 0 ? cost.Seconds : std::min(fastest, cost.Seconds);
            peak = std::max(peak, cost.PeakBytes);
        }
        state.SetIterationTime(fastest);
    }
    // At least one page, so that the memory line always has a figure to divide.
    state.counters["peak_bytes"] = double(std::max<uint64_t>(peak, 4096));
    RecordItems(state, finished, runs);
}

void RegisterAll() {
    static const char* const kCalls[] = {"probe", "read", "thumbnail"};
    for (size_t i = 0; i < Folder().hostile.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            const std::string base = "Bounds/" + Folder().hostile[i].first + "/" + kCalls[c];
            const QString hostile = Folder().hostile[i].second;
            benchmark::RegisterBenchmark(
                (base + "/ours").c_str(),
                [=](benchmark::State& s) { Measure(s, TCall(c), hostile); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1);
            benchmark::RegisterBenchmark(
                (base + "/base").c_str(),
                [=](benchmark::State& s) { Measure(s, TCall(c), Folder().photo); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1);
        }
    }
}

const int kRegistered = (RegisterAll(), 0);

} // namespace
