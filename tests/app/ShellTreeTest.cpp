#include "app/ShellTree.h"
#include "platform/ShellWatcher.h"
#include "tests/app/ShellTestEnv.h"

#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// A tree with its signals counted.
struct TTreeProbe {
    TShellTree Tree;
    int Changes = 0;
    int Renames = 0;
    QString LastChangePath;
    TTreeProbe() {
        QObject::connect(&Tree, &TShellTree::OnChange, [this] {
            ++Changes;
            LastChangePath = Tree.Path();
        });
        QObject::connect(&Tree, &TShellTree::OnRenamed, [this] { ++Renames; });
    }
    TShellNode* Node(const QString& path) {
        const TPidlResult r = PathToPidl(path);
        return r.Ok() ? Tree.FindNode(r.List) : nullptr;
    }
    QStringList ChildNames(const QString& path) {
        QStringList names;
        TShellNode* node = Node(path);
        for (int i = 0; node != nullptr && i < node->childCount(); ++i) {
            names << node->child(i)->text(0);
        }
        return names;
    }
    void Expand(const QString& path) {
        TShellNode* node = Node(path);
        ASSERT_NE(node, nullptr) << path.toStdString();
        node->setExpanded(true);
    }
};

void Rename(const QString& from, const QString& to) {
    ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()),
              0);
}

} // namespace

