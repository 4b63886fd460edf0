// The save and convert commands on a real display over a folder, through the scripted Ui.
#include "app/SaveCommands.h"

#include "app/Display.h"
#include "imagepack/ImageView.h"
#include "imagepack/ImageWriter.h"
#include "imaging/FormatForm.h"
#include "platform/Clock.h"
#include "platform/General.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QListView>
#include <QMainWindow>
#include <QStatusBar>
#include <QStringListModel>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Fixture with a real TDisplay over a folder of JPEGs listed in a plain string model; Settings and
// ModifiedCount are globals, so they are saved or zeroed here and restored in TearDown.
class SaveCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Settings;
        // Modified warnings are turned off, and the edit count starts at zero in every test.
        Settings.EncryptedTypes = DefaultEncryptedTypes;
        Settings.ModifiedWarnings = false;
        ModifiedCount = 0;
    }
    void TearDown() override {
        // The display is destroyed before the window and the list it was built on.
        display.reset();
        ModifiedCount = 0;
        Settings = saved_;
    }

    // Must run before display is used: it writes a 40x30 JPEG for each name, builds the list view
    // with extended selection, and wires the host callbacks that map a row to its name and to its
    // path in dir.
    void Open(const QStringList& names) {
        for (const QString& n : names) {
            dir.Write(n, WriteJpegFixture(TestPicture(40, 30), 3, false));
        }
        model.setStringList(names);
        list = new QListView(&window);
        list->setModel(&model);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        TDisplayHost host;
        host.CurrentListView = [this] { return list; };
        host.Count = [this] { return model.rowCount(); };
        host.PathOf = [this](int i) { return dir.Path(model.index(i).data().toString()); };
        host.NameOf = [this](int i) { return model.index(i).data().toString(); };
        // The host never reports a slideshow as playing.
        host.SlideshowPlaying = [] { return false; };
        auto* central = new QWidget(&window);
        window.setCentralWidget(central);
        display = std::make_unique<TDisplay>(central, window.statusBar(), host);
        display->AttachListView(list);
        window.show();
        QCoreApplication::processEvents();
    }

    // Selected paths come back sorted; refreshes are only counted, and the File Manager state
    // follows fileManagerActive.
    TConvertHost ConvertHost() {
        TConvertHost host;
        host.Window = &window;
        host.SelectedPaths = [this] {
            QStringList paths;
            for (const QModelIndex& i : list->selectionModel()->selectedRows()) {
                paths << dir.Path(i.data().toString());
            }
            paths.sort();
            return paths;
        };
        host.IsFileManagerActive = [this] { return fileManagerActive; };
        host.RefreshFileList = [this] { ++refreshes; };
        return host;
    }

    // OK in the format dialog on this page.
    void ChoosePage(int page) {
        // Queues a script for the next format dialog that switches to the given page and then
        // clicks OK.
        ui.Forms.push_back([page](QDialog& d) {
            static_cast<TFormatForm&>(d).PageControl1->setCurrentIndex(page);
            ClickButton(d, "OkBtn");
        });
    }

    // Declared first, so the folder outlives the window and the display, which are destroyed
    // before it.
    TTestDir dir;
    TScriptedUi ui;
    TScopedClock clock_; // installed for the fixture's lifetime
    QMainWindow window;
    QStringListModel model;
    QListView* list = nullptr;
    std::unique_ptr<TDisplay> display;
    // ConvertHost's callback reads this flag at call time, so a test can flip it between
    // conversions.
    bool fileManagerActive = true;
    int refreshes = 0;
    TSettings saved_;
};

} // namespace

