// The tree's Del key moves a folder to the trash. GLib reads the data folder once, so this test has
// a process of its own whose trash lives in a temporary folder.
#include "app/ShellTree.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestScopes.h"
#include "tests/support/TrashHome.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const QString trashHomeAtStart = TestTrashHome();

} // namespace

TEST(ShellTreeTrash, DelMovesTheFolderToTheTrashAfterAsking) {
    ASSERT_FALSE(TestTrashHome().isEmpty());
    TScopedClock clock;
    TTempHome home;
    home.Mkdir("pics/old album");
    QFile photo(home.Path("pics/old album/photo.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("pixels");
    photo.close();
    TScriptedUi ui;
    TShellTree tree;
    ASSERT_TRUE(tree.SetPath(home.Path("pics/old album")));
    ui.Answers = {TModalResult::mrOk};
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&tree, &del);
    EXPECT_EQ(ui.Texts(),
              QStringList{"Move folder " + home.Path("pics/old album") + " to the trash?"});
    EXPECT_FALSE(QFileInfo::exists(home.Path("pics/old album")));
    EXPECT_TRUE(QFileInfo::exists(TestTrashHome() + "/Trash/files/old album/photo.jpg"));
    EXPECT_TRUE(QFileInfo::exists(TestTrashHome() + "/Trash/info/old album.trashinfo"));
    tree.ProcessNotifications();
    EXPECT_EQ(tree.Path(), home.Path("pics"));
}
