#include "app/MainActions.h"

#include <QHash>
#include <QKeySequence>
#include <QSet>
#include <gtest/gtest.h>

TEST(MainActions, TableIsConsistentAndShortcutsAreUnique) {
    QSet<QString> names;
    QHash<QString, QString> shortcuts;
    for (const TActionRow& row : MainActionTable()) {
        const QString name = row.Name;
        if (name == "-") {
            continue;
        }
        EXPECT_FALSE(names.contains(name)) << row.Name;
        names.insert(name);
        if (row.Shortcut != nullptr) {
            const QString key = QKeySequence(row.Shortcut).toString(QKeySequence::PortableText);
            EXPECT_FALSE(key.isEmpty()) << row.Name;
            // Qt runs neither action of an ambiguous shortcut.
            EXPECT_FALSE(shortcuts.contains(key))
                << row.Name << " and " << shortcuts.value(key).toStdString();
            shortcuts.insert(key, name);
        }
    }
    for (const TActionRow& row : MainActionTable()) {
        for (const char* ref : {row.Parent, row.Target, row.DropDown}) {
            if (ref != nullptr && QString(ref) != "MainMenu1" && QString(ref) != "ToolBar1") {
                EXPECT_NE(FindActionRow(ref), nullptr) << row.Name << " refers to " << ref;
            }
        }
    }
    struct Row {
        const char* Name;
        const char* Parent;
        const char* Caption;
        const char* Shortcut;
        int Help;
        const char* Target;
        uint32_t Flags;
    };
    const Row rows[] = {
        {"Addtobin1", "File1", "Add to bin", "Ctrl+B", 101, nullptr, 0},
        {"Delete1", "File1", "Delete...", "Del", 105, nullptr, 0},
        {"Single1", "Rename1", "Single...", "F2", 0, nullptr, 0},
        {"SSPlay", "File1", "Play slideshow", "Ctrl+S", 111, nullptr, 0},
        {"SSStop", "File1", "Stop slideshow", nullptr, 112, nullptr, kActionDisabled},
        {"DirRefresh", "Folder1", "Refresh", "F5", 204, nullptr, 0},
        {"IBMoveDown", "Bin1", "Move down", "Ctrl+D", 307, nullptr, 0},
        {"IBSortCRC", "IBSort", "by CRC", nullptr, 0, nullptr, kActionCheckable | kActionDisabled},
        {"Viewthumbnails1", "Image1", "View thumbnails", "Ctrl+T", 405, nullptr,
         kActionCheckable | kActionChecked},
        {"Clearpasswords1", "Image1", "Clear passwords", "F12", 403, nullptr, 0},
        {"Blur1", "Effects", "Blur...", nullptr, 512, nullptr, 0},
        {"Contents1", "Help1", "Help Contents", "F1", 601, nullptr, 0},
        {"Website1", "Help1", "Tavenor web page", nullptr, 0, nullptr, 0},
        {"StopBtn", "ToolBar1", "Stop", nullptr, 0, "SSStop", kActionButton | kActionDisabled},
        {"FRename", "FilePopup", "Rename...", nullptr, 0, "Single1", 0},
        {"FCopy", "FilePopup", "Copy...", nullptr, 0, nullptr, 0},
        {"FavAdd3", "TreePopup", "Add to favorites", nullptr, 0, "FavAdd1", 0},
        {"Clearpasswords2", "ViewMenu", "Clear passwords", nullptr, 0, "Clearpasswords1", 0},
    };
    for (const Row& r : rows) {
        const TActionRow* row = FindActionRow(r.Name);
        ASSERT_NE(row, nullptr) << r.Name;
        EXPECT_STREQ(row->Parent, r.Parent) << r.Name;
        EXPECT_STREQ(row->Caption, r.Caption) << r.Name;
        EXPECT_EQ(row->Shortcut == nullptr, r.Shortcut == nullptr) << r.Name;
        if (r.Shortcut != nullptr && row->Shortcut != nullptr) {
            EXPECT_STREQ(row->Shortcut, r.Shortcut) << r.Name;
        }
        EXPECT_EQ(row->HelpContext, r.Help) << r.Name;
        EXPECT_EQ(row->Target == nullptr, r.Target == nullptr) << r.Name;
        EXPECT_EQ(row->Flags, r.Flags) << r.Name;
    }
}
