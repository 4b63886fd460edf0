// The print command run from the main window: the tool button reaches it, the selected entries of
// the current list become the items, and the job prints them.
#include "app/BinPage.h"
#include "app/Main.h"
#include "imaging/Print.h"
#include "platform/General.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

// Writes a 400x600 JPEG of one solid colour into dir and returns its path.
QString Photo(const TTestDir& dir, const QString& name, QColor colour) {
    QImage image(400, 600, QImage::Format_RGB888);
    image.fill(colour);
    return dir.Write(name, WriteJpegFixture(image, 3, false));
}

} // namespace

TEST(PrintWindow, ToolButtonPrintsTheSelectedEntries) {
    TTestDir dir;
    TTempHome home;
    TScopedSettingsFolder settings;
    Settings = TSettings();
    TScopedClock clock;
    TScriptedUi ui;
    {
        TMainForm form;
        // Selections are made through the bin page, which is found as a child widget of the Image
        // Bin page.
        auto* page = form.ImageBinPage->findChild<TBinPage*>();
        ASSERT_NE(page, nullptr);
        form.CmdLineFiles = {Photo(dir, "a.jpg", Qt::red), dir.Write("b.tvx", "TVRO"),
                             Photo(dir, "c.jpg", Qt::green)};
        // Command-line files open into the Image Bin, which becomes the current list.
        form.OpenCommandLineFiles();
        ASSERT_EQ(form.CurrentList, &form.BinList);
        ASSERT_TRUE(form.action("PrintBtn")->isVisible());

        // A protected entry among the selected: refused before the dialog.
        page->SelectIndexes({0, 1, 2}, 0);
        form.action("PrintBtn")->trigger();
        EXPECT_EQ(ui.Texts(), QStringList{"Cannot print encrypted image: " + dir.Path("b.tvx")});

        const QString pdf = dir.Path("out.pdf");
        QString caption;
        // The printer script is queued before SetupBtn so that the setup sends its output to the
        // PDF; one image per row and one row per page make two selected images give two pages.
        ui.Forms.push_back([&](QDialog& d) {
            auto& f = static_cast<TPrintForm&>(d);
            caption = f.windowTitle();
            TPrinterScript printer;
            printer.OutputFile = pdf;
            ui.Printers.push_back(printer);
            ClickButton(f, "SetupBtn");
            f.ImagesPerRow->setValue(1);
            f.RowsPerPage->setValue(1);
            f.StartPos->setValue(1);
            f.AutoSize->setCurrentIndex(7);
            f.Copies->setValue(1);
            ClickButton(f, "PrintBtn");
        });
        // Only the two photos are selected, and this time the command is reached through the
        // FPrint action.
        page->SelectIndexes({0, 2}, 0);
        form.action("FPrint")->trigger();
        EXPECT_TRUE(ui.Forms.empty());
        EXPECT_EQ(caption, QString("Print Preview - 2 images"));
        // The Ui still holds only the earlier refusal, so the print job added no message.
        EXPECT_EQ(ui.Texts().size(), 1);
        QProcess info;
        // pdfinfo reports the page count of the written PDF, with up to 60 seconds allowed.
        info.start("pdfinfo", {pdf});
        ASSERT_TRUE(info.waitForFinished(60000));
        EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                        .contains(QRegularExpression("Pages:\\s+2\\n")));
        // The window is enabled again once the job is over.
        EXPECT_TRUE(form.isEnabled());
    }
    // Settings is global, so the defaults are put back for later tests.
    Settings = TSettings();
}
