/*
 * Tests the shell namespace layer: item lists, path conversion, folder listing, attribute queries
 * and mount-table parsing. An item list is a branch item (Home, Computer or DesktopFolder)
 * followed by items such as Name items, and the Desktop is the empty list. The tests check how
 * these lists convert to and from absolute paths, how folders are enumerated, which attributes
 * items report, and how a mount table becomes volume paths. The tests that read folders build a
 * TTempHome first, so HOME and the desktop folder from user-dirs point into a temporary folder
 * that PathToPidl, EnumFolders and the attribute calls all see.
 */
#include "app/ShellNamespace.h"
#include "tests/app/ShellTestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Builds a plain Name item from a byte string, so the lists below read as a branch followed by
// folder names.
TItem N(const char* name) {
    return {TItemKind::Name, name};
}

// The Home branch item carries no bytes; its Kind alone marks it.
const TItem kHome{TItemKind::Home, {}};

} // namespace

TEST(ShellNamespace, ListOperations) {
    // Four items, the Home branch and three names, so the count is 4 here and 3 after one
    // PidlStripLast.
    const TItemList abc = {kHome, N("a"), N("b"), N("c")};
    EXPECT_EQ(PidlCount(DesktopPidl()), 0);
    EXPECT_EQ(PidlCount(abc), 4);
    EXPECT_TRUE(PidlIsDesktop(DesktopPidl()));
    EXPECT_EQ(PidlLastItem(abc), TItemList{N("c")});
    EXPECT_TRUE(PidlLastItem(DesktopPidl()).empty());
    // Concatenating with an empty list on either side gives the other list unchanged.
    EXPECT_EQ(PidlConcat({}, abc), abc);
    EXPECT_EQ(PidlConcat(abc, {}), abc);
    // Truncating to the list's own length or beyond it (4 and 9 against 4 items) leaves the list
    // whole.
    for (int n : {4, 9}) {
        TItemList t = abc;
        PidlTruncate(t, n);
        EXPECT_EQ(t, abc) << n;
    }
    TItemList t = abc;
    PidlTruncate(t, 0);
    EXPECT_TRUE(t.empty());
    // Stripping the last item of an empty list leaves it empty rather than failing.
    PidlStripLast(t);
    EXPECT_TRUE(t.empty());
    t = abc;
    PidlStripLast(t);
    EXPECT_EQ(PidlCount(t), 3);
    // The Desktop's empty list is a prefix of every list, a list is a prefix of itself, and a
    // longer list is never a prefix of its own strict prefix.
    EXPECT_TRUE(PidlIsPrefix(DesktopPidl(), abc));
    EXPECT_TRUE(PidlIsPrefix(abc, abc));
    EXPECT_TRUE(PidlIsPrefix(t, abc));
    EXPECT_FALSE(PidlIsPrefix(abc, t));
    // Names are compared exactly: a folder and one whose name differs in case are two folders.
    EXPECT_FALSE(PidlEqual({kHome, N("a")}, {kHome, N("A")}));
    TRootSpecial value;
    // Lookup by name ignores case, so "RSDRIVES" gives rsDrives, while RootSpecialName returns the
    // enumerator's own spelling.
    ASSERT_TRUE(RootSpecialFromName("RSDRIVES", value));
    EXPECT_EQ(value, TRootSpecial::rsDrives);
    EXPECT_EQ(RootSpecialName(TRootSpecial::rsHistory), "rsHistory");
    // rsPrinters has no item list in this namespace, so its result is not Ok.
    EXPECT_FALSE(SpecialFolderPidl(TRootSpecial::rsPrinters).Ok());
}

TEST(ShellNamespace, PathsRoundTrip) {
    TTempHome home("Desk");
    home.Mkdir("a/b");
    struct Case {
        QString Path;
        TItemKind Branch;
        int Count;
    };
    // Each case gives a path, the branch its list starts with, and the item count: "/" is Computer
    // plus one more item (2), home alone is the single Home item, home/a/b is Home, a, b (3), and
    // the desktop folder "Desk" is one DesktopFolder item rather than Home plus a name.
    const Case cases[] = {
        {"/", TItemKind::Computer, 2},
        {home.Home(), TItemKind::Home, 1},
        {home.Path("a/b"), TItemKind::Home, 3},
        {home.Path("Desk"), TItemKind::DesktopFolder, 1},
    };
    for (const Case& c : cases) {
        const TPidlResult r = PathToPidl(c.Path);
        ASSERT_TRUE(r.Ok()) << r.Error.toStdString();
        EXPECT_EQ(r.List.front().Kind, c.Branch) << c.Path.toStdString();
        EXPECT_EQ(PidlCount(r.List), c.Count) << c.Path.toStdString();
        // Converting back must give the same path, so each of these lists stands for exactly one
        // path.
        EXPECT_EQ(PidlToPath(r.List), c.Path);
    }
    // Dot and dot-dot segments are resolved, so the list matches the cleaned path.
    EXPECT_EQ(PidlToPath(PathToPidl(home.Path("a/./b/../b")).List), home.Path("a/b"));
    // Only absolute paths convert.
    EXPECT_FALSE(PathToPidl("relative/path").Ok());
    // A path that does not exist fails with a message instead of yielding a partial list.
    const TPidlResult missing = PathToPidl(home.Path("missing"));
    EXPECT_FALSE(missing.Ok());
    EXPECT_FALSE(missing.Error.isEmpty());

    std::vector<TItem> children;
    // With a desktop folder that is configured and present, the Desktop has three children, and
    // the desktop folder sits at index 1.
    ASSERT_TRUE(EnumFolders(DesktopPidl(), children));
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[1].Kind, TItemKind::DesktopFolder);
    EXPECT_EQ(PidlDisplayName({children[1]}), "Desk");
    // Computer and the Desktop are virtual: neither has a file-system path, so both give an empty
    // string.
    EXPECT_EQ(PidlToPath({{TItemKind::Computer, {}}}), "");
    EXPECT_EQ(PidlToPath(DesktopPidl()), "");
}

