// Converting a folder of 12-megapixel JPEG photos to PNG, TIFF LZW, JPEG quality 80 and BMP:
// the Convert command's batch (our reader and writers on every core, each file put in place in
// the list's order) against ImageMagick with the same settings (zlib level and filters,
// predictor, quality and chroma subsampling, no metadata) over the same photos, in its own
// many-files form (one "mogrify" over the folder; it may use its own threads). Ours writes each
// file durably (flushed with its folder), so the reference ends with "sync -f" on its output
// folder inside the timed region; the lines say "Durable". Each format also prints the total
// output size of both sides, and each side counts the files it wrote.
#include "bench/BenchMain.h"
#include "bench/PhotoLike.h"
#include "imagepack/ImageWriter.h"
#include "imaging/Convert.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

namespace {

constexpr int kPhotoCount = 20;

TPhotoFolder& Photos() {
    static TPhotoFolder folder(kPhotoCount, 100);
    return folder;
}

struct TTarget {
    const char* Name;
    int Format;
    const char* Extension;
    TSaveOptions Options;
    QStringList ConvertArgs; // ImageMagick's settings for the same file
};

TTarget Target(int index) {
    TSaveOptions o;
    switch (index) {
    case 0:
        // Level 6 with adaptive filtering: ImageMagick's quality 65 means exactly that.
        o.PngColors = TColorDepth::TrueColor;
        return {"ConvertPng", sfPNG, "png", o, {"-quality", "65"}};
    case 1:
        o.TiffCompression = TTiffCompression::LZW;
        return {
            "ConvertTiffLzw", sfTIF, "tif", o, {"-compress", "LZW", "-define", "tiff:predictor=2"}};
    case 2:
        o.JpegQuality = 80;
        return {"ConvertJpeg80",
                sfJPG,
                "jpg",
                o,
                {"-quality", "80", "-sampling-factor", "2x2,1x1,1x1", "-define",
                 "jpeg:optimize-coding=true"}};
    default:
        return {"ConvertBmp", sfBMP, "bmp", o, {"-type", "TrueColor"}};
    }
}

std::map<std::string, qint64>& OurSizes() {
    static std::map<std::string, qint64> sizes;
    return sizes;
}

qint64 FolderBytes(const QString& path) {
    qint64 total = 0;
    for (const QFileInfo& f : QDir(path).entryInfoList(QDir::Files)) {
        total += f.size();
    }
    return total;
}

void ConvertOurs(benchmark::State& state, int index) {
    const TTarget t = Target(index);
    TPhotoFolder& photos = Photos();
    // The command writes beside its sources and never over one, so it converts links to the
    // same photos under names its targets do not take.
    QTemporaryDir links;
    QStringList sources;
    for (const QString& file : photos.files) {
        const QString link = links.filePath(QFileInfo(file).completeBaseName() + ".jpeg");
        if (::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()) != 0) {
            state.SkipWithError("linking the photos failed");
            return;
        }
        sources << link;
    }
    // The second the batch shows its count line is for the user, not work.
    TManualClock clock;
    SetClock(&clock);
    int converted = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        converted = ConvertFiles(nullptr, sources, t.Format, t.Options);
        state.PauseTiming();
        bytes = 0;
        for (const QString& source : sources) {
            const QString target = ConversionTarget(source, t.Format);
            bytes += QFileInfo(target).size();
            QFile::remove(target);
        }
        state.ResumeTiming();
    }
    SetClock(nullptr);
    OurSizes()[t.Name] = bytes;
    RecordItems(state, converted, photos.files.size());
}

void ConvertRef(benchmark::State& state, int index) {
    const TTarget t = Target(index);
    TPhotoFolder& photos = Photos();
    QTemporaryDir out;
    for (auto _ : state) {
        QStringList args = {QStringLiteral("-path"), out.path(), QStringLiteral("-strip")};
        args << t.ConvertArgs;
        // The classic bitmap header, as ours writes; ImageMagick's default adds colour space
        // fields.
        if (t.Format == sfBMP) {
            args << QStringLiteral("-define") << QStringLiteral("bmp:format=bmp3");
        }
        args << QStringLiteral("-format") << QLatin1String(t.Extension);
        args << photos.files;
        QProcess p;
        p.start(QStringLiteral("/usr/bin/mogrify"), args);
        const bool converted = p.waitForFinished(600000) && p.exitCode() == 0;
        QProcess sync;
        sync.start(QStringLiteral("sync"), {QStringLiteral("-f"), out.path()});
        if (!converted || !sync.waitForFinished(600000) || sync.exitCode() != 0) {
            state.SkipWithError("mogrify failed");
            return;
        }
    }
    const qint64 ours = OurSizes()[t.Name], ref = FolderBytes(out.path());
    std::printf("size: %s ours=%.1f ref=%.1f MB ratio=%.3f\n", t.Name, double(ours) / 1e6,
                double(ref) / 1e6, ours > 0 ? double(ref) / double(ours) : 0.0);
    std::fflush(stdout);
    RecordItems(state, QDir(out.path()).entryList(QDir::Files).size(), photos.files.size());
}

void Register() {
    for (int i = 0; i < 4; ++i) {
        const std::string name = std::string(Target(i).Name) + "Durable";
        benchmark::RegisterBenchmark((name + "/ours").c_str(),
                                     [i](benchmark::State& s) { ConvertOurs(s, i); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark((name + "/ref").c_str(),
                                     [i](benchmark::State& s) { ConvertRef(s, i); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
}

const bool kRegistered = (Register(), true);

} // namespace
