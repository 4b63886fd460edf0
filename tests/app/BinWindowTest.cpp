// The Image Bin inside the main window: the window's own items drive the bin, the bin works on
// the window's BinList, and the current list follows the page.
#include "app/BinPage.h"
#include "app/DeleteForm.h"
#include "app/Main.h"
#include "crypto/Delete.h"
#include "platform/General.h"
#include "platform/RadioGroup.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QAction>
#include <QFile>
#include <QLocale>
#include <QPushButton>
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

TEST(BinWindow, DeleteTakesOutOnlyTheEntriesWhoseFilesWentAway) {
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
