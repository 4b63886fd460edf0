#include "imaging/Print.h"

#include "platform/General.h"
#include "platform/Progress.h"
#include "platform/RadioGroup.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace {

class TPinnedLocale {
public:
    TPinnedLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~TPinnedLocale() { QLocale::setDefault(old_); }

private:
    QLocale old_;
};

// A PDF printer at 100 dots per inch on Letter with 0.25-inch margins: an 8 x 10.5 inch area.
TPrinterScript PdfPrinter(const QString& file) {
    TPrinterScript script;
    script.OutputFile = file;
    return script;
}

QString RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The value of one "Key: value" line of pdfinfo.
QString PdfInfo(const QString& pdf, const QString& key) {
    const QStringList lines = RunTool(QStringLiteral("pdfinfo"), {pdf}).split('\n');
    for (const QString& line : lines) {
        if (line.startsWith(key + QLatin1Char(':'))) {
            return line.mid(key.size() + 1).trimmed();
        }
    }
    return QString();
}

// The pages of a PDF rasterised at 50 dots per inch.
std::vector<QImage> Rasterise(const QString& pdf, const QString& folder) {
    const QString prefix = folder + QStringLiteral("/page");
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"), pdf, prefix});
    std::vector<QImage> pages;
    QStringList names =
        QDir(folder).entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        pages.push_back(QImage(folder + QLatin1Char('/') + name));
    }
    return pages;
}

