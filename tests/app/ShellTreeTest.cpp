/*
 * Tests TShellTree, the folder tree over the shell namespace, against a temporary home. Covered
 * are setting and reading the selected path, the delayed OnChange after user moves, sorting and
 * expand buttons, and following file-system changes (made, removed, renamed, moved, overflow,
 * mounts). Also covered are the clipboard, keyboard and drag-and-drop actions that copy, move,
 * make and trash folders. TTreeProbe counts OnChange and OnRenamed, and the TreeActions fixture
 * shows the tree over a home whose desktop folder is "Desktop", with a manual clock and
 * TScriptedUi for message boxes and their answers. Disk changes reach the tree here through
 * ProcessNotifications, RefreshNode or the watcher's Overflow signal, and a user move's OnChange
 * waits for FirePendingChange.
 */
#include "app/ShellTree.h"
#include "platform/FileClipboard.h"
#include "platform/ShellWatcher.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <sys/stat.h>

#include <QFile>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// A tree with its signals counted.
struct TTreeProbe {
    TShellTree Tree;
    // Number of OnChange signals seen; LastChangePath keeps the tree's path as read during the
    // latest one.
    int Changes = 0;
    int Renames = 0;
    QString LastChangePath;
    TTreeProbe() {
        // The path is read inside the handler, so it records what a listener sees when the signal
        // fires.
        QObject::connect(&Tree, &TShellTree::OnChange, [this] {
            ++Changes;
            LastChangePath = Tree.Path();
        });
        // Counts renames of shown folders, which the tests expect to arrive without an OnChange.
        QObject::connect(&Tree, &TShellTree::OnRenamed, [this] { ++Renames; });
    }
    // Returns the node for an absolute path, or null when the path does not convert or its node is
    // not loaded in the tree.
    TShellNode* Node(const QString& path) {
        const TPidlResult r = PathToPidl(path);
        return r.Ok() ? Tree.FindNode(r.List) : nullptr;
    }
    // Returns the texts of a node's loaded children in tree order; a missing node gives an empty
    // list, the same as a node with no children.
    QStringList ChildNames(const QString& path) {
        QStringList names;
        TShellNode* node = Node(path);
        for (int i = 0; node != nullptr && i < node->childCount(); ++i) {
            names << node->child(i)->text(0);
        }
        return names;
    }
    // Expands through the item itself, as a click on its button would, so the tree loads the
    // node's children.
    void Expand(const QString& path) {
        TShellNode* node = Node(path);
        ASSERT_NE(node, nullptr) << path.toStdString();
        node->setExpanded(true);
    }
};

// Renames through the C library so the change comes from outside the tree, as another program's
// would; the test stops if the rename fails.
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

    // SetPath reports its OnChange at once, unlike a user move.
    ASSERT_TRUE(p.Tree.SetPath(home.Path("pics")));
    EXPECT_EQ(p.Tree.Path(), home.Path("pics"));
    EXPECT_EQ(p.Changes, 2);
    EXPECT_EQ(p.LastChangePath, home.Path("pics"));
    // Setting the path that is already selected fires nothing.
    ASSERT_TRUE(p.Tree.SetPath(home.Path("pics")));
    EXPECT_EQ(p.Changes, 2) << "the folder already selected changes nothing";

    // Hidden folders and files are not listed: their nearest listed ancestor is selected.
    ASSERT_TRUE(p.Tree.SetPath(home.Path("pics/.hidden/deeper")));
    // SetPath still succeeds for a hidden subfolder and for a file, and in both cases the tree
    // selects pics.
    EXPECT_EQ(p.Tree.Path(), home.Path("pics"));
    ASSERT_TRUE(p.Tree.SetPath(home.Path("pics/a.jpg")));
    EXPECT_EQ(p.Tree.Path(), home.Path("pics"));

    // "/" is a volume under Computer and has a path, while Computer itself has none.
    ASSERT_TRUE(p.Tree.SetPath("/"));
    EXPECT_EQ(p.Tree.Path(), "/");
    TShellNode* computer = p.Tree.FindNode({{TItemKind::Computer, {}}});
    ASSERT_NE(computer, nullptr);
    // Choosing a node directly counts as a user move, so its OnChange waits until
    // FirePendingChange.
    p.Tree.setCurrentItem(computer);
    p.Tree.FirePendingChange();
    EXPECT_EQ(p.Tree.Path(), "");

    QString error;
    // A missing path fails, fills the optional error text and leaves the selection on Computer,
    // whose path reads empty.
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
    // Baseline taken after SetPath and the expand, so only the moves below count.
    const int before = p.Changes;
    for (const char* d : {"d1", "d2", "d3", "d4", "d5"}) {
        // Five moves in a row, as arrow keys would make them; none of them fires at once.
        p.Tree.setCurrentItem(p.Node(home.Path(d)));
    }
    EXPECT_TRUE(p.Tree.ChangePending());
    EXPECT_EQ(p.Changes, before);
    // One flush fires a single OnChange, which carries the last folder chosen.
    p.Tree.FirePendingChange();
    EXPECT_EQ(p.Changes, before + 1);
    EXPECT_EQ(p.LastChangePath, home.Path("d5"));
    EXPECT_FALSE(p.Tree.ChangePending());
}