TEST(ShellTree, PathWritesAndReads) {
    TTempHome home;
    home.Mkdir("pics/.hidden/deeper");
    QFile(home.Path("pics/a.jpg")).open(QIODevice::WriteOnly);
    TTreeProbe p;
    EXPECT_EQ(p.Tree.Path(), ""); // the root is the Desktop
    EXPECT_EQ(p.Changes, 1);      // building the root selects it at once

    ASSERT_TRUE(p.Tree.SetPath(home.Path("pics")));
    EXPECT_EQ(p.Tree.Path(), home.Path("pics"));
    EXPECT_EQ(p.Changes, 2);
    EXPECT_EQ(p.LastChangePath, home.Path("pics"));
    ASSERT_TRUE(p.Tree.SetPath(home.Path("pics")));
    EXPECT_EQ(p.Changes, 2) << "the folder already selected changes nothing";

    // Hidden folders and files are not listed: their nearest listed ancestor is selected.
    ASSERT_TRUE(p.Tree.SetPath(home.Path("pics/.hidden/deeper")));
    EXPECT_EQ(p.Tree.Path(), home.Path("pics"));
    ASSERT_TRUE(p.Tree.SetPath(home.Path("pics/a.jpg")));
    EXPECT_EQ(p.Tree.Path(), home.Path("pics"));

    ASSERT_TRUE(p.Tree.SetPath("/"));
    EXPECT_EQ(p.Tree.Path(), "/");
    TShellNode* computer = p.Tree.FindNode({{TItemKind::Computer, {}}});
    ASSERT_NE(computer, nullptr);
    p.Tree.setCurrentItem(computer);
    p.Tree.FirePendingChange();
    EXPECT_EQ(p.Tree.Path(), "");

    QString error;
    EXPECT_FALSE(p.Tree.SetPath(home.Path("missing"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(p.Tree.Path(), "");
}

TEST(ShellTree, UserMovesFireOnceAfterTheLastMove) {
    TTempHome home;
    for (const char* d : {"d1", "d2", "d3", "d4", "d5"}) {
        home.Mkdir(d);
    }
    TTreeProbe p;
    ASSERT_TRUE(p.Tree.SetPath(home.Home()));
    p.Expand(home.Home());
    const int before = p.Changes;
    for (const char* d : {"d1", "d2", "d3", "d4", "d5"}) {
        p.Tree.setCurrentItem(p.Node(home.Path(d)));
    }
    EXPECT_TRUE(p.Tree.ChangePending());
    EXPECT_EQ(p.Changes, before);
    p.Tree.FirePendingChange();
    EXPECT_EQ(p.Changes, before + 1);
    EXPECT_EQ(p.LastChangePath, home.Path("d5"));
    EXPECT_FALSE(p.Tree.ChangePending());
}

TEST(ShellTree, ExpandingSortsAndDropsTheButtonOfEmptyFolders) {
    TTempHome home;
    for (const char* d : {"img10", "img2", "Beta", "alpha", "empty"}) {
        home.Mkdir(d);
    }
    home.Mkdir("alpha/x");
    const QByteArray odd = QFile::encodeName(home.Home()) + "/odd\xff";
    ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);
    TTreeProbe p;
    ASSERT_TRUE(p.Tree.SetPath(home.Home()));
    p.Expand(home.Home());
    EXPECT_EQ(p.ChildNames(home.Home()), QStringList({"alpha", "Beta", "empty", "img2", "img10"}));
    TShellNode* alpha = p.Node(home.Path("alpha"));
    TShellNode* empty = p.Node(home.Path("empty"));
    EXPECT_EQ(alpha->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_NE(empty->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

TEST(ShellTree, FollowsTheFileSystem) {
    TTempHome home;
    home.Mkdir("a/sel/inner");
    home.Mkdir("a/pics");
    home.Mkdir("a/m");
    home.Mkdir("b/k");
    TTreeProbe p;
    ASSERT_TRUE(p.Tree.SetPath(home.Path("a/sel")));
    p.Expand(home.Path("a"));
    p.Expand(home.Path("b"));
    p.Expand(home.Path("a/sel"));

    // A new folder appears in its place.
    home.Mkdir("a/new");
    home.Mkdir("a/.hid");
    p.Tree.ProcessNotifications();
    EXPECT_EQ(p.ChildNames(home.Path("a")), QStringList({"m", "new", "pics", "sel"}));

    // The selected folder renamed: same node, new text and path, no OnChange.
    int changes = p.Changes;
    TShellNode* sel = p.Node(home.Path("a/sel"));
    Rename(home.Path("a/sel"), home.Path("a/zsel"));
    p.Tree.ProcessNotifications();
    EXPECT_EQ(p.Tree.SelectedNode(), sel);
    EXPECT_EQ(p.Tree.Path(), home.Path("a/zsel"));
    EXPECT_EQ(p.Renames, 1);
    EXPECT_EQ(p.Changes, changes);
    EXPECT_NE(p.Node(home.Path("a/zsel/inner")), nullptr) << "children follow their parent";

    // A rename that changes only the case is a rename too.
    Rename(home.Path("a/zsel"), home.Path("a/ZSEL"));
    p.Tree.ProcessNotifications();
    EXPECT_EQ(p.Tree.SelectedNode(), sel);
    EXPECT_EQ(p.Tree.Path(), home.Path("a/ZSEL"));
    EXPECT_EQ(p.Renames, 2);
    EXPECT_EQ(p.Changes, changes);

    // A move between two loaded parents.
    Rename(home.Path("a/m"), home.Path("b/m"));
    p.Tree.ProcessNotifications();
    EXPECT_EQ(p.ChildNames(home.Path("a")), QStringList({"new", "pics", "ZSEL"}));
    EXPECT_EQ(p.ChildNames(home.Path("b")), QStringList({"k", "m"}));

    // The selected folder removed: its parent is selected and OnChange fires at once.
    ASSERT_EQ(::rmdir(QFile::encodeName(home.Path("a/ZSEL/inner")).constData()), 0);
    ASSERT_EQ(::rmdir(QFile::encodeName(home.Path("a/ZSEL")).constData()), 0);
    p.Tree.ProcessNotifications();
    EXPECT_EQ(p.Tree.Path(), home.Path("a"));
    EXPECT_EQ(p.Changes, changes + 1);
    EXPECT_FALSE(p.Tree.ChangePending());
}

TEST(ShellTree, RefreshClimbsToTheNearestExistingFolder) {
    TTempHome home;
    home.Mkdir("g/p/c");
    home.Mkdir("g/other");
    TTreeProbe p;
    ASSERT_TRUE(p.Tree.SetPath(home.Path("g/p/c")));
    p.Expand(home.Path("g/p"));
    TShellNode* child = p.Node(home.Path("g/p/c"));
    ASSERT_NE(child, nullptr);
    // Removed behind the tree's back, with notifications never read.
    ASSERT_EQ(::rmdir(QFile::encodeName(home.Path("g/p/c")).constData()), 0);
    ASSERT_EQ(::rmdir(QFile::encodeName(home.Path("g/p")).constData()), 0);
    home.Mkdir("g/new");
    p.Tree.RefreshNode(child, false);
    EXPECT_EQ(p.ChildNames(home.Path("g")), QStringList({"new", "other"}));
    EXPECT_EQ(p.Tree.Path(), home.Path("g"));
}

TEST(ShellTree, OverflowBringsTheTreeInLine) {
    TTempHome home;
    home.Mkdir("x/y");
    TTreeProbe p;
    ASSERT_TRUE(p.Tree.SetPath(home.Path("x")));
    p.Expand(home.Path("x"));
    home.Mkdir("x/z");
    // As after lost events: the whole tree is refreshed.
    emit TShellWatcher::Instance().Overflow();
    EXPECT_EQ(p.ChildNames(home.Path("x")), QStringList({"y", "z"}));
}

TEST(ShellTree, MountedVolumeAppearsUnderComputer) {
    const QString skip = EnterPrivateMountNamespace();
    if (!skip.isEmpty()) {
        GTEST_SKIP() << skip.toStdString();
    }
    TTestDir dir;
    const QString mountPoint = dir.Path("vol");
    QDir().mkpath(mountPoint);
    TTreeProbe p;
    ASSERT_TRUE(p.Tree.SetPath("/"));
    TShellNode* computer = p.Tree.FindNode({{TItemKind::Computer, {}}});
    ASSERT_NE(computer, nullptr);
    computer->setExpanded(true);
    p.Tree.ProcessNotifications();
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=1m"),
              0);
    p.Tree.ProcessNotifications();
    const TItemList volume = {{TItemKind::Computer, {}},
                              {TItemKind::Volume, QFile::encodeName(mountPoint)}};
    EXPECT_NE(p.Tree.FindNode(volume), nullptr);
    EXPECT_EQ(PathToPidl(mountPoint).List, volume);
    ASSERT_EQ(::umount(QFile::encodeName(mountPoint).constData()), 0);
    p.Tree.ProcessNotifications();
    EXPECT_EQ(p.Tree.FindNode(volume), nullptr);
}
