/*
 * Starts the main window on an empty temporary settings folder and checks its first-run title,
 * size, defaults and page captions. It then changes a few choices and closes the window so the
 * store can be read back. A second window then checks that the saved state is applied at start.
 */
#include "app/General.h"
#include "app/Main.h"
#include "platform/SettingsStore.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QTabWidget>
#include <gtest/gtest.h>

TEST(MainForm, FirstRunAndSettingsSavedAtClose) {
    TTestDir dir;
    TSettingsStore::SetFolder(dir.Path());
    // Seeded before the window opens so the close can be checked to write the list back exactly as
    // it was read.
    TSettingsStore().WriteString("FavoriteDirs", "/a\r\n/b\r\n");
    {
        TMainForm form;
        EXPECT_EQ(form.windowTitle(), QString("Tavenor 3.10"));
        EXPECT_EQ(form.width(), 800);
        EXPECT_EQ(form.height(), 570);
        EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(Settings.RegularTypes, DefaultRegularTypes);
        EXPECT_TRUE(form.Viewimages1->isChecked());
        EXPECT_EQ(form.PageControl1->tabText(0), QString("File Manager"));
        EXPECT_EQ(form.PageControl1->tabText(1), QString("Image Bin"));
        // The bin caption gains its entry count only once captions are updated; here it is 0
        // because the bin is empty.
        form.UpdatePageCaptions();
        EXPECT_EQ(form.PageControl1->tabText(1), QString("Image Bin: 0"));
        form.show();
        form.resize(900, 600);
        Settings.StartLastFolder = false;
        LastDir = "/tmp";
        form.Viewthumbnails1->setChecked(false);
        form.close();
    }
    TSettingsStore s;
    EXPECT_EQ(s.ReadInteger("MainWidth", 0), 900);
    EXPECT_EQ(s.ReadInteger("MainHeight", 0), 600);
    EXPECT_EQ(s.ReadString("MainMax", "?"), QString("0"));
    EXPECT_EQ(s.ReadString("LastDir", "?"), QString()); // not kept when StartLastFolder is off
    EXPECT_EQ(s.ReadString("ShowThumbs", "?"), QString("0"));
    EXPECT_EQ(s.ReadString("FavoriteDirs", "?"), QString("/a\r\n/b\r\n")); // kept as read
    EXPECT_FALSE(s.ReadString("ProgramPath", "").isEmpty());

    s.WriteString("MainMax", "2"); // any non-zero value maximises
    // Flushed before the second window reads the store.
    s.Flush();
    TMainForm again;
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(again.width(), 900);
    EXPECT_FALSE(again.Viewthumbnails1->isChecked());
    // Restores the global settings the windows changed, so later tests start from defaults.
    Settings = TSettings();
}
