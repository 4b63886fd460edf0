// Converting a folder of 12-megapixel JPEG photos to PNG, TIFF LZW, JPEG quality 80 and BMP:
// our reader and writers against ImageMagick's convert with the same settings (zlib level and
// filters, predictor, quality and chroma subsampling, no metadata), file by file over the same
// photos. Each format also prints the total output size of both sides.
#include "bench/PhotoLike.h"
#include "imagepack/ImageRead.h"
#include "imagepack/ImageWriter.h"
#include "imagepack/JpegCodec.h"
#include "platform/FileIo.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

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
    QTemporaryDir out;
    for (auto _ : state) {
        for (const QString& file : photos.files) {
            QImage image;
            TImageInfo info;
            TImageError error;
            const QString target = out.filePath(QFileInfo(file).completeBaseName() +
                                                QLatin1Char('.') + QLatin1String(t.Extension));
            if (!ReadImageFile(file, TReadOptions(), image, info, error) ||
                !SaveImageAs(t.Format, target, image, t.Options)) {
                state.SkipWithError("conversion failed");
                return;
            }
        }
    }
    OurSizes()[t.Name] = FolderBytes(out.path());
    state.counters["files"] = double(photos.files.size());
}

void ConvertRef(benchmark::State& state, int index) {
    const TTarget t = Target(index);
    TPhotoFolder& photos = Photos();
    QTemporaryDir out;
    for (auto _ : state) {
        for (const QString& file : photos.files) {
            const QString target = out.filePath(QFileInfo(file).completeBaseName() +
                                                QLatin1Char('.') + QLatin1String(t.Extension));
            QStringList args = {file, QStringLiteral("-strip")};
            args << t.ConvertArgs;
            // The classic bitmap header, as ours writes; ImageMagick's default adds colour space
            // fields.
            args << (t.Format == sfBMP ? QStringLiteral("BMP3:") + target : target);
            QProcess p;
            p.start(QStringLiteral("/usr/bin/convert"), args);
            if (!p.waitForFinished(600000) || p.exitCode() != 0) {
                state.SkipWithError("convert failed");
                return;
            }
        }
    }
    const qint64 ours = OurSizes()[t.Name], ref = FolderBytes(out.path());
    std::printf("size: %s ours=%.1f ref=%.1f MB ratio=%.3f\n", t.Name, double(ours) / 1e6,
                double(ref) / 1e6, ours > 0 ? double(ref) / double(ours) : 0.0);
    std::fflush(stdout);
    state.counters["files"] = double(photos.files.size());
}

void Register() {
    for (int i = 0; i < 4; ++i) {
        const std::string name = Target(i).Name;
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
