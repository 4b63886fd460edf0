// The Image Bin inside the main window: the window's own items drive the bin, the bin works on
// the window's BinList, the current list follows the page, and the column widths are saved.
#include "app/BinPage.h"
#include "app/DeleteForm.h"
#include "app/Display.h"
#include "app/Main.h"
#include "app/ShellTree.h"
#include "crypto/Delete.h"
#include "platform/General.h"
#include "platform/RadioGroup.h"
#include "platform/SettingsStore.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A main window with its bin, settings in a temporary folder, the C locale and scripted boxes.
class BinWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Settings = TSettings();
        QLocale::setDefault(QLocale::c());
        form = std::make_unique<TMainForm>();
        form->WMStartUp();
        page = form->ImageBinPage->findChild<TBinPage*>();
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override {
        form.reset();
        Settings = TSettings();
        QLocale::setDefault(QLocale::system());
    }

    TTestDir dir;
    TTempHome home;
    TScopedSettingsFolder settings;
    TScriptedUi ui;
    std::unique_ptr<TMainForm> form;
    TBinPage* page = nullptr;
};

TEST_F(BinWindow, WindowItemsDriveTheBinOnTheWindowsList) {
    TMainForm& form = *this->form;
    EXPECT_EQ(&page->Bin.Records, &form.BinList);

    form.CmdLineFiles = {dir.Write("b.jpg", "bb"), dir.Write("a.jpg", "a")};
    form.OpenCommandLineFiles();
    EXPECT_EQ(form.CurrentList, &form.BinList);
    EXPECT_EQ(form.CurrentListView, page->IBListView);
    EXPECT_EQ(page->Model->rowCount(), 2);

    form.action("IBSortName")->trigger();
    EXPECT_EQ(form.IBSortMode, kBinSortName);
    EXPECT_TRUE(form.action("IBSortName")->isChecked());
    EXPECT_FALSE(form.action("IBUnsorted")->isChecked());
    EXPECT_EQ(form.BinList[0]->Name, "a.jpg");
    form.action("IBDescending")->trigger();
    EXPECT_EQ(form.IBSortMode, -kBinSortName);
    EXPECT_EQ(form.BinList[0]->Name, "b.jpg");
    EXPECT_FALSE(form.action("IBSortWidth")->isEnabled());

    page->SelectIndexes({0}, 0);
    form.action("IBClearSelected")->trigger();
    ASSERT_EQ(form.BinList.size(), 1u);
    EXPECT_EQ(form.PageControl1->tabText(1), "Image Bin: 1");

    form.PageControl1->setCurrentWidget(form.FileMgrPage);
    EXPECT_EQ(form.CurrentList, &form.FileList);
}

// One handler follows the page switch: switching to the bin shows its selected entry (one entry,
// though its row is selected in every column) and leaves it marked as shown, so asking again
// reads nothing; locating the entry (in the folder the tree already shows) switches back, and
// the switch reads the folder once.
TEST_F(BinWindow, PageSwitchShowsOnceAndLocateReadsTheFolderOnce) {
    TMainForm& form = *this->form;
    home.Mkdir("pics");
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(home.Path("pics/a.png")));
    ASSERT_TRUE(picture.save(home.Path("pics/b.png")));
    ASSERT_TRUE(form.ShellTree->SetPath(home.Path("pics")));
    // The tree's notifications of the new files are dealt with before the bin is shown.
    form.ShellTree->ProcessNotifications();
    QCoreApplication::processEvents();
    form.BinList.push_back(NewFileRecord(home.Path("pics/b.png")));
    page->ListChanged();
    page->SelectIndexes({0}, 0);

    int shows = 0;
    QObject::connect(form.Display, &TDisplay::DisplayChanged, [&shows] { ++shows; });
    form.PageControl1->setCurrentWidget(form.ImageBinPage);
    EXPECT_EQ(form.CurrentList, &form.BinList);
    EXPECT_EQ(form.CurrentListView, page->IBListView);
    EXPECT_EQ(form.ShownIndex, 0);
    const int afterSwitch = shows;
    form.Display->ShowSelectedImage(0);
    EXPECT_EQ(shows, afterSwitch);

    int fills = 0;
    QObject::connect(form.FileListView->model(), &QAbstractItemModel::modelReset,
                     [&fills] { ++fills; });
    page->SelectIndexes({0}, 0);
    form.action("IBLocate")->trigger();
    EXPECT_EQ(form.PageControl1->currentWidget(), form.FileMgrPage);
    EXPECT_EQ(form.CurrentList, &form.FileList);
    EXPECT_EQ(fills, 1);
    const QModelIndexList selected = form.FileListView->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(form.FileList[size_t(selected[0].row())]->Name, "b.png");
}

// A width the user gave a column of the bin is written with the other settings.
TEST_F(BinWindow, ColumnWidthsAreSavedWithTheSettings) {
    page->IBListView->header()->resizeSection(kColName, 233);
    page->IBListView->header()->resizeSection(kColFolder, 77);
    form->SaveSettings();
    TSettingsStore s;
    EXPECT_EQ(s.ReadInteger("IBName", 0), 233);
    EXPECT_EQ(s.ReadInteger("IBDir", 0), 77);
}

TEST(BinWindowDelete, DeleteTakesOutOnlyTheEntriesWhoseFilesWentAway) {
    TTestDir dir;
    TTempHome home;
    TScopedSettingsFolder settings;
    Settings = TSettings();
    TScopedClock clock;
    TScriptedUi ui;
    {
        TMainForm form;
        auto* page = form.ImageBinPage->findChild<TBinPage*>();
        ASSERT_NE(page, nullptr);
        form.CmdLineFiles = {dir.Write("a.jpg", "a"), dir.Write("b.jpg", "b"),
                             dir.Write("c.jpg", "c"), dir.Write("d.jpg", "d")};
        form.OpenCommandLineFiles();
        ASSERT_EQ(form.CurrentList, &form.BinList);
        // c.jpg is gone already: the batch stops there, after a.jpg.
        QFile::remove(dir.Path("c.jpg"));
        page->SelectIndexes({0, 2, 3}, 0);
        ui.Forms.push_back([](QDialog& d) {
            auto& f = static_cast<TDeleteForm&>(d);
            f.DeleteMethod->SetItemIndex(kDeleteNormal);
            f.OKBtn->click();
        });
        form.action("Delete1")->trigger();
        EXPECT_EQ(ui.Texts(), QStringList{"Error deleting " + dir.Path("c.jpg")});
        QStringList names;
        for (const auto& r : form.BinList) {
            names << r->Name;
        }
        EXPECT_EQ(names, (QStringList{"b.jpg", "c.jpg", "d.jpg"}));
        EXPECT_EQ(form.PageControl1->tabText(1), "Image Bin: 3");
        EXPECT_TRUE(QFile::exists(dir.Path("d.jpg")));
        EXPECT_EQ(page->SelectedIndexes(), std::vector<int>{0}) << "the entry now at the first row";
    }
    Settings = TSettings();
}

} // namespace