TEST(ShellTree, ExpandingSortsAndDropsTheButtonOfEmptyFolders) {
    TTempHome home;
    // The names show the sort: case is ignored (alpha before Beta) and runs of digits compare as
    // numbers (img2 before img10).
    for (const char* d : {"img10", "img2", "Beta", "alpha", "empty"}) {
        home.Mkdir(d);
    }
    home.Mkdir("alpha/x");
    // A folder whose name ends in a byte that does not decode; it is absent from the listed
    // children.
    const QByteArray odd = QFile::encodeName(home.Home()) + "/odd\xff";
    ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);
    TTreeProbe p;
    ASSERT_TRUE(p.Tree.SetPath(home.Home()));
    p.Expand(home.Home());
    EXPECT_EQ(p.ChildNames(home.Home()), QStringList({"alpha", "Beta", "empty", "img2", "img10"}));
    TShellNode* alpha = p.Node(home.Path("alpha"));
    TShellNode* empty = p.Node(home.Path("empty"));
    // alpha has a subfolder and shows an expand button; empty has none and does not, though it was
    // never expanded.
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
    // a/sel is selected, and a, b and sel are expanded, so all three have their children loaded
    // before the disk changes.
    ASSERT_TRUE(p.Tree.SetPath(home.Path("a/sel")));
    p.Expand(home.Path("a"));
    p.Expand(home.Path("b"));
    p.Expand(home.Path("a/sel"));

    // A new folder appears in its place.
    home.Mkdir("a/new");
    // .hid is hidden, so it never appears among a's children.
    home.Mkdir("a/.hid");
    // Notifications are read only here; until then the tree shows the old state.
    p.Tree.ProcessNotifications();
    EXPECT_EQ(p.ChildNames(home.Path("a")), QStringList({"m", "new", "pics", "sel"}));

    // The selected folder renamed: same node, new text and path, no OnChange.
    int changes = p.Changes;
    // The node is kept so the checks can confirm the rename updates it in place instead of
    // replacing it.
    TShellNode* sel = p.Node(home.Path("a/sel"));
    Rename(home.Path("a/sel"), home.Path("a/zsel"));
    p.Tree.ProcessNotifications();
    EXPECT_EQ(p.Tree.SelectedNode(), sel);
    EXPECT_EQ(p.Tree.Path(), home.Path("a/zsel"));
    EXPECT_EQ(p.Renames, 1);
    // Renaming the selected folder changes its path and is reported through OnRenamed only.
    EXPECT_EQ(p.Changes, changes);
    // inner was loaded when sel was expanded, and it is found under the new path.
    EXPECT_NE(p.Node(home.Path("a/zsel/inner")), nullptr) << "children follow their parent";

    // A rename that changes only the case is a rename too.
    Rename(home.Path("a/zsel"), home.Path("a/ZSEL"));
    // Notifications for the case-only rename are read here.
    p.Tree.ProcessNotifications();
    EXPECT_EQ(p.Tree.SelectedNode(), sel);
    EXPECT_EQ(p.Tree.Path(), home.Path("a/ZSEL"));
    EXPECT_EQ(p.Renames, 2);
    EXPECT_EQ(p.Changes, changes);

    // A move between two loaded parents.
    Rename(home.Path("a/m"), home.Path("b/m"));
    p.Tree.ProcessNotifications();
    // m leaves a and joins b, and each parent stays sorted; ZSEL sorts after pics because case is
    // ignored.
    EXPECT_EQ(p.ChildNames(home.Path("a")), QStringList({"new", "pics", "ZSEL"}));
    EXPECT_EQ(p.ChildNames(home.Path("b")), QStringList({"k", "m"}));

    // The selected folder removed: its parent is selected and OnChange fires at once.
    ASSERT_EQ(::rmdir(QFile::encodeName(home.Path("a/ZSEL/inner")).constData()), 0);
    // inner is removed just before, since rmdir removes only empty folders; the tree learns of
    // both removals only through ProcessNotifications.
    ASSERT_EQ(::rmdir(QFile::encodeName(home.Path("a/ZSEL")).constData()), 0);
    p.Tree.ProcessNotifications();
    // The parent becomes selected, and, unlike a user move, its OnChange fires at once with
    // nothing left pending.
    EXPECT_EQ(p.Tree.Path(), home.Path("a"));
    EXPECT_EQ(p.Changes, changes + 1);
    EXPECT_FALSE(p.Tree.ChangePending());
}

// Another program's changes beside an open branch touch only the folders they concern: the open
// folders stay open and the selected one stays selected, with no OnChange.
TEST(ShellTree, OpenBranchesAndTheSelectionOutliveOtherProgramsChanges) {
    // Each row gives a label for the trace, a change made on disk, the children Pictures should
    // have afterwards, and the selected folder's expected path below Pictures.
    const struct {
        const char* Label;
        std::function<void(const TTempHome&)> Change;
        QStringList Pictures; // the children of Pictures afterwards
        QString Selected;     // the selected folder afterwards, below Pictures
    } rows[] = {
        {"a folder made beside album",
         [](const TTempHome& h) { h.Mkdir("Pictures/newfolder"); },
         {"album", "bravo", "newfolder", "zeta"},
         "album/sub"},
        {"a folder made before album",
         [](const TTempHome& h) { h.Mkdir("Pictures/aaa"); },
         {"aaa", "album", "bravo", "zeta"},
         "album/sub"},
        {"a sibling removed",
         [](const TTempHome& h) {
             ASSERT_TRUE(QDir(h.Path("Pictures/bravo")).removeRecursively());
         },
         {"album", "zeta"},
         "album/sub"},
        {"one made and one removed",
         [](const TTempHome& h) {
             h.Mkdir("Pictures/newfolder");
             ASSERT_TRUE(QDir(h.Path("Pictures/bravo")).removeRecursively());
         },
         {"album", "newfolder", "zeta"},
         "album/sub"},
        {"a sibling renamed past album",
         [](const TTempHome& h) { Rename(h.Path("Pictures/zeta"), h.Path("Pictures/aardvark")); },
         {"aardvark", "album", "bravo"},
         "album/sub"},
        {"a folder moved in from outside",
         [](const TTempHome& h) { Rename(h.Path("elsewhere"), h.Path("Pictures/aaa")); },
         {"aaa", "album", "bravo", "zeta"},
         "album/sub"},
        {"a sibling moved out",
         [](const TTempHome& h) { Rename(h.Path("Pictures/bravo"), h.Path("bravo")); },
         {"album", "zeta"},
         "album/sub"},
        {"album itself renamed past its siblings",
         [](const TTempHome& h) { Rename(h.Path("Pictures/album"), h.Path("Pictures/zz album")); },
         {"bravo", "zeta", "zz album"},
         "zz album/sub"},
    };
    // Each row gets a fresh home and tree, so changes never carry over between rows.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Label);
        TTempHome home;
        // album holds sub (with deep, so sub has a child) and other, bravo holds inside, and
        // elsewhere lies outside Pictures for the move-in row.
        home.Mkdir("Pictures/album/sub/deep");
        home.Mkdir("Pictures/album/other");
        home.Mkdir("Pictures/bravo/inside");
        home.Mkdir("Pictures/zeta");
        home.Mkdir("elsewhere");
        TTreeProbe p;
        p.Tree.resize(300, 400);
        p.Tree.show();
        // Selecting sub and expanding it leaves album open as well, as the assertions below
        // require before any change.
        ASSERT_TRUE(p.Tree.SetPath(home.Path("Pictures/album/sub")));
        p.Expand(home.Path("Pictures/album/sub"));
        p.Expand(home.Path("Pictures/bravo"));
        TShellNode* album = p.Node(home.Path("Pictures/album"));
        TShellNode* sub = p.Node(home.Path("Pictures/album/sub"));
        ASSERT_NE(album, nullptr);
        ASSERT_NE(sub, nullptr);
        ASSERT_TRUE(album->isExpanded());
        ASSERT_TRUE(sub->isExpanded());
        const int changes = p.Changes;

        row.Change(home);
        p.Tree.ProcessNotifications();
        // Flushes events posted to the tree, so any update it queued is applied before the checks.
        QCoreApplication::sendPostedEvents(&p.Tree);

        EXPECT_EQ(p.ChildNames(home.Path("Pictures")), row.Pictures);
        // The same node object must be found under the selected folder's new path, which for the
        // album rename row is "zz album/sub".
        EXPECT_EQ(p.Node(home.Path("Pictures/" + row.Selected)), sub);
        EXPECT_TRUE(album->isExpanded());
        EXPECT_TRUE(sub->isExpanded());
        EXPECT_TRUE(p.Node(home.Path("Pictures"))->isExpanded());
        EXPECT_EQ(p.Tree.currentItem(), sub);
        EXPECT_TRUE(sub->isSelected());
        EXPECT_EQ(p.Tree.Path(), home.Path("Pictures/" + row.Selected));
        // None of these changes fires OnChange or leaves one pending, not even the rename of the
        // selected folder's parent.
        EXPECT_EQ(p.Changes, changes);
        EXPECT_FALSE(p.Tree.ChangePending());
    }
}

