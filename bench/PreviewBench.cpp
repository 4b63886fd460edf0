// Opening a 24-megapixel JPEG in the preview: the entry is selected and the preview's 1600 x 1000
// panel painted with the fitted picture, beside vipsthumbnail making the same 1600 x 1000 fit of
// the same file in one call (which also encodes its result and writes it, to a tmpfs).
#include "app/Display.h"
#include "bench/BenchMain.h"
#include "bench/PhotoLike.h"
#include "imagepack/ImageView.h"
#include "imagepack/JpegCodec.h"
#include "platform/FileIo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QListView>
#include <QMainWindow>
#include <QStatusBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPanelWidth = 1600;
constexpr int kPanelHeight = 1000;

// The file is made on first call only. The static folder keeps it until exit, so both benchmarks
// open the same 6000 x 4000 picture.
QString Photo24MP() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("photo24mp.jpg"));
        const QByteArray jpeg = EncodeJpeg(PhotoLike(6000, 4000, 24), 90);
        WriteFileSafely(file, jpeg.constData(), size_t(jpeg.size()));
        return file;
    }();
    return path;
}

void OpenOurs(benchmark::State& state) {
    const QString path = Photo24MP();
    QMainWindow window;
    QStringListModel model(QStringList{QFileInfo(path).fileName()});
    auto* list = new QListView(&window);
    list->setModel(&model);
    TDisplayHost host;
    // A one-entry list whose every index maps to the same path, just enough for the display to
    // select and load it.
    host.CurrentListView = [list] { return list; };
    host.Count = [&model] { return model.rowCount(); };
    host.PathOf = [&path](int) { return path; };
    host.NameOf = [&model](int i) { return model.index(i).data().toString(); };
    host.SlideshowPlaying = [] { return false; };
    auto* central = new QWidget(&window);
    window.setCentralWidget(central);
    TDisplay display(central, window.statusBar(), host);
    display.AttachListView(list);
    // The fixed panel size makes the fitted picture 1600 x 1000, matching the reference's size.
    display.ImagePreview->setFixedSize(kPanelWidth, kPanelHeight);
    window.show();
    // Lets the window show and lay out before timing, so the first iteration does not pay for it.
    QCoreApplication::processEvents();
    int painted = 0;
    for (auto _ : state) {
        // Asks for the entry afresh, as a selection of another file and back does.
        display.ShownIndex = -1;
        display.SelectOnly(0);
        display.ShowSelectedImage(0);
        // Grabbing the viewport forces it to paint, so the painting falls inside the timed region.
        const QPixmap shot = display.ImagePreview->viewport()->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
        // This counts 1 only if the grab has pixels, the decoded info reports the full 6000-pixel
        // width and the viewport kept the panel size. The last iteration's value is the one
        // recorded.
        painted =
            !shot.isNull() && display.ImagePreview->Info().Width == 6000 &&
                    display.ImagePreview->viewport()->size() == QSize(kPanelWidth, kPanelHeight)
                ? 1
                : 0;
    }
    RecordItems(state, painted, 1);
}

void OpenRef(benchmark::State& state) {
    const QString path = Photo24MP();
    // Uses /dev/shm, a tmpfs, when present, so that writing the thumbnail costs little; otherwise
    // it falls back to the temporary folder.
    QTemporaryDir out(QDir(QStringLiteral("/dev/shm")).exists()
                          ? QStringLiteral("/dev/shm/tavenor-bench-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/tavenor-bench-XXXXXX"));
    // vipsthumbnail puts the input's base name in place of %s, so every iteration overwrites the
    // same single file.
    const QByteArray target = QFile::encodeName(out.filePath(QStringLiteral("%s.jpg")));
    for (auto _ : state) {
        if (TimeCommand(
                {"vipsthumbnail", "-s", "1600x1000", "-o", target, QFile::encodeName(path)}) < 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
    // One file in the output folder means the reference produced its picture.
    RecordItems(state, QDir(out.path()).entryList(QDir::Files).size(), 1);
}

const bool kContext = (AddReferenceVersion(CommandVersion("vipsthumbnail --vips-version")), true);

} // namespace

// Real time is measured because the work includes painting and event handling.
BENCHMARK(OpenOurs)
    ->Name("PreviewOpen24MP/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(OpenRef)
    ->Name("PreviewOpen24MP/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