TEST(ShellNamespace, DesktopFolderOnlyWhenItIsItsOwnFolder) {
    TTempHome home; // user-dirs names a Desktop folder that does not exist
    std::vector<TItem> children;
    ASSERT_TRUE(EnumFolders(DesktopPidl(), children));
    // Without the folder on disk, only two children remain: Home first, then Computer.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].Kind, TItemKind::Home);
    EXPECT_EQ(children[1].Kind, TItemKind::Computer);
}

TEST(ShellNamespace, AttributesAndFolders) {
    TTempHome home;
    // only-hidden holds just a hidden folder, while has holds a visible subfolder, a hidden one, a
    // file, and (below) a folder whose name ends in a byte that does not decode.
    home.Mkdir("only-hidden/.h");
    home.Mkdir("has/sub");
    home.Mkdir("has/.hidden");
    QFile(home.Path("file.jpg")).open(QIODevice::WriteOnly);
    QFile(home.Path("has/file.jpg")).open(QIODevice::WriteOnly);
    // The local 8-bit form of the path gets a raw byte appended, and mkdir takes the bytes as they
    // are.
    const QByteArray odd = QFile::encodeName(home.Path("has/")) + "odd\xff";
    ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);

    const TItemList file = PathToPidl(home.Path("file.jpg")).List;
    EXPECT_FALSE(IsFileSystemFolder(file));
    EXPECT_TRUE(IsFileSystemFolder(PathToPidl(home.Path("has")).List));
    // A folder whose only subfolder is hidden does not report kSfgaoHasSubfolder.
    EXPECT_FALSE(PidlHasAttributes(PathToPidl(home.Path("only-hidden")).List, kSfgaoHasSubfolder));
    EXPECT_TRUE(PidlHasAttributes(PathToPidl(home.Path("has")).List, kSfgaoHasSubfolder));
    // Asking for no attributes at all answers false, even for an existing file.
    EXPECT_FALSE(PidlHasAttributes(file, 0));
    const TItemList computer = {{TItemKind::Computer, {}}};
    // Computer reports subfolders but is not a file-system item.
    EXPECT_TRUE(PidlHasAttributes(computer, kSfgaoHasSubfolder));
    EXPECT_FALSE(PidlHasAttributes(computer, kSfgaoFileSystem));
    EXPECT_TRUE(ItemExists(computer));
    // A well-formed list whose last name is not on disk does not exist.
    EXPECT_FALSE(ItemExists(PidlConcat(PathToPidl(home.Home()).List, {N("gone")})));

    // Hidden folders, files and names that do not decode are not listed.
    std::vector<TItem> children;
    ASSERT_TRUE(EnumFolders(PathToPidl(home.Path("has")).List, children));
    // Of sub, .hidden, file.jpg and the odd name, only sub is listed.
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].Bytes, "sub");
    // Enumerating a folder that does not exist fails.
    EXPECT_FALSE(EnumFolders(PidlConcat(PathToPidl(home.Home()).List, {N("gone")}), children));
}

TEST(ShellNamespace, VolumesFromTheMountTable) {
    // Lines in mountinfo form, with the mount point in the fifth field and \040 standing for a
    // space. /proc, /sys and /run/user/0 are left out, the other mount points are kept, and the
    // line without fields is skipped. The result is sorted by path, so /media comes before /mnt
    // though the table lists them the other way round.
    const QByteArray table = "22 1 0:21 / / rw - ext4 /dev/sda1 rw\n"
                             "23 22 0:5 / /proc rw - proc proc rw\n"
                             "24 22 0:6 / /sys rw - sysfs sysfs rw\n"
                             "25 22 0:30 / /mnt/usb rw shared:5 - vfat /dev/sdb1 rw\n"
                             "26 22 0:31 / /media/my\\040disk rw - ext4 /dev/sdc1 rw\n"
                             "27 22 0:32 / /tmp/t rw - tmpfs tmpfs rw\n"
                             "28 22 0:33 / /run/user/0 rw - tmpfs tmpfs rw\n"
                             "29 22 0:34 / /run/media/u/STICK rw - exfat /dev/sdd1 rw\n"
                             "garbage line\n";
    EXPECT_EQ(MountedVolumesFrom(table),
              QStringList({"/", "/media/my disk", "/mnt/usb", "/run/media/u/STICK", "/tmp/t"}));
    // Read from the live table, the root volume comes first.
    EXPECT_EQ(MountedVolumes().first(), "/");
}