// A change that arrives while the tree is busy with its own (here: a handler of its rename
// signal that reads the notifications) is kept and applied right after.
TEST(ShellTree, ChangesThatArriveWhileBusyAreAppliedAfter) {
    TTempHome home;
    home.Mkdir("a/old");
    TTreeProbe p;
    ASSERT_TRUE(p.Tree.SetPath(home.Path("a")));
    p.Expand(home.Path("a"));
    bool once = false;
    // The handler runs while the tree is still applying the rename, and it makes a folder and
    // reads notifications from inside that work.
    QObject::connect(&p.Tree, &TShellTree::OnRenamed, [&] {
        // Only the first OnRenamed does this, so the nested read cannot start another round.
        if (!once) {
            once = true;
            home.Mkdir("a/late");
            p.Tree.ProcessNotifications();
        }
    });
    Rename(home.Path("a/old"), home.Path("a/new"));
    p.Tree.ProcessNotifications();
    ASSERT_TRUE(once);
    // The change kept during the busy period is applied through a posted event, so posted events
    // are flushed before the check.
    QCoreApplication::sendPostedEvents(&p.Tree);
    // Both the renamed folder and the one made inside the handler are listed, in sorted order.
    EXPECT_EQ(p.ChildNames(home.Path("a")), QStringList({"late", "new"}));
}

