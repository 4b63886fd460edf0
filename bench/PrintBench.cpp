// Printing photos to a PDF file: 50 photos of 12 megapixels (4000 x 3000, JPEG quality 90), one
// per Letter page in a 6 x 4 inch cell, Stretch "No", Rotate "0", at 300 dots per inch. Ours is the
// print job of the print command (decode at a reduced size, Lanczos-3 to the fitted 1600 x 1200,
// page images coded by Qt's PDF engine at JPEG quality 94, 4:2:0, the file written safely).
// The reference does the same work with two tools: vipsthumbnail makes the fitted 1600 x 1200
// JPEGs (shrink on load, Lanczos-3, quality 94, 4:2:0) and img2pdf puts each on a Letter page,
// 6 x 4 inches, centred, and the PDF is flushed to disk as ours is. (ImageMagick cannot write PDF
// under Debian's security policy.) Each side counts the pages of its PDF that hold the fitted
// photo.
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
#include <QProcess>
#include <QSpinBox>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr int kPhotos = 50;
// A 4000 x 3000 photo fitted to a 6 x 4 inch cell at 300 dots per inch.
constexpr int kFittedWidth = 1600;
constexpr int kFittedHeight = 1200;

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

// The photos placed in a PDF file: the pages that hold one picture each, as poppler lists them
// (a picture as large as the fitted photo, one on every page); 0 when the file cannot be read.
int PhotosInPdf(const QString& pdf, int pages) {
    QProcess list;
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    if (!list.waitForFinished(60000) || list.exitCode() != 0) {
        return 0;
    }
    std::vector<int> perPage(size_t(pages) + 1, 0);
    // "page num type width height ...", after two heading lines.
    for (const QByteArray& line : list.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = false;
        const int page = fields.value(0).toInt(&ok);
        if (ok && page >= 1 && page <= pages && fields.size() > 4 &&
            fields[3].toInt() == kFittedWidth && fields[4].toInt() == kFittedHeight) {
            ++perPage[size_t(page)];
        }
    }
    return int(std::count(perPage.begin() + 1, perPage.end(), 1));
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
        // Every iteration writes a new file: none measures the question before one is replaced.
        state.PauseTiming();
        QFile::remove(pdf);
        state.ResumeTiming();
        if (PrintJob(form, nullptr, 1) != TPrintResult::Printed) {
            state.SkipWithError("the print job failed");
            break;
        }
    }
    form.FormClose();
    SetClock(nullptr);
    // One photo a page.
    RecordItems(state, PhotosInPdf(pdf, kPhotos), kPhotos);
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
        // Ours puts the PDF in place flushed to disk.
        const double flush = TimeCommand({"sync", "-f", Enc(pdf)});
        if (fit < 0 || pages < 0 || flush < 0) {
            state.SkipWithError("the reference commands failed");
            break;
        }
        state.SetIterationTime(fit + pages + flush);
    }
    RecordItems(state, PhotosInPdf(pdf, kPhotos), kPhotos);
    QDir(out).removeRecursively();
    QFile::remove(pdf);
}

} // namespace

BENCHMARK(PrintPhotos_ours)
    ->Name("PrintPhotosDurable/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(PrintPhotos_ref)
    ->Name("PrintPhotosDurable/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
