// The Image Bin inside the main window: the window's own items drive the bin, the bin works on
// the window's BinList, and the current list follows the page.
#include "app/BinPage.h"
#include "app/Main.h"
#include "platform/General.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QAction>
#include <QLocale>
#include <QTabWidget>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

TEST(BinWindow, WindowItemsDriveTheBinOnTheWindowsList) {
    TTestDir dir;
    TTempHome home;
    TScopedSettingsFolder settings;
    Settings = TSettings();
    QLocale::setDefault(QLocale::c());
    TScriptedUi ui;
    {
        TMainForm form;
        auto* page = form.ImageBinPage->findChild<TBinPage*>();
        ASSERT_NE(page, nullptr);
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
    Settings = TSettings();
    QLocale::setDefault(QLocale::system());
}

} // namespace