// A folder that is shown but was never expanded gets its expand button when a subfolder is made
// in it, and loses nothing when a plain file is.
TEST(ShellTree, ASubfolderMadeInAShownFolderGivesItsButton) {
    TTempHome home;
    home.Mkdir("a/empty");
    home.Mkdir("a/files");
    TTreeProbe p;
    ASSERT_TRUE(p.Tree.SetPath(home.Path("a")));
    p.Expand(home.Path("a"));
    TShellNode* empty = p.Node(home.Path("a/empty"));
    TShellNode* files = p.Node(home.Path("a/files"));
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(files, nullptr);
    // empty has no subfolder yet, so it starts without a button.
    ASSERT_NE(empty->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    home.Mkdir("a/empty/child");
    // A plain file made in files changes a shown folder but adds no subfolder.
    QFile(home.Path("a/files/x.jpg")).open(QIODevice::WriteOnly);
    p.Tree.ProcessNotifications();
    EXPECT_EQ(empty->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_NE(files->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // Expanded, it lists the new folder.
    p.Expand(home.Path("a/empty"));
    // Expanding empty loads the subfolder made behind its back.
    EXPECT_EQ(p.ChildNames(home.Path("a/empty")), QStringList{"child"});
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
    // Both folders are gone and the tree has been told nothing.
    ASSERT_EQ(::rmdir(QFile::encodeName(home.Path("g/p")).constData()), 0);
    home.Mkdir("g/new");
    // Refreshing the stale node climbs from c past the missing p to g, which is reloaded (so new
    // appears) and selected.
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
    // Made after the expand, with no notification read; only the overflow below brings it in.
    home.Mkdir("x/z");
    // As after lost events: the whole tree is refreshed.
    emit TShellWatcher::Instance().Overflow();
    // The overflow reloads x's children without any notification being read.
    EXPECT_EQ(p.ChildNames(home.Path("x")), QStringList({"y", "z"}));
}

TEST(ShellTree, MountedVolumeAppearsUnderComputer) {
    // The rest of the body runs in a child process inside its own mount namespace; the test is
    // skipped without root or namespace support.
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    TTestDir dir;
    // A folder under a test directory, on which a tmpfs is mounted below.
    const QString mountPoint = dir.Path("vol");
    QDir().mkpath(mountPoint);
    TTreeProbe p;
    ASSERT_TRUE(p.Tree.SetPath("/"));
    TShellNode* computer = p.Tree.FindNode({{TItemKind::Computer, {}}});
    ASSERT_NE(computer, nullptr);
    // Computer is expanded so its volume children are loaded, and a new mount has a loaded parent
    // to appear under.
    computer->setExpanded(true);
    // An open branch below a volume, with its folder selected, outlives the mounts beside it.
    ASSERT_TRUE(p.Tree.SetPath(dir.Path()));
    TShellNode* selected = p.Tree.SelectedNode();
    ASSERT_NE(selected, nullptr);
    selected->setExpanded(true);
    const QString selectedPath = p.Tree.Path();
    const int changes = p.Changes;
    // Checks that the selection, its path, the OnChange count and the open state of every ancestor
    // up to the top all stay as they were after a mount change.
    const auto branchStays = [&] {
        EXPECT_EQ(p.Tree.SelectedNode(), selected);
        EXPECT_EQ(p.Tree.Path(), selectedPath);
        EXPECT_EQ(p.Changes, changes);
        for (QTreeWidgetItem* node = selected; node != nullptr; node = node->parent()) {
            EXPECT_TRUE(node->isExpanded()) << node->text(0).toStdString();
        }
    };
    // Reads any notifications left from setup, so the next read holds only the mount's.
    p.Tree.ProcessNotifications();
    // A one-megabyte tmpfs on the folder.
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=1m"),
              0);
    p.Tree.ProcessNotifications();
    // A mounted volume is a Volume item under Computer, carrying its mount point's local bytes.
    const TItemList volume = {{TItemKind::Computer, {}},
                              {TItemKind::Volume, QFile::encodeName(mountPoint)}};
    EXPECT_NE(p.Tree.FindNode(volume), nullptr);
    // Once mounted, the path converts to this two-item list rather than to a folder inside the
    // volume that holds it.
    EXPECT_EQ(PathToPidl(mountPoint).List, volume);
    branchStays();
    ASSERT_EQ(::umount(QFile::encodeName(mountPoint).constData()), 0);
    p.Tree.ProcessNotifications();
    // After unmounting, the Volume node is gone from Computer's children.
    EXPECT_EQ(p.Tree.FindNode(volume), nullptr);
    branchStays();
}

namespace {

// A shown tree over a temporary home with "pics" holding a few folders.
class TreeActions : public ::testing::Test {
protected:
    // The first name holds a space, '#', '%' and a newline to exercise URI escaping. pics is
    // selected and expanded, and the clipboard starts empty so an earlier test's offer cannot
    // interfere.
    void SetUp() override {
        home.Mkdir("pics/a b#%\n");
        home.Mkdir("pics/other/inner");
        home.Mkdir("dest");
        tree.resize(300, 400);
        tree.show();
        // Counts beeps, the tree's answer to an action that does not apply to the current node.
        QObject::connect(&tree, &TShellTree::Beeped, [this] { ++beeps; });
        ASSERT_TRUE(tree.SetPath(home.Path("pics")));
        Node("pics")->setExpanded(true);
        QGuiApplication::clipboard()->clear();
    }
    // Empties the clipboard again so the next test starts without this test's offer.
    void TearDown() override { QGuiApplication::clipboard()->clear(); }

    // An empty relative path stands for the home folder itself.
    TShellNode* Node(const QString& rel) {
        const TPidlResult r = PathToPidl(rel.isEmpty() ? home.Home() : home.Path(rel));
        return r.Ok() ? tree.FindNode(r.List) : nullptr;
    }
    // Fails unless the tree selects exactly the folder asked for, not an ancestor of it.
    void Select(const QString& rel) {
        ASSERT_TRUE(tree.SetPath(home.Path(rel)));
        ASSERT_EQ(tree.Path(), home.Path(rel));
    }
    // Sends a key press straight to the tree, without going through focus.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&tree, &press);
    }
    QPoint CentreOf(QTreeWidgetItem* node) { return tree.visualItemRect(node).center(); }
    // Reads one format from the current clipboard contents, which must not be null.
    QByteArray Clip(const char* format) {
        return QGuiApplication::clipboard()->mimeData()->data(QString::fromLatin1(format));
    }

    // Provides the manual clock that drives the hover and auto-scroll timings below.
    TScopedClock clock;
    // The desktop folder is "Desktop" and exists, so pastes on the Desktop node have a target
    // folder.
    TTempHome home{QStringLiteral("Desktop")};
    // Records the text of each message box the tree shows and supplies the answers set in Answers.
    TScriptedUi ui;
    TShellTree tree;
    int beeps = 0;
};

// /dev/shm is another file system than the test's home on this platform's usual setups.
bool ShmIsAnotherFileSystem(const QString& home) {
    // Compares the device numbers from stat; a failed stat on either side answers false, so the
    // callers skip rather than fail.
    struct stat a {
    }, b{};
    return ::stat("/dev/shm", &b) == 0 && ::stat(QFile::encodeName(home).constData(), &a) == 0 &&
           a.st_dev != b.st_dev;
}

// A drag of files over the tree: enter, moves and a drop, sent to the viewport as a desktop
// would.
struct TDragOf {
    QMimeData Data;
    explicit TDragOf(const QStringList& paths) {
        // The drag carries a uri-list built from the paths, as a desktop drag of files does.
        Data.setData(QString::fromLatin1(kUriListFormat), UriListBytes(paths));
    }
    bool Enter(TShellTree& tree, QPoint pos) {
        QDragEnterEvent e(pos, Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &e);
        // The enter event must be accepted for the later move and drop events to be handled as
        // part of the drag.
        return e.isAccepted();
    }
    Qt::DropAction Move(TShellTree& tree, QPoint pos,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QDragMoveEvent e(pos, Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(tree.viewport(), &e);
        // An ignored move reads as IgnoreAction whatever its action field holds, so callers get
        // one answer for "cannot go here".
        return e.isAccepted() ? e.dropAction() : Qt::IgnoreAction;
    }
    void Drop(TShellTree& tree, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QDropEvent e(pos, Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(tree.viewport(), &e);
        QCoreApplication::sendPostedEvents(); // the transfer runs once the drag has ended
    }
};

} // namespace

TEST_F(TreeActions, CopyAndCutPutTheFolderOnTheClipboard) {
    Select("pics/a b#%\n");
    // Expected URI: the parent's local path, percent-encoded except for '/', then the name with
    // space, '#', '%' and newline escaped as %20, %23, %25 and %0A.
    const QByteArray uri =
        "file://" + QFile::encodeName(home.Path("pics")).toPercentEncoding("/") + "/a%20b%23%25%0A";
    Key(Qt::Key_C, Qt::ControlModifier);
    // Each uri-list line ends in CRLF, while the GNOME format puts the verb on its own line before
    // the URI.
    EXPECT_EQ(Clip(kUriListFormat), uri + "\r\n");
    EXPECT_EQ(Clip(kGnomeCopiedFormat), "copy\n" + uri);
    // A copy writes no KDE cut marker.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(kKdeCutFormat));
    EXPECT_FALSE(tree.IsCut(Node("pics/a b#%\n"))) << "a copy is not shown as cut";
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Clip(kGnomeCopiedFormat), "cut\n" + uri);
    // A cut writes "cut" in the GNOME format and "1" in the KDE marker, and the node is shown as
    // cut.
    EXPECT_EQ(Clip(kKdeCutFormat), "1");
    EXPECT_TRUE(tree.IsCut(Node("pics/a b#%\n")));
    EXPECT_FALSE(tree.IsCut(Node("pics/other")));
    // The Desktop node has nothing to copy.
    tree.setCurrentItem(tree.RootNode());
    // Cleared first, so any format seen afterwards would come from this key press.
    QGuiApplication::clipboard()->clear();
    Key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* after = QGuiApplication::clipboard()->mimeData();
    // Either no data or data with no formats counts as nothing copied.
    EXPECT_TRUE(after == nullptr || after->formats().isEmpty());
}

TEST_F(TreeActions, CutStateFollowsTheClipboard) {
    const QString folder = home.Path("pics/other");
    const QByteArray uri = PathToUri(folder);
    // Each row sets only the formats whose bytes are non-empty. Only a GNOME "cut" for the folder,
    // or a KDE "1" with its URI in the list, marks it cut. A plain list is a copy, and a URI on
    // another host or a cut of a sibling marks nothing.
    const struct {
        const char* Label;
        QByteArray Gnome, Kde, Uris;
        bool Cut;
    } rows[] = {
        {"gnome cut", "cut\n" + uri, "", "", true},
        {"gnome copy", "copy\n" + uri, "", "", false},
        {"uri-list only", "", "", uri + "\r\n", false},
        {"kde cut", "", "1", uri + "\r\n", true},
        {"foreign host", "cut\nfile://elsewhere" + QFile::encodeName(folder), "", "", false},
        {"cut of a sibling", "cut\n" + PathToUri(home.Path("pics/a b#%\n")), "", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Label);
        auto* data = new QMimeData;
        if (!row.Gnome.isEmpty()) {
            data->setData(kGnomeCopiedFormat, row.Gnome);
        }
        if (!row.Kde.isEmpty()) {
            data->setData(kKdeCutFormat, row.Kde);
        }
        if (!row.Uris.isEmpty()) {
            data->setData(kUriListFormat, row.Uris);
        }
        QGuiApplication::clipboard()->setMimeData(data);
        // IsCut is read after each clipboard change, so the state follows the clipboard as it
        // changes.
        EXPECT_EQ(tree.IsCut(Node("pics/other")), row.Cut);
        // A folder read later gets the state as well.
        EXPECT_FALSE(tree.IsCut(Node("pics/other/inner")));
    }
    // An empty offer separates the table's last row from the cut set below.
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
    auto* cut = new QMimeData;
    WriteFileClipboard(*cut, {home.Path("pics/other/inner")}, true);
    QGuiApplication::clipboard()->setMimeData(cut);
    // inner is loaded only now, after the cut was set, and it comes in marked.
    Node("pics/other")->setExpanded(true);
    EXPECT_TRUE(tree.IsCut(Node("pics/other/inner")));
    QGuiApplication::clipboard()->clear();
    // Clearing the clipboard removes the mark.
    EXPECT_FALSE(tree.IsCut(Node("pics/other/inner")));
}

TEST_F(TreeActions, PasteCopiesOrMovesAndACutIsPastedOnce) {
    const QString source = home.Path("pics/other");
    QFile f(source + "/inner/photo.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pixels");
    f.close();
    Select("pics/other");
    Key(Qt::Key_C, Qt::ControlModifier);
    Select("dest");
    // Pasting a copy puts the folder and its contents inside dest with no message, leaving the
    // source and the clipboard as they were.
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ui.Texts(), QStringList{});
    EXPECT_TRUE(QFileInfo::exists(home.Path("dest/other/inner/photo.jpg")));
    EXPECT_TRUE(QFileInfo::exists(source + "/inner/photo.jpg"));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(kUriListFormat));

    // Into itself or below it: refused before anything is written.
    Select("pics/other/inner");
    Key(Qt::Key_V, Qt::ControlModifier);
    // Pasting a folder into its own subfolder is refused with a message, and nothing is written.
    EXPECT_EQ(ui.Texts(), QStringList{"Cannot copy " + source + " into itself"});
    EXPECT_FALSE(QFileInfo::exists(source + "/inner/other"));

    // A cut moves, and the clipboard is emptied so a second paste moves nothing.
    ui.Boxes.clear();
    ASSERT_EQ(::rename(QFile::encodeName(home.Path("dest/other")).constData(),
                       QFile::encodeName(home.Path("dest/copied")).constData()),
              0);
    Select("pics/other");
    Key(Qt::Key_X, Qt::ControlModifier);
    home.Mkdir("target");
    // target was made on disk without notifications, so the tree is refreshed before target is
    // selected.
    tree.RefreshNode(tree.RootNode(), false);
    Select("target");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ui.Texts(), QStringList{});
    EXPECT_TRUE(QFileInfo::exists(home.Path("target/other/inner/photo.jpg")));
    EXPECT_FALSE(QFileInfo::exists(source));
    // After a cut is pasted the clipboard no longer offers the list, so a second paste has nothing
    // to move.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData() != nullptr &&
                 QGuiApplication::clipboard()->mimeData()->hasFormat(kUriListFormat));

    // On the Desktop node a paste goes into the desktop folder.
    auto* data = new QMimeData;
    // Writes a copy offer (the last argument false) for the folder moved above.
    WriteFileClipboard(*data, {home.Path("target/other")}, false);
    QGuiApplication::clipboard()->setMimeData(data);
    tree.setCurrentItem(tree.RootNode());
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(QFileInfo::exists(home.Path("Desktop/other/inner/photo.jpg")));
}