// The bounding box of the pixels of (about) this colour; empty when there are none.
QRect ColourBox(const QImage& page, QColor colour) {
    QRect box;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 &&
                std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Whether a box on a 50-dpi page is the place of these inches (rounded to the printer's 100
// dots per inch), within a pixel.
void ExpectPlace(const QRect& box, double left, double top, double width, double height,
                 const char* what) {
    ASSERT_FALSE(box.isEmpty()) << what;
    const auto at50 = [](double inches) { return std::nearbyint(inches * 100) / 2; };
    EXPECT_NEAR(box.left(), at50(left), 1.01) << what;
    EXPECT_NEAR(box.top(), at50(top), 1.01) << what;
    EXPECT_NEAR(box.right() + 1, at50(left) + at50(width), 1.01) << what;
    EXPECT_NEAR(box.bottom() + 1, at50(top) + at50(height), 1.01) << what;
}

struct TPrintFixture {
    TScriptedUi Ui;
    TScopedClock ManualClock;
    TPinnedLocale Locale;
    TTestDir Dir;
    QWidget Main;
    QStringList Captions; // the progress window's captions, in order
    TPrintFixture() {
        Settings.EncryptedTypes = DefaultEncryptedTypes;
        Ui.OnProcessMessages = [this] {
            if (ProgressForm && ProgressForm->isVisible() &&
                (Captions.isEmpty() || Captions.back() != ProgressForm->windowTitle())) {
                Captions << ProgressForm->windowTitle();
            }
        };
    }
    // A solid-colour photo of 400 x 600 pixels: 4 x 6 inches at 100 dots per inch.
    QString Photo(const QString& name, QColor colour, int width = 400, int height = 600) {
        QImage image(width, height, QImage::Format_RGB888);
        image.fill(colour);
        return Dir.Write(name, WriteJpegFixture(image, 3, false));
    }
    TPrintHost Host(const QStringList& paths) {
        TPrintHost host;
        host.MainWindow = &Main;
        for (int i = 0; i < paths.size(); ++i) {
            const QFileInfo info(paths[i]);
            host.Selection.push_back({info.path() + QLatin1Char('/'), info.fileName(), i});
        }
        return host;
    }
    // Runs the command; the script gets the shown dialog, set up with a 100-dpi PDF printer to
    // `pdf` and the layout reset to one 4 x 6 cell per page, stretched, not turned.
    void Print(const QStringList& paths, const QString& pdf,
               const std::function<void(TPrintForm&)>& script, bool print = true) {
        Ui.Forms.push_back([this, pdf, script, print](QDialog& dialog) {
            auto& form = static_cast<TPrintForm&>(dialog);
            Ui.Printers.push_back(PdfPrinter(pdf));
            ClickButton(form, QStringLiteral("SetupBtn"));
            form.ImagesPerRow->setValue(1);
            form.RowsPerPage->setValue(1);
            form.StartPos->setValue(1);
            form.AutoSize->setCurrentIndex(7);
            form.AutoStretch->setCurrentIndex(1);
            form.AutoRotate->setCurrentIndex(1);
            form.Copies->setValue(1);
            if (script) {
                script(form);
            }
            ClickButton(form, print ? QStringLiteral("PrintBtn") : QStringLiteral("CancelBtn"));
        });
        Print1Click(Host(paths));
    }
    QStringList PageCaptions() const {
        QStringList out;
        QStringList all = Captions;
        if (ProgressForm && (all.isEmpty() || all.back() != ProgressForm->windowTitle())) {
            all << ProgressForm->windowTitle(); // the last one, shown until the window closed
        }
        for (const QString& c : all) {
            if (c.startsWith(QStringLiteral("Printing page"))) {
                out << c;
            }
        }
        return out;
    }
};

} // namespace

TEST(Print, CaptionAndPrinterLabels) {
    TPrintFixture fx;
    const QString a = fx.Photo("a.jpg", Qt::red);
    QStringList five;
    for (int i = 0; i < 5; ++i) {
        five << fx.Photo(QStringLiteral("p%1.jpg").arg(i), Qt::green);
    }
    QString caption;
    fx.Print(
        {a}, fx.Dir.Path("out.pdf"), [&](TPrintForm& form) { caption = form.windowTitle(); },
        false);
    EXPECT_EQ(caption, QString("Print Preview - a.jpg"));
    fx.Print(
        five, fx.Dir.Path("out.pdf"),
        [&](TPrintForm& form) {
            caption = form.windowTitle();
            EXPECT_EQ(form.PrinterLabel->text(), QString("Print to File (PDF) - 8.50\" x 11.00\""));
            EXPECT_EQ(form.MarginLabel->text(),
                      QString("Left: 0.25\"   Top: 0.25\"   Right: 0.25\"   Bottom: 0.25\""));
            EXPECT_EQ(form.Image1->pixmap().size(), QSize(230, 303));
            EXPECT_EQ(form.PrintList->model()->rowCount(), 5);
            EXPECT_EQ(form.PrintList->model()->headerData(0, Qt::Horizontal).toString(),
                      QString("File Name"));
            EXPECT_EQ(form.PageLabel->text(), QString("Page 1 of 5"));
            ClickButton(form, QStringLiteral("PageDownBtn"));
            EXPECT_EQ(form.PageLabel->text(), QString("Page 2 of 5"));
            TPrinterScript landscape = PdfPrinter(QString());
            landscape.Orientation = QPageLayout::Landscape;
            fx.Ui.Printers.push_back(landscape);
            ClickButton(form, QStringLiteral("SetupBtn"));
            EXPECT_EQ(form.Image1->pixmap().size(), QSize(303, 230));
            EXPECT_EQ(form.PrinterLabel->text(), QString("Print to File (PDF) - 11.00\" x 8.50\""));
            // A cancelled printer dialog keeps the printer.
            TPrinterScript cancel;
            cancel.Cancel = true;
            fx.Ui.Printers.push_back(cancel);
            ClickButton(form, QStringLiteral("SetupBtn"));
            EXPECT_EQ(form.Image1->pixmap().size(), QSize(303, 230));
        },
        false);
    EXPECT_EQ(caption, QString("Print Preview - 5 images"));
    EXPECT_TRUE(fx.Ui.Boxes.empty());
    EXPECT_FALSE(QFileInfo::exists(fx.Dir.Path("out.pdf")));
}

TEST(Print, PreviewDrawsTheStripsThumbnailOrOneMadeFromTheFile) {
    TPrintFixture fx;
    const QStringList paths = {fx.Photo("a.jpg", Qt::red), fx.Photo("b.jpg", Qt::red)};
    TPrintHost host = fx.Host(paths);
    host.Thumbnail = [](int row) {
        if (row != 0) {
            return QImage(); // not read by the strip yet
        }
        QImage blue(40, 60, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        return blue;
    };
    std::vector<QColor> seen;
    fx.Ui.Forms.push_back([&](QDialog& dialog) {
        auto& form = static_cast<TPrintForm&>(dialog);
        fx.Ui.Printers.push_back(PdfPrinter(QString()));
        ClickButton(form, QStringLiteral("SetupBtn"));
        form.AutoSize->setCurrentIndex(7);
        form.AutoStretch->setCurrentIndex(1);
        form.ImagesPerRow->setValue(2);
        form.RowsPerPage->setValue(1);
        form.StartPos->setValue(1);
        // Cells at 0.25 and 4.25 inches, 2.5 inches down: their centres in the preview.
        const QImage preview = form.PreviewBitmap;
        const double sx = 230.0 / 8.5, sy = 303.0 / 11;
        seen.push_back(preview.pixelColor(int(2.25 * sx), int(5.5 * sy)));
        seen.push_back(preview.pixelColor(int(6.25 * sx), int(5.5 * sy)));
        seen.push_back(preview.pixelColor(int(0.1 * sx), int(0.1 * sy)));
        form.reject();
    });
    Print1Click(host);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], QColor(Qt::blue));
    EXPECT_GT(seen[1].red(), 200);
    EXPECT_LT(seen[1].green(), 60);
    EXPECT_EQ(seen[2], QColor(Qt::white));
}

