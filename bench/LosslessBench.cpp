// Turning a folder of 12-megapixel camera JPEGs by 90 degrees in place, without loss: ours is the
// transform command's batch (each file read, turned, written beside and flushed on the cores, then
// renamed over in the list's order) against one jpegtran process per file with the same options
// writing over its own input, each on its own copy of the same photos, in the same run. Ours
// flushes every file; jpegtran does not, so its side ends with "sync -f" on its folder inside the
// timed region, and the line says "Durable". Each side counts the files it turned.
#include "bench/BenchMain.h"
#include "bench/PhotoLike.h"
#include "imagepack/JpegTransform.h"
#include "imaging/JpegTrans.h"
#include "platform/Clock.h"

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

// Turns the photos of a copy of its own (so that neither side turns the other's files) with
// `turn`, every iteration, which returns how many it turned; fewer than all ends the run with
// `failure`. With `syncAfter` the folder is flushed at the end of each iteration.
void TurnCopies(benchmark::State& state, const std::function<int(const QStringList&)>& turn,
                const char* failure, bool syncAfter) {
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
    int turned = 0;
    for (auto _ : state) {
        turned = turn(files);
        if (turned != files.size()) {
            state.SkipWithError(failure);
            return;
        }
        if (syncAfter && TimeCommand({"sync", "-f", QFile::encodeName(dir.path())}) < 0) {
            state.SkipWithError("sync failed");
            return;
        }
    }
    RecordItems(state, turned, kPhotoCount);
}

void TurnOurs(benchmark::State& state) {
    // The second the progress window shows its count line is not work.
    TManualClock clock;
    SetClock(&clock);
    TurnCopies(
        state,
        [](const QStringList& files) {
            std::vector<TJpegTransEntry> entries;
            for (const QString& file : files) {
                entries.push_back({file, int(entries.size())});
            }
            return TransformJpegFiles(TJpegTransHost(), entries, jtRotate90);
        },
        "a photo was refused", false);
    SetClock(nullptr);
}

void TurnRef(benchmark::State& state) {
    TurnCopies(
        state,
        [](const QStringList& files) {
            int turned = 0;
            for (const QString& file : files) {
                const QByteArray path = QFile::encodeName(file);
                if (TimeCommand({"jpegtran", "-rotate", "90", "-trim", "-copy", "all", "-outfile",
                                 path, path}) < 0) {
                    break;
                }
                ++turned;
            }
            return turned;
        },
        "jpegtran failed", true);
}

} // namespace

BENCHMARK(TurnOurs)
    ->Name("Rotate90InPlace50x12MPDurable/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(TurnRef)
    ->Name("Rotate90InPlace50x12MPDurable/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// jpegtran has no option that only prints its version: the package's version stands for it.
static const bool kContext =
    (AddReferenceVersion("jpegtran " + CommandVersion("dpkg-query -W -f='${Version}' "
                                                      "libjpeg-turbo-progs")),
     true);
