#include "app/SubfolderProbe.h"
#include "tests/app/ShellTestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Each child of one folder, asked through the probe (as when the folder is expanded) and on its
// own path: both give the same answer.
TEST(SubfolderProbe, AnswersAsEachFolderOnItsOwn) {
    TTestDir dir;
    const QByteArray root = QFile::encodeName(dir.Path("root"));
    const auto mkdir = [&](const QByteArray& rel) {
        ASSERT_EQ(::mkdir((root + "/" + rel).constData(), 0755), 0) << rel.constData();
    };
    const auto link = [&](const QByteArray& target, const QByteArray& rel) {
        ASSERT_EQ(::symlink(target.constData(), (root + "/" + rel).constData()), 0);
    };
    ASSERT_EQ(::mkdir(root.constData(), 0755), 0);
    mkdir("empty");
    mkdir("sub");
    mkdir("sub/x");
    mkdir("hidden");
    mkdir("hidden/.x");
    mkdir("file");
    dir.Write("root/file/a.jpg", "x");
    mkdir("odd");
    mkdir("odd/bad\xff");
    mkdir("linkinside");
    link(root + "/sub", "linkinside/l");
    mkdir("danglinginside");
    link(root + "/gone", "danglinginside/l");
    link(root + "/sub", "tosub");
    link(root + "/empty", "toempty");
    mkdir("many");
    for (int i = 0; i < 2000; ++i) {
        dir.Write(QString("root/many/file%1.jpg").arg(i), "x");
    }
    mkdir("many/zz-last");
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {"empty", false},   {"sub", true},        {"hidden", false},         {"file", false},
        {"odd", false},     {"linkinside", true}, {"danglinginside", false}, {"tosub", true},
        {"toempty", false}, {"many", true},       {"gone", false},
    };
    TSubfolderProbe probe(root);
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(probe.HasSubfolders(name), expected) << name.constData();
        EXPECT_EQ(FolderHasSubfolders(root + "/" + name), expected) << name.constData();
    }
    // A folder that cannot be opened answers no for every child.
    TSubfolderProbe missing(root + "/gone");
    EXPECT_FALSE(missing.HasSubfolders("sub"));
}

// A child that is a mount point is read on its own path: what counts is the mounted file system,
// not the folder under it.
TEST(SubfolderProbe, MountPointChild) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    TTestDir dir;
    const QByteArray root = QFile::encodeName(dir.Path("root"));
    ASSERT_TRUE(QDir().mkpath(dir.Path("root/covered/under")));
    ASSERT_TRUE(QDir().mkpath(dir.Path("root/filled")));
    ASSERT_EQ(::mount("tmpfs", (root + "/covered").constData(), "tmpfs", 0, "size=1m"), 0);
    ASSERT_EQ(::mount("tmpfs", (root + "/filled").constData(), "tmpfs", 0, "size=1m"), 0);
    ASSERT_EQ(::mkdir((root + "/filled/sub").constData(), 0755), 0);
    TSubfolderProbe probe(root);
    EXPECT_FALSE(probe.HasSubfolders("covered"));
    EXPECT_TRUE(probe.HasSubfolders("filled"));
    ::umount((root + "/covered").constData());
    ::umount((root + "/filled").constData());
}