TEST(Print, TypingASizeChoosesCustomAndManualPagesReturnToTheGrid) {
    TPrintFixture fx;
    const QStringList paths = {fx.Photo("a.jpg", Qt::red), fx.Photo("b.jpg", Qt::green)};
    fx.Print(
        paths, QString(),
        [&](TPrintForm& form) {
            // Setting a preset writes the boxes without leaving the preset.
            form.AutoSize->setCurrentIndex(8);
            EXPECT_EQ(form.AutoWidth->text(), QString("6.000"));
            EXPECT_EQ(form.AutoSize->currentIndex(), 8);
            form.AutoWidth->selectAll();
            QTest::keyClicks(form.AutoWidth, "3.5");
            EXPECT_EQ(form.AutoSize->currentIndex(), 0);
            EXPECT_EQ(form.PrintItems[0].Width, 3.5);
            EXPECT_EQ(form.PrintItems[1].Width, 3.5);
            form.AutoSize->setCurrentIndex(7);
            EXPECT_EQ(form.PrintItems[0].Width, 4.0);

            // Manual: the second item to page 3, then back to Auto.
            form.Layout->Button(1)->click();
            EXPECT_TRUE(form.PageControl->isTabVisible(1));
            EXPECT_FALSE(form.PageControl->isTabVisible(0));
            form.PrintList->selectRow(1);
            EXPECT_EQ(form.ManualPageNum->text(), QString("2"));
            EXPECT_EQ(form.ManualLeft->text(), QString("2.250"));
            form.ManualPageNum->setText("3");
            EXPECT_EQ(form.PrintItems[1].Page, 3);
            EXPECT_EQ(form.PageCount, 3);
            form.ManualPageNum->setText("99999999");
            EXPECT_EQ(form.PrintItems[1].Page, kMaxPage);
            EXPECT_EQ(form.PrintList->model()->index(1, 1).data().toString(), QString("999"));
            form.Layout->Button(0)->click();
            EXPECT_EQ(form.PrintItems[1].Page, 2);
            EXPECT_EQ(form.PageCount, 2);
            EXPECT_TRUE(form.PageControl->isTabVisible(0));
            // Every showing starts in Auto: leave Manual chosen for the next one.
            form.Layout->Button(1)->click();
        },
        false);
    fx.Print(
        paths, QString(),
        [&](TPrintForm& form) {
            EXPECT_EQ(form.Layout->ItemIndex(), 0);
            EXPECT_TRUE(form.PageControl->isTabVisible(0));
            EXPECT_FALSE(form.PageControl->isTabVisible(1));
        },
        false);
}

TEST(Print, AnItemBelowTheAreaOnPageTwoShowsTheErrorOnPageOne) {
    TPrintFixture fx;
    const QStringList paths = {fx.Photo("a.jpg", Qt::red), fx.Photo("b.jpg", Qt::green)};
    fx.Print(
        paths, QString(),
        [&](TPrintForm& form) {
            EXPECT_FALSE(form.ErrorLabel->isVisible());
            form.Layout->Button(1)->click();
            form.PrintList->selectRow(1);
            form.ManualTop->setText("9");
            form.PrintList->selectRow(0);
            EXPECT_EQ(form.PageLabel->text(), QString("Page 1 of 2"));
            EXPECT_TRUE(form.ErrorLabel->isVisible());
            // Values that are no numbers, or too large to draw, neither crash nor draw.
            form.ManualWidth->setText("inf");
            EXPECT_EQ(form.PrintItems[0].Width, 0);
            form.ManualWidth->setText("-5");
            EXPECT_EQ(form.PrintItems[0].Width, 0);
            form.ManualWidth->setText("1e300");
            form.ManualHeight->setText("1e300");
            EXPECT_TRUE(form.ErrorLabel->isVisible());
            EXPECT_EQ(form.PreviewBitmap.pixelColor(115, 150), QColor(Qt::white));
        },
        false);
}

TEST(Print, ProtectedFileRefusedBeforeTheDialog) {
    TPrintFixture fx;
    const QStringList paths = {fx.Photo("a.jpg", Qt::red), fx.Dir.Write("b.tvx", "TVRO"),
                               fx.Photo("c.jpg", Qt::green)};
    fx.Print(paths, fx.Dir.Path("out.pdf"), nullptr);
    EXPECT_EQ(fx.Ui.Texts(), QStringList({"Cannot print encrypted image: " + paths[1]}));
    EXPECT_EQ(fx.Ui.Forms.size(), 1u); // the dialog was not shown
    EXPECT_FALSE(QFileInfo::exists(fx.Dir.Path("out.pdf")));
    fx.Ui.Forms.clear();
    Print1Click(TPrintHost());
    EXPECT_EQ(fx.Ui.Texts().back(), QString("No files selected"));
}

