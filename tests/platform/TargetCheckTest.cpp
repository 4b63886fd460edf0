/*
 * Builds a folder holding a writable file, a read-only file, a folder, a dangling link, a link to
 * the read-only file and a fifo. It then checks that IsWritableTarget accepts only a free name, a
 * writable regular file, or a link leading to one of those.
 */
#include "platform/TargetCheck.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(TargetCheck, OnlyAFreeNameOrAWritableFileMayBeReplaced) {
    TTestDir dir;
    const QString file = dir.Write("file.jpg", "x");
    const QString readOnly = dir.Write("ro.jpg", "x");
    // Only read bits are left, so the owner can no longer write.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    QDir().mkpath(dir.Path("folder.jpg"));
    // The link points at a name that does not exist, so writing through it creates a file; the
    // table expects this to be accepted.
    QFile::link(dir.Path("nowhere.jpg"), dir.Path("dangling.jpg"));
    QFile::link(readOnly, dir.Path("to-ro.jpg"));
    mkfifo(QFile::encodeName(dir.Path("fifo.jpg")).constData(), 0600);
    const struct {
        const char* name;
        bool writable;
    } cases[] = {{"absent.jpg", true},  {"file.jpg", true},     {"ro.jpg", false},
                 {"folder.jpg", false}, {"dangling.jpg", true}, {"to-ro.jpg", false},
                 {"fifo.jpg", false},   {"file.jpg/x", false}};
    // "file.jpg/x" treats a regular file as a folder, so that path must be refused.
    for (const auto& c : cases) {
        EXPECT_EQ(IsWritableTarget(dir.Path(c.name)), c.writable) << c.name;
    }
}
