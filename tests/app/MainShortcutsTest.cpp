// The menu shortcuts with the keyboard focus in each control that takes keys: the folder list,
// the bin's list, the thumbnail strip and the folder tree. A control that claims a key for itself
// (Del, F2, F5, Ctrl+A, Ctrl+C and Ctrl+V are keys of item views and of the tree) would swallow
// the shortcut; two items on one key would leave both unrun. Each press must run its item once
// while the item is enabled, and not at all while it is disabled.
#include "app/Display.h"
#include "app/Main.h"
#include "app/MainActions.h"
#include "app/ShellTree.h"
#include "imagepack/ThumbView.h"
#include "platform/General.h"
#include "tests/app/MainWindowTestSupport.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestScopes.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QSignalBlocker>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct TShortcut {
    QString Item;
    QKeyCombination Key;
};

// Every item of the action table that has a shortcut.
std::vector<TShortcut> TableShortcuts() {
    std::vector<TShortcut> keys;
    for (const TActionRow& row : MainActionTable()) {
        if (row.Shortcut != nullptr) {
            const QKeySequence sequence(QString::fromLatin1(row.Shortcut));
            keys.push_back({QString::fromLatin1(row.Name), sequence[0]});
        }
    }
    return keys;
}

bool HoldsFocus(QWidget* widget) {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == widget || widget->isAncestorOf(focus));
}

} // namespace

TEST(MainShortcuts, EachKeyRunsItsItemOnceWithTheFocusInEveryList) {
    TScopedSettingsFolder settingsFolder;
    TTempHome home;
    TScriptedUi ui;
    Settings = TSettings();
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(home.Path("a.png"), "PNG"));
    ASSERT_TRUE(picture.save(home.Path("b.png"), "PNG"));

    TMainForm form;
    form.show();
    form.WMStartUp();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(form.ShellTree->SetPath(home.Home()));
    form.RefreshFileList(false);
    ASSERT_EQ(form.FileList.size(), 2u);
    HandOverFiles(form, {home.Path("b.png")});
    ASSERT_EQ(form.BinList.size(), 1u);

    // The commands themselves are tested on their own; here a counter stands in for each, so a
    // key opens no dialog and starts no show, and every press meets the same window.
    const std::vector<TShortcut> keys = TableShortcuts();
    ASSERT_FALSE(keys.empty());
    QHash<QString, int> runs;
    for (const TShortcut& key : keys) {
        QAction* item = form.action(key.Item);
        ASSERT_NE(item, nullptr) << key.Item.toStdString();
        QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
        QObject::disconnect(item, &QAction::toggled, nullptr, nullptr);
        QObject::connect(item, &QAction::triggered, [&runs, name = key.Item] { ++runs[name]; });
    }

    QAbstractItemView* binView =
        form.ImageBinPage->findChild<QAbstractItemView*>(QStringLiteral("IBListView"));
    ASSERT_NE(binView, nullptr);
    struct TPlace {
        const char* What;
        QWidget* Widget;
        bool BinPage;
    };
    const TPlace places[] = {
        {"folder list", form.FileListView, false},
        {"folder tree", form.ShellTree, false},
        {"thumbnail strip", form.Display->ThumbView, false},
        {"bin list", binView, true},
        {"thumbnail strip on the bin page", form.Display->ThumbView, true},
    };
    for (const TPlace& place : places) {
        SCOPED_TRACE(place.What);
        form.PageControl1->setCurrentWidget(place.BinPage ? form.ImageBinPage : form.FileMgrPage);
        ASSERT_EQ(form.IsFileManagerActive(), !place.BinPage);
        for (const TShortcut& key : keys) {
            SCOPED_TRACE(key.Item.toStdString());
            place.Widget->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(HoldsFocus(place.Widget));
            QAction* item = form.action(key.Item);
            const bool enabled = item->isEnabled();
            const bool checked = item->isChecked();
            runs[key.Item] = 0;
            QTest::keyClick(form.windowHandle(), key.Key.key(), key.Key.keyboardModifiers());
            QCoreApplication::processEvents();
            EXPECT_EQ(runs.value(key.Item), enabled ? 1 : 0);
            // A checkable item keeps its state for the next place.
            const QSignalBlocker blocker(item);
            item->setChecked(checked);
        }
    }
    // The keys of the folder commands and of the file commands are live on the File Manager page.
    form.PageControl1->setCurrentWidget(form.FileMgrPage);
    for (const char* name : {"Delete1", "Single1", "DirRefresh", "Selectall1", "Addtobin1"}) {
        EXPECT_TRUE(form.action(name)->isEnabled()) << name;
    }
    Settings = TSettings();
}