TEST(Print, TwoCopiesOfTwoPagesToPdf) {
    TPrintFixture fx;
    const QString pdf = fx.Dir.Path("out.pdf");
    const QStringList paths = {fx.Photo("r.jpg", Qt::red), fx.Photo("g.jpg", Qt::green)};
    fx.Print(paths, pdf, [](TPrintForm& form) { form.Copies->setValue(2); });
    EXPECT_TRUE(fx.Ui.Boxes.empty()) << fx.Ui.Texts().join('|').toStdString();
    EXPECT_EQ(PdfInfo(pdf, "Pages"), QString("4"));
    EXPECT_TRUE(PdfInfo(pdf, "Page size").startsWith("612 x 792 pts"));
    EXPECT_EQ(PdfInfo(pdf, "Title"), QString("Tavenor"));
    TTestDir pages;
    const std::vector<QImage> images = Rasterise(pdf, pages.Path());
    ASSERT_EQ(images.size(), 4u);
    const QColor order[] = {Qt::red, Qt::green, Qt::red, Qt::green};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(images[size_t(i)].size(), QSize(425, 550));
        ExpectPlace(ColourBox(images[size_t(i)], order[i]), 2.25, 2.5, 4, 6, "page");
        EXPECT_TRUE(ColourBox(images[size_t(i)], order[(i + 1) % 2]).isEmpty()) << i;
    }
    EXPECT_EQ(
        fx.PageCaptions(),
        QStringList({"Printing page 1 of 2, set 1 of 2", "Printing page 2 of 2, set 1 of 2",
                     "Printing page 1 of 2, set 2 of 2", "Printing page 2 of 2, set 2 of 2"}));
    EXPECT_FALSE(Progress().isVisible());
    EXPECT_TRUE(fx.Main.isEnabled());
}

TEST(Print, ItemsComeOutWhereTheyAreLaidOut) {
    TPrintFixture fx;
    const QString pdf = fx.Dir.Path("grid.pdf");
    // Two by two cells of 3.5 x 5 inches, starting at the seventh cell: page 1 stays empty.
    const QStringList paths = {fx.Photo("r.jpg", Qt::red, 350, 500),
                               fx.Photo("b.jpg", Qt::blue, 500, 350)};
    fx.Print(paths, pdf, [](TPrintForm& form) {
        form.ImagesPerRow->setValue(2);
        form.RowsPerPage->setValue(2);
        form.AutoSize->setCurrentIndex(5);
        form.StartPos->setValue(7);
        form.AutoRotate->setCurrentIndex(0); // the landscape photo is turned into its cell
        form.AutoStretch->setCurrentIndex(0);
    });
    EXPECT_TRUE(fx.Ui.Boxes.empty());
    TTestDir pages;
    const std::vector<QImage> images = Rasterise(pdf, pages.Path());
    ASSERT_EQ(images.size(), 2u);
    EXPECT_TRUE(ColourBox(images[0], Qt::red).isEmpty());
    EXPECT_TRUE(ColourBox(images[0], Qt::blue).isEmpty());
    const double gapX = 1.0 / 3, gapY = 0.5 / 3;
    ExpectPlace(ColourBox(images[1], Qt::red), 0.25 + gapX, 0.25 + 2 * gapY + 5, 3.5, 5, "red");
    ExpectPlace(ColourBox(images[1], Qt::blue), 0.25 + 2 * gapX + 3.5, 0.25 + 2 * gapY + 5, 3.5, 5,
                "blue");
}

TEST(Print, CancelDuringTheFirstSetKeepsThePagesSoFar) {
    TPrintFixture fx;
    const QString pdf = fx.Dir.Path("cancelled.pdf");
    const QStringList paths = {fx.Photo("r.jpg", Qt::red), fx.Photo("b.jpg", Qt::blue),
                               fx.Photo("g.jpg", Qt::green)};
    const auto record = fx.Ui.OnProcessMessages;
    fx.Ui.OnProcessMessages = [&] {
        record();
        // Red is on the sheet: cancel before blue joins it.
        if (ProgressForm && ProgressForm->isVisible() && Progress().Message() == "r.jpg") {
            Progress().CancelBtn->click();
        }
    };
    fx.Print(paths, pdf, [](TPrintForm& form) {
        form.ImagesPerRow->setValue(2);
        form.Copies->setValue(3);
    });
    EXPECT_TRUE(fx.Ui.Boxes.empty());
    EXPECT_EQ(PdfInfo(pdf, "Pages"), QString("1"));
    TTestDir pages;
    const std::vector<QImage> images = Rasterise(pdf, pages.Path());
    ASSERT_EQ(images.size(), 1u);
    ExpectPlace(ColourBox(images[0], Qt::red), 0.25, 2.5, 4, 6, "red");
    EXPECT_TRUE(ColourBox(images[0], Qt::blue).isEmpty());
    EXPECT_EQ(fx.PageCaptions(), QStringList({"Printing page 1 of 2, set 1 of 3"}));
    EXPECT_TRUE(fx.Main.isEnabled());
}

