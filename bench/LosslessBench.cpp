// Turning a folder of 12-megapixel camera JPEGs by 90 degrees in place, without loss: ours (read,
// turn, write beside and flush, rename over) against one jpegtran process per file with the same
// options writing over its own input, each on its own copy of the same photos, in the same run.
// jpegtran does not flush; ours does, so the comparison is weighted against ours.
#include "bench/BenchMain.h"
#include "bench/PhotoLike.h"
#include "imagepack/JpegTransform.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>

namespace {

constexpr int kPhotoCount = 50;

TPhotoFolder& Photos() {
    static TPhotoFolder folder(kPhotoCount, 300);
    return folder;
}

// Turns each photo of a copy of its own (so that neither side turns the other's files) with
// `turn`, every iteration; false from `turn` ends the run with `failure`.
void TurnCopies(benchmark::State& state, const std::function<bool(const QString&)>& turn,
                const char* failure) {
    QTemporaryDir dir;
    QStringList files;
    for (const QString& file : Photos().files) {
        const QString copy = dir.filePath(QFileInfo(file).fileName());
        if (!QFile::copy(file, copy)) {
            state.SkipWithError("cannot copy the photos");
            return;
        }
        files << copy;
    }
    for (auto _ : state) {
        for (const QString& file : files) {
            if (!turn(file)) {
                state.SkipWithError(failure);
                return;
            }
        }
    }
    state.counters["files"] = double(files.size());
}

void TurnOurs(benchmark::State& state) {
    TurnCopies(
        state,
        [](const QString& file) {
            TJpegRefusal refusal = TJpegRefusal::None;
            return TransformJpegFile(file, jtRotate90, refusal);
        },
        "a photo was refused");
}

void TurnRef(benchmark::State& state) {
    TurnCopies(
        state,
        [](const QString& file) {
            const QByteArray path = QFile::encodeName(file);
            return TimeCommand({"jpegtran", "-rotate", "90", "-trim", "-copy", "all", "-outfile",
                                path, path}) >= 0;
        },
        "jpegtran failed");
}

} // namespace

BENCHMARK(TurnOurs)
    ->Name("Rotate90InPlace50x12MP/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(TurnRef)
    ->Name("Rotate90InPlace50x12MP/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// jpegtran has no option that only prints its version: the package's version stands for it.
static const bool kContext =
    (AddReferenceVersion("jpegtran " + CommandVersion("dpkg-query -W -f='${Version}' "
                                                      "libjpeg-turbo-progs")),
     true);