TEST_F(SaveCommandsTest, SavingThePreviewClearsTheEditCount) {
    Open({"shown.jpg"});
    // Nothing is shown yet, so the command only reports that.
    Savetofile1Click(*display);
    EXPECT_EQ(ui.Texts(), QStringList({"No image loaded"}));

    display->SelectOnly(0);
    ASSERT_FALSE(display->ImagePreview->IsEmpty());
    // The shown index is kept to check that saving does not change what is displayed.
    const int shown = display->ShownIndex;
    ModifiedCount = 2;
    int page = -1;
    ui.Forms.push_back([&](QDialog& d) {
        // Records the page the dialog opened on, which for a JPEG source must be the JPEG page.
        page = static_cast<TFormatForm&>(d).FormatIndex();
        ClickButton(d, "OkBtn");
    });
    ui.SaveFiles.push_back(dir.Path("copy.jpg"));
    Savetofile1Click(*display);
    EXPECT_EQ(page, int(sfJPG));
    // The save dialog is offered the shown file's path without its extension.
    EXPECT_EQ(ui.FileRequests.back().FileName, dir.Path("shown"));
    EXPECT_TRUE(QFileInfo::exists(dir.Path("copy.jpg")));
    EXPECT_EQ(ModifiedCount, 0);
    EXPECT_EQ(display->ShownIndex, shown);

    // A failed save says so and keeps the edits counted.
    ModifiedCount = 1;
    ui.Forms.push_back([](QDialog& d) { ClickButton(d, "OkBtn"); });
    // "plain" is a regular file, so a path below it cannot be created and the save fails.
    const QString bad = dir.Write("plain", "x") + "/copy.jpg";
    ui.SaveFiles.push_back(bad);
    Savetofile1Click(*display);
    EXPECT_EQ(ui.Texts().back(), "Error saving " + bad);
    EXPECT_EQ(ModifiedCount, 1);
}

TEST_F(SaveCommandsTest, ConversionRefreshesTheFolderListOnlyAfterConverting) {
    Open({"a.jpg", "b.jpg"});
    display->SelectOnly(0);
    // Both rows are selected while the preview shows the first.
    list->selectAll();

    fileManagerActive = false;
    ChoosePage(sfPNG);
    // Both files are converted, but with the File Manager inactive the folder list is not
    // refreshed.
    EXPECT_EQ(Convert1Click(ConvertHost(), display.get()), 2);
    EXPECT_EQ(refreshes, 0);

    fileManagerActive = true;
    ChoosePage(sfBMP);
    EXPECT_EQ(Convert1Click(ConvertHost(), display.get()), 2);
    // Now there is one refresh, and afterwards the preview is empty.
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(display->ImagePreview->IsEmpty());
    EXPECT_TRUE(QFileInfo::exists(dir.Path("b.bmp")));

    // Nothing converted (the targets exist): no refresh.
    ChoosePage(sfBMP);
    // The BMP targets now exist: nothing is converted, no refresh happens, and the last message
    // names a.bmp.
    EXPECT_EQ(Convert1Click(ConvertHost(), display.get()), 0);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(ui.Texts().back(), dir.Path("a.bmp") + " already exists.");
}

// A large JPEG shown fitted is decoded reduced; saving it writes the picture at its full size.
TEST_F(SaveCommandsTest, SavingAFittedPictureWritesItAtItsFullSize) {
    Open({"big.jpg"});
    // The file is overwritten with a 1600x1200 picture before it is selected, so the display
    // decodes the large file.
    dir.Write("big.jpg", WriteJpegFixture(TestPicture(1600, 1200), 3, false, 90));
    // A smaller window makes the preview fit the picture, which the display then decodes reduced.
    window.resize(800, 600);
    QCoreApplication::processEvents();
    display->SelectOnly(0);
    ASSERT_TRUE(display->ImagePreview->Bitmap()->IsReduced());
    ChoosePage(int(sfPNG));
    ui.SaveFiles.push_back(dir.Path("copy.png"));
    Savetofile1Click(*display);
    TImageInfo info;
    TImageError error;
    // Probes the header of the written file, whose size must be the full 1600x1200.
    ASSERT_TRUE(ProbeImageFile(dir.Path("copy.png"), info, error));
    EXPECT_EQ(QSize(info.Width, info.Height), QSize(1600, 1200));
}