TEST_F(TreeActions, PasteOfACutFolderToAnotherFileSystemRemovesTheSourceAfterTheCopy) {
    // Skipped where /dev/shm shares the home's device.
    if (!ShmIsAnotherFileSystem(home.Home())) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    // The temporary folder is removed when shm goes out of scope.
    QTemporaryDir shm(QStringLiteral("/dev/shm/tavenor-test-XXXXXX"));
    QFile f(home.Path("pics/other/inner/photo.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pixels");
    f.close();
    Select("pics/other");
    Key(Qt::Key_X, Qt::ControlModifier);
    ASSERT_TRUE(tree.SetPath(shm.path()));
    ASSERT_EQ(tree.Path(), shm.path());
    // A cut pasted across file systems copies the folder, then removes the source; the copied
    // bytes are checked to arrive intact.
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ui.Texts(), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(home.Path("pics/other")));
    QFile copy(shm.path() + "/other/inner/photo.jpg");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "pixels");
}

TEST_F(TreeActions, InsertMakesTheNextNewFolder) {
    // Taken says what already holds the name "New Folder (1)". Numbering starts at 1, and a folder
    // or a file with that name pushes the new folder to (2). A bare "New Folder" is never made.
    const struct {
        const char* Label;
        QString Taken; // "" none, "d" a folder, "f" a file named "New Folder (1)"
        QString Made;
    } rows[] = {
        {"none", "", "New Folder (1)"},
        {"a folder", "d", "New Folder (2)"},
        {"a file", "f", "New Folder (2)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Label);
        const QString base = home.Path("dest");
        // dest is rebuilt for each row, so a folder made by an earlier row cannot change the
        // number.
        QDir(base).removeRecursively();
        home.Mkdir("dest");
        if (row.Taken == "d") {
            home.Mkdir("dest/New Folder (1)");
        } else if (row.Taken == "f") {
            QFile file(base + "/New Folder (1)");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // The disk was changed without notifications, so the tree is refreshed before dest is
        // selected.
        tree.RefreshNode(tree.RootNode(), false);
        Select("dest");
        Key(Qt::Key_Insert);
        EXPECT_TRUE(QFileInfo(base + "/" + row.Made).isDir());
        EXPECT_NE(Node("dest/" + row.Made), nullptr) << "shown at once";
        EXPECT_FALSE(QFileInfo::exists(base + "/New Folder"));
    }
    // Computer is no folder: a beep, nothing made.
    TShellNode* computer = tree.FindNode({{TItemKind::Computer, {}}});
    ASSERT_NE(computer, nullptr);
    tree.setCurrentItem(computer);
    // Reset so only this key press's beep is counted.
    beeps = 0;
    Key(Qt::Key_Insert);
    EXPECT_EQ(beeps, 1);
}

TEST_F(TreeActions, DeleteRefusesVirtualNodesHomeAndTheDesktopFolder) {
    // The Desktop node, home and Computer each answer Delete with one beep and no question.
    for (QTreeWidgetItem* node :
         {static_cast<QTreeWidgetItem*>(tree.RootNode()), static_cast<QTreeWidgetItem*>(Node("")),
          static_cast<QTreeWidgetItem*>(tree.FindNode({{TItemKind::Computer, {}}}))}) {
        ASSERT_NE(node, nullptr);
        tree.setCurrentItem(node);
        beeps = 0;
        Key(Qt::Key_Delete);
        EXPECT_EQ(beeps, 1);
    }
    // No confirmation box was shown for any of them, and home still exists.
    EXPECT_TRUE(ui.Boxes.empty());
    EXPECT_TRUE(QFileInfo(home.Home()).isDir());
    // Cancel keeps the folder.
    Select("pics/other");
    // The scripted answer cancels the trash confirmation, whose text is checked, and the folder
    // stays.
    ui.Answers = {TModalResult::mrCancel};
    Key(Qt::Key_Delete);
    EXPECT_EQ(ui.Texts(), QStringList{"Move folder " + home.Path("pics/other") + " to the trash?"});
    EXPECT_TRUE(QFileInfo(home.Path("pics/other")).isDir());
}

TEST_F(TreeActions, DragOutCarriesTheFolder) {
    TShellNode* node = Node("pics/a b#%\n");
    // The caller owns the returned data, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(tree.MakeDragMimeData(node));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(kUriListFormat), PathToUri(home.Path("pics/a b#%\n")) + "\r\n");
    // A real folder may be copied, moved or linked by the receiver.
    EXPECT_EQ(tree.DragActions(node), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    // The Desktop node and Computer have no path, so they give no drag data.
    EXPECT_EQ(tree.MakeDragMimeData(tree.RootNode()), nullptr);
    EXPECT_EQ(tree.MakeDragMimeData(tree.FindNode({{TItemKind::Computer, {}}})), nullptr);
}

TEST_F(TreeActions, DropMovesOnOneFileSystemAndCopiesWithCtrl) {
    QFile f(home.Path("photo.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pixels");
    f.close();
    tree.RefreshNode(tree.RootNode(), false);
    const QPoint over = CentreOf(Node("dest"));
    TDragOf drag({home.Path("photo.jpg")});
    ASSERT_TRUE(drag.Enter(tree, over));
    // While the drag lasts, DropNode names the node under the pointer.
    EXPECT_EQ(tree.DropNode(), Node("dest"));
    // On one file system the default is a move; Ctrl asks for a copy, and Shift keeps the move.
    EXPECT_EQ(drag.Move(tree, over), Qt::MoveAction);
    EXPECT_EQ(drag.Move(tree, over, Qt::ControlModifier), Qt::CopyAction);
    EXPECT_EQ(drag.Move(tree, over, Qt::ShiftModifier), Qt::MoveAction);
    // A Ctrl drop copies, so the source stays.
    drag.Drop(tree, over, Qt::ControlModifier);
    EXPECT_TRUE(QFileInfo::exists(home.Path("dest/photo.jpg")));
    EXPECT_TRUE(QFileInfo::exists(home.Path("photo.jpg")));
    QFile::remove(home.Path("dest/photo.jpg"));
    // A fresh enter starts the second drag, since the first drop ended the previous one.
    ASSERT_TRUE(drag.Enter(tree, over));
    drag.Drop(tree, over);
    EXPECT_TRUE(QFileInfo::exists(home.Path("dest/photo.jpg")));
    EXPECT_FALSE(QFileInfo::exists(home.Path("photo.jpg")));
    // After a drop the tree keeps no drop node.
    EXPECT_EQ(tree.DropNode(), nullptr);
    EXPECT_EQ(ui.Texts(), QStringList{});
    // Over Computer nothing can go.
    TDragOf other({home.Path("dest/photo.jpg")});
    const QPoint computer = CentreOf(tree.FindNode({{TItemKind::Computer, {}}}));
    // Computer cannot receive files, so moves over it are ignored.
    other.Enter(tree, computer);
    EXPECT_EQ(other.Move(tree, computer), Qt::IgnoreAction);
}

TEST_F(TreeActions, HoverOpensAClosedFolderAfterASecond) {
    home.Mkdir("pics/other/inner/deeper");
    TShellNode* other = Node("pics/other");
    ASSERT_NE(other, nullptr);
    ASSERT_FALSE(other->isExpanded());
    const QPoint over = CentreOf(other);
    TDragOf drag({home.Path("dest")});
    ASSERT_TRUE(drag.Enter(tree, over));
    // 999 ms is just short of the one-second delay, so the folder stays closed; 2 ms more passes
    // it.
    clock.Manual().Advance(999);
    // The hover time is checked on move events here, one sent after each clock step.
    drag.Move(tree, over);
    EXPECT_FALSE(other->isExpanded());
    clock.Manual().Advance(2);
    drag.Move(tree, over);
    EXPECT_TRUE(other->isExpanded());
}

TEST_F(TreeActions, AutoScrollOneLineEvery200Ms) {
    for (int i = 0; i < 40; ++i) {
        // Forty folders, many00 to many39, make the list taller than the view.
        home.Mkdir(QString("pics/many%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    tree.RefreshNode(tree.RootNode(), false);
    Node("pics")->setExpanded(true);
    tree.resize(300, 200);
    QScrollBar* bar = tree.verticalScrollBar();
    ASSERT_GT(bar->maximum(), bar->minimum());
    // Scrolled to the bottom, so there is room to scroll up.
    bar->setValue(bar->maximum());
    const int start = bar->value();
    // A point 5 pixels below the top of the viewport, where hovering scrolls up.
    const QPoint top(100, 5);
    TDragOf drag({home.Path("dest")});
    drag.Enter(tree, top);
    drag.Move(tree, top);
    EXPECT_EQ(bar->value(), start) << "not before 200 ms";
    // At 201 ms one line scrolls. 150 ms more is under 200 since that scroll, so nothing moves; 60
    // more makes 210 since the last scroll, and a second line goes.
    clock.Manual().Advance(201);
    drag.Move(tree, top);
    EXPECT_EQ(bar->value(), start - bar->singleStep());
    clock.Manual().Advance(150);
    drag.Move(tree, top);
    EXPECT_EQ(bar->value(), start - bar->singleStep());
    clock.Manual().Advance(60);
    drag.Move(tree, top);
    EXPECT_EQ(bar->value(), start - 2 * bar->singleStep());

    // Nothing to scroll: nothing moves.
    tree.resize(300, 2000);
    // At 2000 pixels high the list fits, the bar's range collapses, and its value sits at the
    // minimum.
    ASSERT_EQ(bar->maximum(), bar->minimum());
    clock.Manual().Advance(500);
    drag.Move(tree, top);
    EXPECT_EQ(bar->value(), bar->minimum());
}

// The folder the keyboard or SetPath reaches is scrolled into view.
TEST_F(TreeActions, TheCurrentFolderIsScrolledIntoView) {
    for (int i = 0; i < 40; ++i) {
        home.Mkdir(QString("pics/many%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    // zulu sorts after every many folder, so it starts far below the view.
    home.Mkdir("pics/zulu");
    tree.RefreshNode(tree.RootNode(), false);
    Node("pics")->setExpanded(true);
    tree.resize(300, 150);
    tree.activateWindow();
    tree.setFocus();
    // The current row counts as in view only if its rectangle is non-empty and lies wholly inside
    // the viewport.
    const auto currentInView = [this] {
        const QRect row = tree.visualItemRect(tree.currentItem());
        return !row.isEmpty() && tree.viewport()->rect().contains(row);
    };
    Select("pics");
    ASSERT_TRUE(currentInView());
    // Down, one row at a time, past the bottom edge.
    const QRect first = tree.visualItemRect(tree.currentItem());
    // Presses enough to pass the visible rows by three; for example, a 130-pixel viewport with
    // 20-pixel rows gives 6 + 3 = 9 presses.
    const int rows = tree.viewport()->height() / first.height() + 3;
    for (int i = 0; i < rows; ++i) {
        SCOPED_TRACE(i);
        Key(Qt::Key_Down);
        EXPECT_TRUE(currentInView()) << tree.currentItem()->text(0).toStdString();
    }
    // The view had to scroll to keep up with the current row.
    EXPECT_GT(tree.verticalScrollBar()->value(), 0);
    // A folder's name typed: "z" alone already finds it, however slowly the keys come.
    for (const char c : QByteArray("zulu")) {
        // Sends both the key code (Qt::Key_A plus the letter's offset) and the typed text, as a
        // keyboard does.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(&tree, &press);
    }
    EXPECT_EQ(tree.currentItem(), Node("pics/zulu"));
    EXPECT_TRUE(currentInView());
    // SetPath, up and down again.
    Select("pics/many01");
    EXPECT_TRUE(currentInView());
    Select("pics/many39");
    EXPECT_TRUE(currentInView());
}

namespace {

// Every entry below a folder, as paths relative to it.
QStringList Listing(const QString& folder) {
    QStringList out;
    // Hidden and system entries are included, so a stray dot entry or a leftover pipe shows up.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Each entry is cut to the part after the folder, so results start with '/', for example
        // "/inner".
        out << it.next().mid(folder.size());
    }
    // Sorted, so comparisons do not depend on directory order.
    out.sort();
    return out;
}

// Another program's offer: its bytes are made each time they are asked for, as a platform's
// clipboard fetches them from their owner.
class TFetchedOffer : public QMimeData {
public:
    explicit TFetchedOffer(qsizetype size) : size_(size) {}
    QStringList formats() const override {
        return {QString::fromLatin1(kGnomeCopiedFormat), QString::fromLatin1(kUriListFormat)};
    }
    // Counts calls to retrieveData, that is, how often the bytes were fetched.
    mutable int Fetches = 0;

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override {
        ++Fetches;
        // Makes size_ bytes of 'a' behind a head that makes them look like a file list (a cut in
        // the GNOME format); size_ must be at least the head's length for the copy to fit.
        QByteArray bytes(size_, 'a');
        const QByteArray head =
            format == QLatin1String(kGnomeCopiedFormat) ? "cut\nfile:///" : "file:///";
        std::memcpy(bytes.data(), head.constData(), size_t(head.size()));
        return bytes;
    }

private:
    qsizetype size_;
};

} // namespace

TEST_F(TreeActions, DotNamesInAPastedOrDroppedListWriteNothing) {
    QFile photo(home.Path("pics/other/photo.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("pixels");
    photo.close();
    // The folder above home, so the listing also covers entries a ".." target could reach.
    const QString above = QFileInfo(home.Home()).absolutePath();
    const QStringList before = Listing(above);
    const QString pics = home.Path("pics");
    const QByteArray uri = PathToUri(pics);
    // The entry is named as the list gave it, with why nothing is done: its target would be the
    // folder chosen or the one above it.
    auto notAName = [&](const char* verb, const QString& dots) {
        // The message names the entry under other with its dots decoded, and uses the verb of the
        // action.
        return QStringLiteral("Cannot ") + verb + " " + pics + "/other/" + dots + ": \"" + dots +
               "\" is not the name of a file or folder";
    };
    // Each row is either a paste from the clipboard (GNOME or uri-list form) or a drop;
    // percent-encoded dots are decoded before the check, as the %2E and %2e rows show.
    const struct {
        const char* Label;
        QByteArray Gnome, Uris;
        bool Drop;
        QString Text;
    } rows[] = {
        {"gnome copy of ..", "copy\n" + uri + "/other/..", "", false, notAName("copy", "..")},
        {"gnome cut of ..", "cut\n" + uri + "/other/..", "", false, notAName("move", "..")},
        {"gnome cut of %2E%2E", "cut\n" + uri + "/other/%2E%2E", "", false, notAName("move", "..")},
        {"uri-list copy of .", "", uri + "/other/.\r\n", false, notAName("copy", ".")},
        {"uri-list copy of %2e", "", uri + "/other/%2e\r\n", false, notAName("copy", ".")},
        {"drop of ..", "", uri + "/other/..\r\n", true, notAName("move", "..")},
        {"drop of %2E", "", uri + "/other/%2E\r\n", true, notAName("move", ".")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Label);
        ui.Boxes.clear();
        if (row.Drop) {
            // Built with no paths and filled by hand, so the raw dotted URI is what the tree
            // receives.
            TDragOf drag({});
            drag.Data.setData(QString::fromLatin1(kUriListFormat), row.Uris);
            const QPoint over = CentreOf(Node("dest"));
            ASSERT_TRUE(drag.Enter(tree, over));
            drag.Drop(tree, over);
        } else {
            auto* data = new QMimeData;
            if (!row.Gnome.isEmpty()) {
                data->setData(QString::fromLatin1(kGnomeCopiedFormat), row.Gnome);
            }
            if (!row.Uris.isEmpty()) {
                data->setData(QString::fromLatin1(kUriListFormat), row.Uris);
            }
            QGuiApplication::clipboard()->setMimeData(data);
            Select("dest");
            Key(Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(ui.Texts(), QStringList{row.Text});
        EXPECT_EQ(Listing(above), before) << "nothing changed, in the folder chosen or elsewhere";
    }
    // The file inside other is left as it was.
    EXPECT_EQ(ReadFileBytes(home.Path("pics/other/photo.jpg")), QByteArray("pixels"));
}

namespace {

// Another program's offer whose owner never answers: the platform lists its formats, then stops
// waiting for the bytes and hands over nothing.
class TSilentOffer : public QMimeData {
public:
    QStringList formats() const override {
        return {QString::fromLatin1(kGnomeCopiedFormat), QString::fromLatin1(kUriListFormat),
                QString::fromLatin1(kKdeCutFormat)};
    }
    mutable int Fetches = 0;

protected:
    // Every fetch returns an empty QVariant, as when the owner does not answer.
    QVariant retrieveData(const QString&, QMetaType) const override {
        ++Fetches;
        return QVariant();
    }
};

} // namespace

TEST_F(TreeActions, AListNotHandedOverInTimeIsReportedAndFetchedOnce) {
    const QStringList before = Listing(home.Home());
    auto* offer = new TSilentOffer;
    QGuiApplication::clipboard()->setMimeData(offer);
    Select("dest");
    // Fetches made before the paste are left out of the count.
    const int fetchesBefore = offer->Fetches;
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ui.Texts(), QStringList{"Error pasting: the program that holds the clipboard did not "
                                      "hand over its list of files in time"});
    // Each fetch waits for the owner: one is enough to know it does not answer.
    EXPECT_EQ(offer->Fetches - fetchesBefore, 1);
    // Nothing on disk changed.
    EXPECT_EQ(Listing(home.Home()), before);
}

TEST_F(TreeActions, ALinkToAFolderCutAndPastedIntoThatFolderMovesTheLink) {
    const QString folder = home.Path("pics/other");
    const QString link = home.Path("pics/to-other");
    // A link in pics that points at pics/other.
    ASSERT_EQ(::symlink(QFile::encodeName(folder).constData(), QFile::encodeName(link).constData()),
              0);
    auto* data = new QMimeData;
    // The link is cut, not the folder it points to.
    WriteFileClipboard(*data, {link}, true);
    QGuiApplication::clipboard()->setMimeData(data);
    Select("pics/other");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ui.Texts(), QStringList{});
    // The link itself moves into the folder it points at; the folder is not moved into itself.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(folder + "/to-other").symLinkTarget(), folder);
    // other now holds only inner and the moved link.
    EXPECT_EQ(Listing(folder), (QStringList{"/inner", "/to-other"}));
}

TEST_F(TreeActions, WhatCannotGoToAnotherFileSystemSaysWhyAndLeavesNothingThere) {
    if (!ShmIsAnotherFileSystem(home.Home())) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    QTemporaryDir shm(QStringLiteral("/dev/shm/tavenor-test-XXXXXX"));
    const QString pipe = home.Path("pics/pipe");
    // A named pipe in pics, and another deep in specials/sub, both to be moved across file
    // systems.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString specials = home.Path("pics/specials");
    home.Mkdir("pics/specials/sub");
    ASSERT_EQ(::mkfifo(QFile::encodeName(specials + "/sub/fifo").constData(), 0600), 0);
    // For a lone pipe the message names it; for a folder holding one, it lists each path left
    // behind, one per line after a colon.
    const struct {
        QString Source, Text;
    } rows[] = {
        {pipe, "Error moving " + pipe + " to " + shm.path() + "/pipe: " + pipe +
                   " is a pipe, which cannot go to another file system"},
        {specials, "Error moving " + specials + " to " + shm.path() +
                       "/specials: what is no file or folder (a pipe, socket or device) cannot "
                       "go to another file system and stays in " +
                       specials + ":\n" + specials + "/sub/fifo"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Source.toStdString());
        ui.Boxes.clear();
        auto* data = new QMimeData;
        WriteFileClipboard(*data, {row.Source}, true);
        QGuiApplication::clipboard()->setMimeData(data);
        ASSERT_TRUE(tree.SetPath(shm.path()));
        Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(ui.Texts(), QStringList{row.Text});
        // Nothing is made in the destination for either source, not even the folders.
        EXPECT_EQ(Listing(shm.path()), QStringList{}) << "nothing of it in the destination";
    }
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Both sources stay as they were.
    EXPECT_EQ(Listing(specials), (QStringList{"/sub", "/sub/fifo"}));
}

TEST_F(TreeActions, AFolderIsNoDropTargetForItselfItsParentOrItsSubfolders) {
    const QString source = home.Path("pics/other");
    Node("pics/other")->setExpanded(true);
    const QStringList before = Listing(home.Home());
    TDragOf drag({source});
    // Dropping a folder on itself, on its parent (where it already lies) or on a subfolder of it
    // is ignored with every modifier.
    for (const char* rel : {"pics/other", "pics", "pics/other/inner"}) {
        SCOPED_TRACE(rel);
        const QPoint over = CentreOf(Node(rel));
        drag.Enter(tree, over);
        EXPECT_EQ(drag.Move(tree, over), Qt::IgnoreAction);
        EXPECT_EQ(drag.Move(tree, over, Qt::ControlModifier), Qt::IgnoreAction);
        EXPECT_EQ(drag.Move(tree, over, Qt::ShiftModifier), Qt::IgnoreAction);
        // The drop is sent as well, and nothing runs.
        drag.Drop(tree, over);
    }
    EXPECT_EQ(ui.Texts(), QStringList{}) << "nothing ran";
    EXPECT_EQ(Listing(home.Home()), before);
    // Anywhere else it goes.
    const QPoint dest = CentreOf(Node("dest"));
    drag.Enter(tree, dest);
    // Over dest, the same drag is accepted as a move.
    EXPECT_EQ(drag.Move(tree, dest), Qt::MoveAction);
}

TEST_F(TreeActions, AnotherProgramsListIsNotFetchedOnEveryClipboardChange) {
    // Runs in a child process whose peak memory is measured, so a fetch of the large offer would
    // show there without growing this process.
    const TChildCost cost = RunInChild([] {
        // Three hundred million bytes each time the list is fetched.
        auto* offer = new TFetchedOffer(300'000'000);
        QGuiApplication::clipboard()->setMimeData(offer);
        // Lets the tree react to the clipboard change as it would in use.
        QCoreApplication::processEvents();
        return offer->Fetches;
    });
    ASSERT_TRUE(cost.Finished);
    // The change made no fetch, and peak memory rose by less than 64 MiB.
    EXPECT_EQ(cost.Result, 0);
    EXPECT_LT(cost.PeakBytes, uint64_t(64) << 20) << "peak bytes above the start";
}

TEST_F(TreeActions, ACutFolderMovedAcrossNamesWhatItLeftBehind) {
    if (!ShmIsAnotherFileSystem(home.Home())) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    QTemporaryDir shm(QStringLiteral("/dev/shm/tavenor-test-XXXXXX"));
    const QString source = home.Path("pics/other");
    QFile f(source + "/inner/photo.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pixels");
    f.close();
    // A pipe beside inner, which cannot be copied to another file system.
    ASSERT_EQ(::mkfifo(QFile::encodeName(source + "/pipe").constData(), 0600), 0);
    Select("pics/other");
    Key(Qt::Key_X, Qt::ControlModifier);
    ASSERT_TRUE(tree.SetPath(shm.path()));
    Key(Qt::Key_V, Qt::ControlModifier);
    // The rest of the folder is copied, and the message names the pipe that stays behind in the
    // source.
    EXPECT_EQ(ui.Texts(),
              QStringList{"Error moving " + source + " to " + shm.path() +
                          "/other: what is no file or folder (a pipe, socket or device) cannot go "
                          "to another file system and stays in " +
                          source + ":\n" + source + "/pipe"});
    // inner was removed after it was copied, so only the pipe remains in the source.
    EXPECT_EQ(Listing(source), QStringList{"/pipe"});
    EXPECT_EQ(ReadFileBytes(shm.path() + "/other/inner/photo.jpg"), QByteArray("pixels"));
}