TEST(Print, AFileGoneAtPrintTimeIsSkippedAndNamed) {
    TPrintFixture fx;
    const QString pdf = fx.Dir.Path("out.pdf");
    const QStringList paths = {fx.Photo("r.jpg", Qt::red), fx.Photo("g.jpg", Qt::green),
                               fx.Photo("b.jpg", Qt::blue)};
    fx.Print(paths, pdf, [&](TPrintForm&) { QFile::remove(paths[1]); });
    EXPECT_EQ(fx.Ui.Texts(), QStringList({"Error loading " + paths[1] + " for printing"}));
    EXPECT_EQ(fx.Ui.Boxes[0].Kind, TMsgDlgType::mtWarning);
    TTestDir pages;
    const std::vector<QImage> images = Rasterise(pdf, pages.Path());
    ASSERT_EQ(images.size(), 3u);
    ExpectPlace(ColourBox(images[0], Qt::red), 2.25, 2.5, 4, 6, "red");
    EXPECT_TRUE(ColourBox(images[1], Qt::green).isEmpty());
    ExpectPlace(ColourBox(images[2], Qt::blue), 2.25, 2.5, 4, 6, "blue");
}

// A JPEG whose data hold fewer pixels than its header claims is damaged like one cut short: both
// are skipped, not printed grey-filled, and the first is named.
TEST(Print, JpegsShortOfTheirPixelsAreSkippedAndNamed) {
    TPrintFixture fx;
    const QString pdf = fx.Dir.Path("out.pdf");
    const QString red = fx.Photo("r.jpg", Qt::red);
    QImage green(400, 600, QImage::Format_RGB888);
    green.fill(Qt::green);
    const QByteArray greenJpeg = WriteJpegFixture(green, 3, false);
    const QString taller = fx.Dir.Write("g.jpg", WithJpegSize(greenJpeg, 400, 2400));
    const QString cut = fx.Dir.Write("c.jpg", greenJpeg.left(greenJpeg.size() / 2));
    fx.Print({taller, red, cut}, pdf, nullptr);
    EXPECT_EQ(fx.Ui.Texts(), QStringList({"Error loading " + taller + " for printing"}));
    ASSERT_EQ(fx.Ui.Boxes.size(), 1u);
    EXPECT_EQ(fx.Ui.Boxes[0].Kind, TMsgDlgType::mtWarning);
    TTestDir pages;
    const std::vector<QImage> images = Rasterise(pdf, pages.Path());
    ASSERT_EQ(images.size(), 3u);
    EXPECT_TRUE(ColourBox(images[0], Qt::green).isEmpty());
    ExpectPlace(ColourBox(images[1], Qt::red), 2.25, 2.5, 4, 6, "red");
    EXPECT_TRUE(ColourBox(images[2], Qt::green).isEmpty());
}

TEST(Print, AskingForThePdfFile) {
    TPrintFixture fx;
    const QStringList paths = {fx.Photo("r.jpg", Qt::red)};
    // No file chosen in the printer dialog: the save dialog asks; cancelling it prints nothing.
    fx.Print(paths, QString(), nullptr);
    ASSERT_EQ(fx.Ui.FileRequests.size(), 1u);
    EXPECT_TRUE(fx.Ui.FileRequests[0].Filter.contains("*.pdf"));
    EXPECT_FALSE(Progress().isVisible());
    const QString chosen = fx.Dir.Path("chosen.pdf");
    fx.Ui.SaveFiles.push_back(chosen);
    fx.Print(paths, QString(), nullptr);
    EXPECT_EQ(PdfInfo(chosen, "Pages"), QString("1"));
    EXPECT_TRUE(fx.Ui.Boxes.empty());
}

TEST(Print, AFileThatCannotBeWrittenGivesTheBoxAndNoFile) {
    TPrintFixture fx;
    const QString plain = fx.Dir.Write("plain", "a regular file");
    const QString pdf = plain + "/out.pdf";
    fx.Print({fx.Photo("r.jpg", Qt::red)}, pdf, nullptr);
    ASSERT_EQ(fx.Ui.Boxes.size(), 1u);
    EXPECT_EQ(fx.Ui.Boxes[0].Kind, TMsgDlgType::mtError);
    EXPECT_TRUE(fx.Ui.Boxes[0].Text.startsWith("Error printing: " + pdf))
        << fx.Ui.Boxes[0].Text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(ReadFileBytes(plain), QByteArray("a regular file"));
    EXPECT_FALSE(Progress().isVisible());
    EXPECT_TRUE(fx.Main.isEnabled());
}

// The two noise pictures of the full-disk case, in a folder: no coder squeezes them under the
// limit.
QStringList NoisePictures(const TTestDir& dir) {
    QImage noise(400, 600, QImage::Format_RGB888);
    const QByteArray bytes = PatternBytes(400 * 600 * 3, 5);
    for (int y = 0; y < 600; ++y) {
        std::memcpy(noise.scanLine(y), bytes.constData() + y * 1200, 1200);
    }
    return {dir.Write("n1.png", WritePngFixture(noise, 2, 8, false)),
            dir.Write("n2.png", WritePngFixture(noise.mirrored(), 2, 8, false))};
}

