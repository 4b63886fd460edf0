// Preferences opened from the main window's tool button: after OK the window applies what
// changed (the folder list read again on the File Manager page, the thumbnails loaded again on
// the Image Bin page, the preview's stretching); after Cancel nothing changes.
#include "app/Display.h"
#include "app/Main.h"
#include "app/Pref.h"
#include "app/ShellTree.h"
#include "imagepack/ImageView.h"
#include "imagepack/ThumbView.h"
#include "platform/General.h"
#include "platform/RadioGroup.h"
#include "tests/app/MainWindowTestSupport.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestScopes.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Members are destroyed in reverse order, so the main window (declared last) is destroyed before
// the scripted Ui, the temporary home and the settings folder.
class PrefWindow : public ::testing::Test {
protected:
    TScopedSettingsFolder settingsFolder;
    TTempHome home;
    TScriptedUi ui;
    std::unique_ptr<TMainForm> form;

    void SetUp() override {
        // Settings is global, so each test starts from the defaults; filter 0 leaves notes.txt out
        // of the listing, as the first test's precondition checks.
        Settings = TSettings();
        Settings.ImageFilter = 0;
        // Two small pictures and one text file: the text file is what tells filter 0 apart from
        // filter 2 in the listing.
        QImage picture(16, 12, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        ASSERT_TRUE(picture.save(home.Path("a.png"), "PNG"));
        ASSERT_TRUE(picture.save(home.Path("b.png"), "PNG"));
        QFile notes(home.Path("notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture");
        notes.close();
        form = StartMainWindow();
        // The list is read once for the home folder before any test body runs.
        ASSERT_TRUE(form->ShellTree->SetPath(home.Home()));
        form->RefreshFileList(false);
    }
    void TearDown() override {
        // The window is destroyed first, then the global Settings are reset so that no choice made
        // in a dialog carries into the next test.
        form.reset();
        Settings = TSettings();
    }

    // Sorted, so that comparisons do not depend on the order FileList keeps.
    QStringList FileNames() const {
        QStringList names;
        for (const auto& record : form->FileList) {
            names << record->Name;
        }
        names.sort();
        return names;
    }

    // Runs Preferences from the tool button with `script` on the shown dialog.
    void RunFromToolButton(const std::function<void(TPrefForm&)>& script) {
        // The scripted Ui hands each shown dialog the next queued script; dynamic_cast on a
        // reference throws std::bad_cast if some other dialog comes first.
        ui.Forms.push_back([script](QDialog& d) { script(dynamic_cast<TPrefForm&>(d)); });
        form->action("Prefbtn")->trigger();
        // An emptied queue proves that the dialog was shown and the script was consumed.
        EXPECT_TRUE(ui.Forms.empty()) << "the dialog was not shown";
    }
};

TEST_F(PrefWindow, OkOnTheFileManagerPageReadsTheFolderAgainKeepingTheSelection) {
    ASSERT_EQ(FileNames(), (QStringList{"a.png", "b.png"}));
    int row = -1;
    // FileList order is not assumed, so the row of b.png is looked up instead of being taken from
    // the sorted names.
    for (size_t i = 0; i < form->FileList.size(); ++i) {
        if (form->FileList[i]->Name == "b.png") {
            row = int(i);
        }
    }
    form->CurrentListView->setCurrentIndex(form->CurrentListView->model()->index(row, 0));
    ASSERT_EQ(form->SelectedRecords().size(), 1u);
    // Stretching starts off, so the checks after Cancel and after OK each show a real change or
    // its absence.
    ASSERT_FALSE(form->Display->ImagePreview->AutoStretch());

    // Cancel: the filter chosen in the dialog is not applied.
    RunFromToolButton([](TPrefForm& f) {
        // These are the same edits as in the OK run below, so only the closing button differs.
        f.ImageFilterGroup->Button(2)->click();
        f.ExpandToFitBox->setChecked(true);
        f.CancelBtn->click();
    });
    // Cancel leaves the global filter, the listing and the preview as they were.
    EXPECT_EQ(Settings.ImageFilter, 0);
    EXPECT_EQ(FileNames(), (QStringList{"a.png", "b.png"}));
    EXPECT_FALSE(form->Display->ImagePreview->AutoStretch());

    // OK: every file is listed now, the selected one stays selected, the preview stretches.
    RunFromToolButton([](TPrefForm& f) {
        f.ImageFilterGroup->Button(2)->click();
        f.ExpandToFitBox->setChecked(true);
        f.OkBtn->click();
    });
    // Filter 2 is stored, and the listing read again now includes notes.txt.
    EXPECT_EQ(Settings.ImageFilter, 2);
    EXPECT_EQ(FileNames(), (QStringList{"a.png", "b.png", "notes.txt"}));
    // After the folder is read again, the selection is found again by name: one record, b.png.
    const std::vector<TFileRecord*> selected = form->SelectedRecords();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->Name, QStringLiteral("b.png"));
    EXPECT_TRUE(form->Display->ImagePreview->AutoStretch());
    // Neither run showed a message box.
    EXPECT_EQ(ui.Texts(), QStringList{});
}

TEST_F(PrefWindow, OkOnTheImageBinPageLoadsTheThumbnailsAgain) {
    // Handing a file over switches the window to the Image Bin, so the File Manager is no longer
    // active.
    HandOverFiles(*form, {home.Path("a.png")});
    ASSERT_FALSE(form->IsFileManagerActive());
    TThumbView* strip = form->Display->ThumbView;
    ASSERT_EQ(strip->CellCount(), 1);
    const int before = Settings.ThumbnailSize;
    // The new index always differs from the current one: a current 0 gives 2 and anything else
    // gives 0, so the cell size must change.
    const int after = before == 0 ? 2 : 0;
    const QSize oldCell = strip->CellSize();

    RunFromToolButton([after](TPrefForm& f) {
        f.ThumbSizeGroup->SetItemIndex(after);
        f.OkBtn->click();
    });
    EXPECT_EQ(Settings.ThumbnailSize, after);
    EXPECT_NE(strip->CellSize(), oldCell);
    // Index 0 gives 80x73 cells and index 2 gives 120x103; for example, starting from 0, after is
    // 2 and the strip must have 120x103 cells.
    EXPECT_EQ(strip->CellSize(), after == 0 ? QSize(80, 73) : QSize(120, 103));
    // The thumbnails are loaded again for the same single file, and the window stays on the Image
    // Bin.
    EXPECT_EQ(strip->CellCount(), 1);
    EXPECT_FALSE(form->IsFileManagerActive());
    EXPECT_EQ(ui.Texts(), QStringList{});
}

TEST_F(PrefWindow, AMinimiseAndRestoreKeepsTheEditsAndTheDialogIsCentredOnTheWindow) {
    // Known starting values (sound off, a pause of 3000) make the edits below visible after OK.
    Settings.PlaySound = false;
    Settings.SlideShowPause = 3000;
    form->setGeometry(20, 30, 640, 480);
    // Lets the new geometry take effect before the dialog is centred against it.
    QApplication::processEvents();
    QPoint centre, windowCentre;
    QString pauseAfterRestore;
    bool soundAfterRestore = false;
    int pageAfterRestore = -1;
    RunFromToolButton([&](TPrefForm& f) {
        // Both centres are read while the dialog is up, comparing its frame with the main window's
        // frame.
        centre = f.frameGeometry().center();
        windowCentre = form->frameGeometry().center();
        // One click turns sound on from the off state set above.
        f.SoundBox->click();
        f.PageControl1->setCurrentIndex(1);
        // Selecting first makes the typed text replace the old value instead of adding to it.
        f.SSPauseBox->selectAll();
        QTest::keyClicks(f.SSPauseBox, "7.5");
        // The window system minimises the dialog and brings it back.
        f.setWindowState(Qt::WindowMinimized);
        QApplication::processEvents();
        f.setWindowState(Qt::WindowNoState);
        QApplication::processEvents();
        // Read after the restore: the toggled box, the typed text and the chosen page must all
        // survive.
        soundAfterRestore = f.SoundBox->isChecked();
        pauseAfterRestore = f.SSPauseBox->text();
        pageAfterRestore = f.PageControl1->currentIndex();
        f.OkBtn->click();
    });
    EXPECT_TRUE(soundAfterRestore);
    EXPECT_EQ(pauseAfterRestore, "7.5");
    EXPECT_EQ(pageAfterRestore, 1);
    EXPECT_TRUE(Settings.PlaySound);
    // The typed 7.5 is stored as 7500, that is, seconds times 1000.
    EXPECT_EQ(Settings.SlideShowPause, 7500);
    // The check allows 4 pixels of Manhattan distance, so a frame off by 2 across and 2 down still
    // passes.
    EXPECT_LE((centre - windowCentre).manhattanLength(), 4)
        << centre.x() << "," << centre.y() << " / " << windowCentre.x() << "," << windowCentre.y();
    EXPECT_EQ(ui.Texts(), QStringList{});
}

} // namespace
