// The display: filling the first screen of the thumbnail strip beside one vipsthumbnail call over
// the same photos (the tool must write its thumbnails: it writes them to a tmpfs, which costs it
// the JPEG encoding that our strip does not do); one viewport paint at 3200 % beside one at 100 %
// of the same 24-megapixel picture (a guard of our own: zoom must cost what the view shows, not
// the picture); stepping every frame of a 200-frame GIF beside ImageMagick's
// "convert anim.gif -coalesce null:".
#include "bench/BenchMain.h"
#include "bench/PhotoLike.h"
#include "imagepack/ImageView.h"
#include "imagepack/ThumbView.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStringListModel>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <gif_lib.h>

namespace {

constexpr int kScreenCells = 30;
constexpr int kGifFrames = 200;

TPhotoFolder& Photos() {
    static TPhotoFolder folder(kScreenCells, 100);
    return folder;
}

void FirstScreenOurs(benchmark::State& state) {
    TPhotoFolder& photos = Photos();
    QStringListModel model(photos.files);
    TThumbView strip;
    strip.setModel(&model);
    strip.SetOneRow(false);
    // Medium cells; the window is large enough to show all thirty at once.
    strip.SetCellSize(QSize(100, 88), 7);
    strip.resize(1200, 600);
    strip.show();
    for (auto _ : state) {
        strip.ResetCells(int(photos.files.size()));
        for (int i = 0; i < photos.files.size(); ++i)
            strip.SetCellFile(i, photos.files[i]);
        strip.grab();
        strip.WaitForReads();
    }
    int filled = 0;
    for (int i = 0; i < photos.files.size(); ++i) {
        filled += strip.CellImage(i).isNull() ? 0 : 1;
    }
    RecordItems(state, filled, kScreenCells);
}

void FirstScreenRef(benchmark::State& state) {
    TPhotoFolder& photos = Photos();
    // Written to memory, not to the disk, where the file system offers it.
    QTemporaryDir out(QDir(QStringLiteral("/dev/shm")).exists()
                          ? QStringLiteral("/dev/shm/tavenor-bench-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/tavenor-bench-XXXXXX"));
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("vipsthumbnail"),
                QStringList{QStringLiteral("-s"), QStringLiteral("88x76"), QStringLiteral("-o"),
                            out.filePath(QStringLiteral("%s.jpg"))} +
                    photos.files);
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
    RecordItems(state, QDir(out.path()).entryList(QDir::Files).size(), kScreenCells);
}

// One paint of a 1600 x 1000 view of a 24-megapixel picture at the given zoom, at offsets that
// change every round so nothing drawn before is reused.
void Paint(benchmark::State& state, double zoom, TResampleFilter filter) {
    static const QImage picture = PhotoLike(6000, 4000, 7);
    TImageView view;
    view.SetAutoShrink(false);
    view.SetZoomFilter(filter);
    view.resize(1600, 1000);
    view.show();
    view.SetImage(picture);
    view.SetZoom(zoom);
    // The first paints of a process set up the backing store, fonts, the thread pool and the
    // picture's pages; they are not what is measured.
    for (int i = 0; i < 10; ++i) {
        view.SetViewXY(i * 17, i * 11);
        benchmark::DoNotOptimize(view.viewport()->grab().cacheKey());
    }
    int step = 0;
    int painted = 0;
    for (auto _ : state) {
        view.SetViewXY(int(zoom / 100 * 2000) + (step % 7) * 13, int(zoom / 100 * 1500) + step % 5);
        ++step;
        const QPixmap shot = view.viewport()->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
        painted = shot.isNull() ? 0 : 1;
    }
    RecordItems(state, painted, 1);
}

// The program's default zoom filter (fast linear), and the sharpest one it offers.
void Paint3200(benchmark::State& state) {
    Paint(state, 3200, rfFastLinear);
}
void Paint100(benchmark::State& state) {
    Paint(state, 100, rfFastLinear);
}
void Paint3200Lanczos(benchmark::State& state) {
    Paint(state, 3200, rfLanczos3);
}
void Paint100Lanczos(benchmark::State& state) {
    Paint(state, 100, rfLanczos3);
}

// A 320 x 240 animation whose frames redraw a moving part of the picture, as most do.
QString AnimatedGif() {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("anim.gif"));
    if (QFile::exists(path))
        return path;
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.toLocal8Bit().constData(), false, &error);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        map->Colors[i] = {GifByteType(i), GifByteType((i * 7) & 255), GifByteType(255 - i)};
    }
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 320, 240, 8, 0, map);
    static const unsigned char loop[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, sizeof loop, loop);
    static const unsigned char repeatAlways[] = {1, 0, 0};
    EGifPutExtensionBlock(gif, sizeof repeatAlways, repeatAlways);
    EGifPutExtensionTrailer(gif);
    std::vector<GifPixelType> line(320);
    uint32_t noise = 1;
    for (int f = 0; f < kGifFrames; ++f) {
        const unsigned char control[] = {4, 0, 4, 0}; // keep the picture, 4/100 s
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof control, control);
        // The first frame covers the screen; the others a 160 x 120 part that moves.
        const int w = f == 0 ? 320 : 160, h = f == 0 ? 240 : 120;
        const int left = f == 0 ? 0 : (f * 3) % 160, top = f == 0 ? 0 : (f * 2) % 120;
        EGifPutImageDesc(gif, left, top, w, h, false, nullptr);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                noise = noise * 1664525u + 1013904223u;
                line[size_t(x)] = GifPixelType((x + y + f * 5 + (noise >> 29)) & 255);
            }
            EGifPutLine(gif, line.data(), w);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return path;
}

void GifFramesOurs(benchmark::State& state) {
    const QString path = AnimatedGif();
    TImageView view;
    int frames = 0;
    for (auto _ : state) {
        frames = 0;
        for (int f = 0; f < kGifFrames; ++f) {
            TImageError error;
            if (!view.LoadFile(path, f, error)) {
                state.SkipWithError("a frame was not read");
                return;
            }
            ++frames;
        }
    }
    RecordItems(state, frames, kGifFrames);
}

void GifFramesRef(benchmark::State& state) {
    const QString path = AnimatedGif();
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/convert"),
                QStringList{path, QStringLiteral("-coalesce"), QStringLiteral("null:")});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("convert failed");
            return;
        }
    }
    // ImageMagick tells how many frames it read when asked the same way.
    QProcess count;
    count.start(QStringLiteral("/usr/bin/identify"),
                QStringList{QStringLiteral("-format"), QStringLiteral("%n\\n"), path});
    count.waitForFinished(600000);
    const QList<QByteArray> lines = count.readAllStandardOutput().trimmed().split('\n');
    RecordItems(state, lines.isEmpty() ? 0 : lines.first().toInt(), kGifFrames);
}

} // namespace

BENCHMARK(FirstScreenOurs)
    ->Name("ThumbStripFirstScreen30/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(FirstScreenRef)
    ->Name("ThumbStripFirstScreen30/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(Paint3200)
    ->Name("ViewportPaint24MP/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK(Paint100)
    ->Name("ViewportPaint24MP/base")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK(Paint3200Lanczos)
    ->Name("ViewportPaint24MPLanczos/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK(Paint100Lanczos)
    ->Name("ViewportPaint24MPLanczos/base")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK(GifFramesOurs)
    ->Name("GifFrames200/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(GifFramesRef)
    ->Name("GifFrames200/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