// The child of the full-disk case: prints into the folder it is given under a file-size limit
// and exits 0 when the job failed with its box. A test process of its own, started afresh, since
// a forked copy of a process whose Qt thread pools are running cannot paint.
TEST(Print, FullDiskChild) {
    const QString folder = qEnvironmentVariable("TAVENOR_PRINT_FULL_DISK");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "runs only as the child of AFullDiskGivesTheBoxAndKeepsTheOldPdf";
    }
    TPrintFixture fx;
    const QString pdf = folder + "/old.pdf";
    const QStringList paths = {folder + "/n1.png", folder + "/n2.png"};
    int code = 3;
    {
        const TFileSizeLimit limit(20000);
        if (!limit.Active) {
            _exit(2);
        }
        // The old file is replaced only when the user says so: the question, Yes, then the box.
        fx.Ui.Answers.push_back(TModalResult::mrYes);
        fx.Print(paths, pdf, nullptr);
        code = fx.Ui.Boxes.size() == 2 &&
                       fx.Ui.Boxes[0].Text == pdf + " already exists. Overwrite it?" &&
                       fx.Ui.Boxes[1].Kind == TMsgDlgType::mtError &&
                       fx.Ui.Boxes[1].Text.startsWith("Error printing: " + pdf)
                   ? 0
                   : 1;
    }
    std::fprintf(stderr, "boxes: %s\n", qPrintable(fx.Ui.Texts().join('|')));
    _exit(code);
}

// A full disk, made real by a file-size limit in a child process.
TEST(Print, AFullDiskGivesTheBoxAndKeepsTheOldPdf) {
    TTestDir dir;
    const QString pdf = dir.Path("old.pdf");
    const QByteArray old = "%PDF-1.4 the user's earlier file";
    dir.Write("old.pdf", old);
    NoisePictures(dir);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVENOR_PRINT_FULL_DISK", dir.Path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=Print.FullDiskChild")});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0)
        << "the job did not fail with its box: " << child.readAll().toStdString();
    EXPECT_EQ(ReadFileBytes(pdf), old);
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 3)
        << "a partial file was left";
}

// The real printer dialog, where a print server answers: it opens through the seam and is closed
// by a timer; the label names the default queue. No job is sent.
TEST(Print, RealPrinterDialogWhereAServerAnswers) {
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-r")});
    if (!lpstat.waitForFinished(5000) ||
        !QString::fromUtf8(lpstat.readAllStandardOutput()).contains("is running")) {
        GTEST_SKIP() << "no print server answers (lpstat -r)";
    }
    if (QGuiApplication::platformName() == QStringLiteral("offscreen") &&
        qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "no display for the printer dialog";
    }
    TPrintForm form;
    form.show();
    const QString before = form.PrinterLabel->text();
    QTimer::singleShot(500, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialog->close();
        }
    });
    TQtUi qt;
    EXPECT_FALSE(qt.PrinterSetup(form.Printer()));
    EXPECT_EQ(form.PrinterLabel->text(), before);
    EXPECT_TRUE(before.startsWith(form.Printer().printerName() + " - ")) << before.toStdString();
    form.hide();
}

// The printer set-up picks the printer and its paper only: on the real dialog, opened through the
// seam from the Print dialog's Setup button, the copy count, its collation and order and the page
// range are off. Both dialogs are centred on their owners: the set-up on the Print dialog, which
// is centred on the main window.
TEST(Print, SetupOffersThePrinterAndItsPaperOnly) {
    TPinnedLocale locale;
    // Away from the middle of the screen (800 x 600 here), with room for both dialogs around its
    // centre.
    QWidget main;
    main.setGeometry(100, 60, 700, 520);
    main.show();
    TPrintForm form;
    form.Owner = &main;
    form.ReadPrinterMetrics();
    struct TSeen {
        bool Shown = false;
        QString Name;
        QWidget* Parent = nullptr;
        QPoint Centre;
        std::map<QString, bool> Enabled;
    } seen;
    QPoint formCentre;
    QTimer::singleShot(0, &form, [&] {
        formCentre = form.frameGeometry().center();
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (dialog) {
                seen.Shown = true;
                seen.Name = dialog->objectName();
                seen.Parent = dialog->parentWidget();
                seen.Centre = dialog->frameGeometry().center();
                for (const char* name : {"copies", "collate", "reverse", "printRange", "from", "to",
                                         "printers", "properties"}) {
                    if (auto* w = dialog->findChild<QWidget*>(QLatin1String(name))) {
                        seen.Enabled[QLatin1String(name)] = w->isEnabled();
                    }
                }
                dialog->reject();
            }
        });
        ClickButton(form, QStringLiteral("SetupBtn"));
        form.reject();
    });
    TQtUi qt;
    EXPECT_EQ(qt.RunModal(form), QDialog::Rejected);
    ASSERT_TRUE(seen.Shown);
    EXPECT_EQ(seen.Name, QString("PrinterSetupDialog1"));
    EXPECT_EQ(seen.Parent, &form);
    for (const char* off : {"copies", "collate", "reverse", "printRange", "from", "to"}) {
        ASSERT_EQ(seen.Enabled.count(QLatin1String(off)), 1u) << off;
        EXPECT_FALSE(seen.Enabled[QLatin1String(off)]) << off;
    }
    EXPECT_TRUE(seen.Enabled[QStringLiteral("printers")]);
    const QPoint mainCentre = main.frameGeometry().center();
    EXPECT_LE((formCentre - mainCentre).manhattanLength(), 2)
        << formCentre.x() << "," << formCentre.y();
    EXPECT_LE((seen.Centre - formCentre).manhattanLength(), 40)
        << seen.Centre.x() << "," << seen.Centre.y();
}

