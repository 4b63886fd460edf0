/*
 * Checks the help window against the action table and against the keyboard. Every action with a
 * help context must map to a page in the resources. F1 on a highlighted menu item must open that
 * item's topic in one window owned by the main window. Links inside the help must stay within the
 * resources, except web addresses, which go to the system opener. PageText reads a page back by
 * the same URL the browser shows. THelpEnv gives each window test its own settings folder and
 * home.
 */
#include "app/HelpWindow.h"

#include "app/Main.h"
#include "app/MainActions.h"
#include "platform/General.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/RecordingShellOpen.h"
#include "tests/support/TestScopes.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

// For a URL whose path is /help/file.html this opens :/help/file.html, ignoring any fragment. An
// empty string means the page could not be opened, which the tests treat as missing.
QString PageText(const QUrl& url) {
    QFile file(QLatin1Char(':') + url.path());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct THelpEnv {
    TScopedSettingsFolder SettingsFolder;
    TTempHome Home;
    // Settings is reset in both the constructor and the destructor, so a test starts from defaults
    // and leaves defaults behind. The members are built before the constructor body runs, so the
    // scoped folder is already in place.
    THelpEnv() { Settings = TSettings(); }
    ~THelpEnv() { Settings = TSettings(); }
};

} // namespace

TEST(HelpWindow, EveryHelpContextHasAPageAndAnAnchor) {
    int topics = 0;
    for (const TActionRow& row : MainActionTable()) {
        // Context 0 means the row has no topic of its own and is skipped here; such rows fall back
        // to their menu's topic, as the F1 test shows.
        if (row.HelpContext == 0) {
            continue;
        }
        const QUrl url = HelpTopicUrl(row.HelpContext);
        const QString text = PageText(url);
        ASSERT_FALSE(text.isEmpty()) << row.Name << " " << url.toString().toStdString();
        // An unmapped context falls back to the contents, as 0 and 999 do below, so a topic equal
        // to the contents is treated as missing.
        EXPECT_NE(url, HelpContentsUrl()) << row.Name;
        // For a URL ending in #c105, the page must contain name="c105" for the browser to scroll
        // to it.
        if (!url.fragment().isEmpty()) {
            EXPECT_TRUE(text.contains("name=\"" + url.fragment() + "\"")) << row.Name;
        }
        ++topics;
    }
    // Guards against an empty loop passing vacuously.
    EXPECT_GT(topics, 0);
    EXPECT_EQ(HelpTopicUrl(0), HelpContentsUrl());
    EXPECT_EQ(HelpTopicUrl(999), HelpContentsUrl());
    EXPECT_FALSE(PageText(HelpContentsUrl()).isEmpty());
}

TEST(HelpWindow, F1OnAHighlightedItemShowsItsTopicAndNotTheContents) {
    THelpEnv env;
    TMainForm form;
    form.show();
    QSignalSpy contents(form.action("Contents1"), &QAction::triggered);
    QMenu* file = form.menu("File1");
    file->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    file->setActiveAction(form.action("Delete1"));
    // Delete1 has context 105 in the table. Contents1 also uses F1 as its shortcut, so the spy
    // checks that it did not fire as well.
    QTest::keyClick(file->windowHandle(), Qt::Key_F1);
    // Two passes let events posted while the first pass is handled run before the checks.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    THelpWindow* help = HelpWindowOf(&form);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Browser->source(), HelpTopicUrl(105));
    EXPECT_EQ(contents.count(), 0);
    EXPECT_FALSE(file->isVisible());
    // The window belongs to the main window and goes with it.
    EXPECT_EQ(help->parentWidget(), &form);

    // Items without a topic of their own use their menu's.
    QMenu* rename = form.menu("Rename1");
    // Serialize1 has context 0, so its menu Rename1's 106 is used. Website1 likewise yields
    // Help1's 600.
    rename->setActiveAction(form.action("Serialize1"));
    EXPECT_EQ(HighlightedHelpContext(*rename), 106);
    QMenu* helpMenu = form.menu("Help1");
    helpMenu->setActiveAction(form.action("Website1"));
    EXPECT_EQ(HighlightedHelpContext(*helpMenu), 600);

    // "Help Contents" itself opens the contents in the same window.
    form.action("Contents1")->trigger();
    // Triggering Contents1 again reuses the open window instead of making a second one.
    EXPECT_EQ(help->Browser->source(), HelpContentsUrl());
    EXPECT_EQ(HelpWindowOf(&form), help);
}

TEST(HelpWindow, LinksFollowOurPagesAndWebAddressesOnly) {
    THelpEnv env;
    QWidget owner;
    TRecordingShellOpen opener;
    // Any widget can own a help window; a plain QWidget is enough here.
    THelpWindow* help = HelpWindowOf(&owner);
    help->ShowTopic(HelpContentsUrl());
    // A relative link resolves against the current page, giving qrc:/help/file.html#c105.
    emit help->Browser->anchorClicked(QUrl("file.html#c105"));
    EXPECT_EQ(help->Browser->source(), QUrl("qrc:/help/file.html#c105"));
    // A file: URL and an unknown scheme are neither followed nor opened. The source stays
    // unchanged, and the recording opener ends up holding only the https address.
    emit help->Browser->anchorClicked(QUrl("file:///etc/passwd"));
    emit help->Browser->anchorClicked(QUrl("x-scheme-handler:run"));
    emit help->Browser->anchorClicked(QUrl("https://www.tavenor.example/"));
    EXPECT_EQ(help->Browser->source(), QUrl("qrc:/help/file.html#c105"));
    EXPECT_EQ(opener.Opened, QStringList{"https://www.tavenor.example/"});
}
