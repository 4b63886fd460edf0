// The edits of the preview on one 24-megapixel photo-like picture, read from the same 8-bit PPM by
// both sides: our reader and operation against ImageMagick's `convert IN OP null:` with the
// matching operator, each side warmed by one untimed run. ImageMagick uses every core (OpenMP);
// so do we.
#include "bench/BenchMain.h"
#include "bench/PhotoLike.h"
#include "imagepack/ImageProc.h"
#include "imagepack/ImageRead.h"
#include "imagepack/Resample.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct TPicture {
    TPicture() {
        path = dir.filePath(QStringLiteral("photo.ppm"));
        if (!PhotoLike(kWidth, kHeight, 7).save(path, "PPM")) {
            std::fprintf(stderr, "cannot write the picture\n");
            std::exit(1);
        }
    }
    QTemporaryDir dir;
    QString path;
};

const QString& PicturePath() {
    static TPicture picture;
    return picture.path;
}

struct TEdit {
    const char* Name;
    std::function<QImage(QImage)> Ours;
    QStringList Ref;
};

const std::vector<TEdit>& Edits() {
    static const std::vector<TEdit> edits = {
        {"Grey",
         [](QImage i) { return ConvertToGray(std::move(i)); },
         {"-grayscale", "Rec601Luma"}},
        {"Negative", [](QImage i) { return Negative(std::move(i)); }, {"-negate"}},
        {"Gamma", [](QImage i) { return GammaCorrect(std::move(i), 2.2, {}); }, {"-gamma", "2.2"}},
        {"Blur", [](QImage i) { return Blur(std::move(i), 5); }, {"-blur", "0x5"}},
        {"Sharpen", [](QImage i) { return Sharpen(std::move(i), 50, 4); }, {"-unsharp", "0x2+2+0"}},
        {"Rotate90", [](QImage i) { return RotateQuarterTurns(i, -1); }, {"-rotate", "90"}},
        {"Rotate30",
         [](QImage i) { return Rotate(i, 30, Qt::white); },
         {"-background", "white", "-rotate", "-30"}},
        {"Resize50",
         [](QImage i) { return ResampleImage(i, i.width() / 2, i.height() / 2, rfLanczos3); },
         {"-filter", "Lanczos", "-resize", "50%"}},
    };
    return edits;
}

// Reads the picture and applies the edit; false when either fails.
bool RunOurs(const TEdit& edit) {
    QImage image;
    TImageInfo info;
    TImageError error;
    if (!ReadImageFile(PicturePath(), TReadOptions(), image, info, error) ||
        image.size() != QSize(kWidth, kHeight)) {
        return false;
    }
    const QImage result = edit.Ours(std::move(image));
    return !result.isNull();
}

bool RunRef(const TEdit& edit) {
    QStringList args = {PicturePath()};
    args << edit.Ref << QStringLiteral("null:");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/convert"), args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void Ours(benchmark::State& state, const TEdit& edit) {
    if (!RunOurs(edit)) { // the warm-up run, which also checks the work is done
        state.SkipWithError("the edit failed");
        return;
    }
    for (auto _ : state) {
        if (!RunOurs(edit)) {
            state.SkipWithError("the edit failed");
            return;
        }
    }
    RecordItems(state, 1, 1); // one picture read and edited each run
}

void Ref(benchmark::State& state, const TEdit& edit) {
    if (!RunRef(edit)) {
        state.SkipWithError("convert failed");
        return;
    }
    for (auto _ : state) {
        if (!RunRef(edit)) {
            state.SkipWithError("convert failed");
            return;
        }
    }
    RecordItems(state, 1, 1);
}

void Register() {
    AddReferenceVersion(CommandVersion("convert -version"));
    for (const TEdit& edit : Edits()) {
        const std::string name = edit.Name;
        benchmark::RegisterBenchmark((name + "/ours").c_str(),
                                     [&edit](benchmark::State& s) { Ours(s, edit); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark((name + "/ref").c_str(),
                                     [&edit](benchmark::State& s) { Ref(s, edit); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
}

const bool kRegistered = (Register(), true);

} // namespace