// The Print dialog shows over the main window that opened it, and its list of files shows a
// useful number of rows.
TEST(Print, TheDialogIsCentredOnTheMainWindowAndListsSeveralFiles) {
    TPrintFixture fx;
    fx.Main.setGeometry(100, 60, 700, 520);
    fx.Main.show();
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
        paths << fx.Photo(QStringLiteral("p%1.jpg").arg(i), Qt::red, 40, 60);
    }
    QPoint centre;
    int rowsShown = 0;
    fx.Print(
        paths, fx.Dir.Path("out.pdf"),
        [&](TPrintForm& form) {
            centre = form.frameGeometry().center();
            QTableView* list = form.PrintList;
            rowsShown = list->viewport()->height() / std::max(1, list->rowHeight(0));
        },
        false);
    const QPoint mainCentre = fx.Main.frameGeometry().center();
    EXPECT_LE((centre - mainCentre).manhattanLength(), 2) << centre.x() << "," << centre.y();
    EXPECT_GE(rowsShown, 6);
}

// The printer's own copy count, order and range are set back before the job: the Print dialog's
// Copies is the one count (a queue would multiply its own count by ours).
TEST(Print, ThePrinterPrintsEachPageOnce) {
    TPrintFixture fx;
    const QString pdf = fx.Dir.Path("out.pdf");
    fx.Print({fx.Photo("r.jpg", Qt::red), fx.Photo("g.jpg", Qt::green)}, pdf, [](TPrintForm& form) {
        // What Qt's printer dialog leaves when its own options are used.
        form.Printer().setCopyCount(3);
        form.Printer().setCollateCopies(false);
        form.Printer().setPageOrder(QPrinter::LastPageFirst);
        form.Printer().setPrintRange(QPrinter::PageRange);
        form.Printer().setFromTo(2, 2);
        form.Copies->setValue(2);
    });
    EXPECT_TRUE(fx.Ui.Boxes.empty()) << fx.Ui.Texts().join('|').toStdString();
    QPrinter& printer = ThePrintForm().Printer();
    EXPECT_EQ(printer.copyCount(), 1);
    EXPECT_EQ(printer.pageOrder(), QPrinter::FirstPageFirst);
    EXPECT_EQ(printer.printRange(), QPrinter::AllPages);
    EXPECT_EQ(printer.fromPage(), 0);
    EXPECT_EQ(PdfInfo(pdf, "Pages"), QString("4"));
    TTestDir pages;
    const std::vector<QImage> images = Rasterise(pdf, pages.Path());
    ASSERT_EQ(images.size(), 4u);
    const QColor order[] = {Qt::red, Qt::green, Qt::red, Qt::green};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(ColourBox(images[size_t(i)], order[i]).isEmpty()) << i;
    }
}

