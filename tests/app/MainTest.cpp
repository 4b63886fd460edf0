#include "app/Main.h"
#include "platform/General.h"
#include "platform/SettingsStore.h"
#include "tests/support/TestScopes.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

QSize Available() {
    return QGuiApplication::primaryScreen()->availableGeometry().size();
}

// Every key the main window writes at exit, the record's included.
QStringList KeysWrittenAtExit() {
    return QStringList{"ProgramPath", "MainWidth", "MainHeight",  "ListWidth",
                       "MainMax",     "LastDir",   "LastCopyDir", "FavoriteDirs"} +
           SettingsRecordKeys() + QStringList{"ShowImages", "ShowThumbs"};
}

} // namespace

TEST(MainForm, FirstRunAndSettingsSavedAtClose) {
    TScopedSettingsFolder folder;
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
        form.UpdatePageCaptions();
        EXPECT_EQ(form.PageControl1->tabText(1), QString("Image Bin: 0"));
        form.show();
        form.resize(700, 500);
        Settings.StartLastFolder = false;
        LastDir = "/tmp";
        form.Viewthumbnails1->setChecked(false);
        form.close();
    }
    QSettings file(folder.Path("Orrendale/Tavenor 3.ini"), QSettings::IniFormat);
    QStringList missing;
    for (const QString& key : KeysWrittenAtExit()) {
        if (!file.contains(key)) {
            missing << key;
        }
    }
    EXPECT_EQ(missing, QStringList()) << "every value is written at exit";

    TSettingsStore s;
    EXPECT_EQ(s.ReadInteger("MainWidth", 0), 700);
    EXPECT_EQ(s.ReadInteger("MainHeight", 0), 500);
    EXPECT_EQ(s.ReadString("MainMax", "?"), QString("0"));
    EXPECT_EQ(s.ReadString("LastDir", "?"), QString()); // not kept when StartLastFolder is off
    EXPECT_EQ(s.ReadString("ShowThumbs", "?"), QString("0"));
    EXPECT_EQ(s.ReadString("FavoriteDirs", "?"), QString("/a\r\n/b\r\n")); // kept as read
    EXPECT_FALSE(s.ReadString("ProgramPath", "").isEmpty());

    s.WriteString("MainMax", "2"); // any non-zero value maximises
    s.Flush();
    TMainForm again;
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(again.width(), 700);
    EXPECT_FALSE(again.Viewthumbnails1->isChecked());
    Settings = TSettings();
}

TEST(MainForm, AWindowMinimisedFromMaximisedIsSavedAsNotMaximised) {
    TScopedSettingsFolder folder;
    {
        TMainForm form;
        form.show();
        form.setWindowState(Qt::WindowMaximized);
        form.setWindowState(form.windowState() | Qt::WindowMinimized);
        form.close();
    }
    EXPECT_EQ(TSettingsStore().ReadString("MainMax", "?"), QString("0"));
    {
        TMainForm form;
        form.show();
        form.setWindowState(Qt::WindowMaximized);
        form.close();
    }
    EXPECT_EQ(TSettingsStore().ReadString("MainMax", "?"), QString("1"));
    Settings = TSettings();
}

TEST(MainForm, StoredWindowSizesAreClampedToTheScreen) {
    TScopedSettingsFolder folder;
    {
        TSettingsStore s;
        s.WriteString("MainWidth", "2147483647");
        s.WriteString("MainHeight", "2147483647");
    }
    {
        TMainForm form;
        EXPECT_LE(form.width(), Available().width());
        EXPECT_LE(form.height(), Available().height());
        form.close();
    }
    TSettingsStore s;
    EXPECT_LE(s.ReadInteger("MainWidth", 0), Available().width());
    EXPECT_LE(s.ReadInteger("MainHeight", 0), Available().height());
    EXPECT_GT(s.ReadInteger("MainWidth", 0), 0);
    Settings = TSettings();
}
