// Printing photos to a PDF file: 50 photos of 12 megapixels (4000 x 3000, JPEG quality 90), one
// per Letter page in a 6 x 4 inch cell, Stretch "No", Rotate "0", at 300 dots per inch. Ours is the
// print job of the print command (decode at a reduced size, Lanczos-3 to the fitted 1600 x 1200,
// page images coded by Qt's PDF engine at JPEG quality 94, 4:2:0, the file written safely).
// The reference does the same work with two tools: vipsthumbnail makes the fitted 1600 x 1200
// JPEGs (shrink on load, Lanczos-3, quality 94, 4:2:0) and img2pdf puts each on a Letter page,
// 6 x 4 inches, centred. (ImageMagick cannot write PDF under Debian's security policy.)
#include "bench/BenchMain.h"
#include "bench/PhotoLike.h"
#include "imaging/Print.h"
#include "platform/Clock.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QSpinBox>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPhotos = 50;

[[maybe_unused]] const bool kVersionsNamed = [] {
    AddReferenceVersion(CommandVersion("vipsthumbnail --vips-version"));
    AddReferenceVersion(CommandVersion("img2pdf --version"));
    return true;
}();

TPhotoFolder& Photos() {
    static TPhotoFolder folder(kPhotos, 2700);
    return folder;
}

QByteArray Enc(const QString& path) {
    return QFile::encodeName(path);
}

void PrintPhotos_ours(benchmark::State& state) {
    TPhotoFolder& photos = Photos();
    // The half second the progress window stays up after the job is not work.
    TManualClock clock;
    SetClock(&clock);
    const QString pdf = photos.dir.filePath(QStringLiteral("ours.pdf"));
    TPrintForm& form = ThePrintForm();
    QPrinter& printer = form.Printer();
    printer.setOutputFileName(pdf);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(300);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                      QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch));
    form.ClearPrintItems();
    for (int i = 0; i < photos.files.size(); ++i) {
        const QFileInfo info(photos.files[i]);
        form.AddPrintItem(info.path() + QLatin1Char('/'), info.fileName(), i);
    }
    form.FormShow();
    form.ImagesPerRow->setValue(1);
    form.RowsPerPage->setValue(1);
    form.StartPos->setValue(1);
    form.AutoSize->setCurrentIndex(8); // 6" x 4"
    form.AutoStretch->setCurrentIndex(0);
    form.AutoRotate->setCurrentIndex(1);
    for (auto _ : state) {
        if (PrintJob(form, nullptr, 1) != TPrintResult::Printed) {
            state.SkipWithError("the print job failed");
            break;
        }
    }
    form.FormClose();
    SetClock(nullptr);
    QFile::remove(pdf);
}

void PrintPhotos_ref(benchmark::State& state) {
    TPhotoFolder& photos = Photos();
    const QString out = photos.dir.filePath(QStringLiteral("fitted"));
    const QString pdf = photos.dir.filePath(QStringLiteral("ref.pdf"));
    for (auto _ : state) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        std::vector<QByteArray> thumb = {"vipsthumbnail", "--size", "1600x1200", "-o",
                                         Enc(out + "/%s.jpg[Q=94,subsample-mode=on]")};
        for (const QString& file : photos.files) {
            thumb.push_back(Enc(file));
        }
        const double fit = TimeCommand(thumb);
        std::vector<QByteArray> wrap = {"img2pdf", "--pagesize", "Letter", "--imgsize",
                                        "6inx4in", "-o",         Enc(pdf)};
        for (const QString& file : photos.files) {
            wrap.push_back(Enc(out + QLatin1Char('/') + QFileInfo(file).completeBaseName() +
                               QStringLiteral(".jpg")));
        }
        const double pages = TimeCommand(wrap);
        if (fit < 0 || pages < 0) {
            state.SkipWithError("the reference commands failed");
            break;
        }
        state.SetIterationTime(fit + pages);
    }
    QDir(out).removeRecursively();
    QFile::remove(pdf);
}

} // namespace

BENCHMARK(PrintPhotos_ours)
    ->Name("PrintPhotos/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(PrintPhotos_ref)
    ->Name("PrintPhotos/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