// A PDF file named in the printer set-up that exists is replaced only after a Yes; a name the
// save dialog returns was asked about there, and is not asked again.
TEST(Print, AnExistingPdfIsReplacedOnlyWhenTheUserSaysSo) {
    TPrintFixture fx;
    const QStringList paths = {fx.Photo("r.jpg", Qt::red)};
    const QByteArray old = "%PDF-1.4 the user's earlier file";
    const QString pdf = fx.Dir.Write("old.pdf", old);
    fx.Ui.Answers.push_back(TModalResult::mrNo);
    fx.Print(paths, pdf, nullptr);
    ASSERT_EQ(fx.Ui.Boxes.size(), 1u);
    EXPECT_EQ(fx.Ui.Boxes[0].Kind, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(fx.Ui.Boxes[0].Text, pdf + " already exists. Overwrite it?");
    EXPECT_EQ(fx.Ui.Boxes[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    EXPECT_EQ(ReadFileBytes(pdf), old);
    EXPECT_TRUE(fx.Captions.isEmpty()) << "the job started";

    fx.Ui.Answers.push_back(TModalResult::mrYes);
    fx.Print(paths, pdf, nullptr);
    EXPECT_EQ(fx.Ui.Boxes.size(), 2u);
    EXPECT_EQ(PdfInfo(pdf, "Pages"), QString("1"));

    // Chosen in the save dialog (which asked): no second question.
    fx.Ui.SaveFiles.push_back(pdf);
    fx.Print(paths, QString(), nullptr);
    EXPECT_EQ(fx.Ui.Boxes.size(), 2u) << fx.Ui.Texts().join('|').toStdString();
    EXPECT_EQ(PdfInfo(pdf, "Pages"), QString("1"));
}

// A PDF target that is one of the pictures being printed, by its name or through a link, is
// refused before anything is written: the picture stays as it was.
TEST(Print, APictureBeingPrintedIsNeverTheTarget) {
    TPrintFixture fx;
    const QStringList paths = {fx.Photo("r.jpg", Qt::red), fx.Photo("g.jpg", Qt::green)};
    const QByteArray green = ReadFileBytes(paths[1]);
    const QString link = fx.Dir.Path("link.pdf");
    ASSERT_TRUE(QFile::link(paths[1], link));
    for (const QString& target : {paths[1], link}) {
        SCOPED_TRACE(target.toStdString());
        fx.Ui.Boxes.clear();
        for (const bool chosen : {false, true}) {
            if (chosen) {
                fx.Ui.SaveFiles.push_back(target);
            }
            fx.Print(paths, chosen ? QString() : target, nullptr);
            ASSERT_EQ(fx.Ui.Boxes.size(), chosen ? 2u : 1u);
            EXPECT_EQ(fx.Ui.Boxes.back().Kind, TMsgDlgType::mtError);
            EXPECT_EQ(fx.Ui.Boxes.back().Text,
                      "Error printing: " + target + ": it is one of the pictures being printed");
            EXPECT_EQ(ReadFileBytes(paths[1]), green);
            EXPECT_TRUE(fx.Captions.isEmpty()) << "the job started";
        }
    }
}

// Large pictures, decoded in full for their cells (PNG has no reduced decode), each of a colour of
// its own so every page shows whether its picture was printed.
QStringList LargePictures(const TTestDir& dir, int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QImage image(2000, 2000, QImage::Format_RGB888);
        image.fill(QColor::fromHsv(i * 360 / count, 255, 230));
        paths << dir.Write(QStringLiteral("big%1.png").arg(i), WritePngFixture(image, 2, 8, false));
    }
    return paths;
}

// The child of the look-ahead case: prints the pictures of the folder it is given with a small
// budget, and reports how far its resident memory rose above what it had when Print was pressed.
TEST(Print, LookAheadChild) {
    const QString folder = qEnvironmentVariable("TAVENOR_PRINT_LOOK_AHEAD");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "runs only as the child of TheLookAheadCountsTheDecodedPictures";
    }
    TPrintFixture fx;
    QStringList paths;
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("big*.png")}, QDir::Files, QDir::Name)) {
        paths << folder + QLatin1Char('/') + name;
    }
    uint64_t before = 0;
    fx.Print(paths, folder + QStringLiteral("/out.pdf"), [&](TPrintForm& form) {
        form.Memory.LookAheadBytes = 8 << 20;
        form.Memory.DecodeBytes = 32 << 20;
        // The job alone: the preview before it has made its thumbnails.
        ResetPeakResident();
        before = ResidentBytes();
    });
    const uint64_t peak = PeakResidentBytes();
    std::printf("peak-rise %llu\n",
                static_cast<unsigned long long>(peak > before ? peak - before : 0));
    std::printf("boxes %s\n", qPrintable(fx.Ui.Texts().join('|')));
    std::fflush(stdout);
    _exit(fx.Ui.Boxes.empty() ? 0 : 1);
}

// Eight pictures of 2000 x 2000 pixels (15 MiB each decoded, counted from their headers, and
// about as much again while they are fitted) within a budget of 32 MiB: each is read alone, so
// the job's memory stays near one picture's whatever their number (about 45 MiB here, 40 MiB for
// two pictures), and none of them prints blank. Read all at once, as the fitted images alone
// allowed, they took about 250 MiB.
TEST(Print, TheLookAheadCountsTheDecodedPictures) {
    TTestDir dir;
    const int count = 8;
    LargePictures(dir, count);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVENOR_PRINT_LOOK_AHEAD", dir.Path());
    // Freed memory goes back at once, so the peak is the job's, not the sanitizer's quarantine.
    env.insert("ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=0");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=Print.LookAheadChild")});
    ASSERT_TRUE(child.waitForFinished(600000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0)
        << out.toStdString() << child.readAllStandardError().toStdString();
    const QRegularExpression peakLine(QStringLiteral("peak-rise (\\d+)"));
    const QRegularExpressionMatch match = peakLine.match(out);
    ASSERT_TRUE(match.hasMatch()) << out.toStdString();
    const uint64_t rise = match.captured(1).toULongLong();
    EXPECT_LT(rise, uint64_t(96) << 20) << rise / (1 << 20) << " MiB";
    TTestDir pages;
    const std::vector<QImage> images = Rasterise(dir.Path("out.pdf"), pages.Path());
    ASSERT_EQ(images.size(), size_t(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_FALSE(
            ColourBox(images[size_t(i)], QColor::fromHsv(i * 360 / count, 255, 230)).isEmpty())
            << "page " << i + 1 << " printed blank";
    }
}
