/*
 * Checks two things. First, the warning line each storage kind produces and the names given to
 * file system magic numbers. Second, ClassifyStorage on real files in the temporary folder and in
 * /dev/shm, compared with what fstatfs reports for the same descriptor. The second test asserts
 * only for file systems whose expected kind it can work out, so it passes on any machine.
 */
#include "platform/StorageClass.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

TEST(StorageClass, WarningLinesNameTheClassAndTheFileSystem) {
    const struct {
        TStorageKind kind;
        const char* fs;
        const char* contains; // empty: no warning
    } cases[] = {
        {TStorageKind::Plain, "ext4", ""},
        {TStorageKind::CopyOnWrite, "btrfs", "copy-on-write file system (btrfs)"},
        {TStorageKind::Memory, "tmpfs", "in memory (tmpfs)"},
        {TStorageKind::Overlay, "overlay", "overlay (overlay)"},
        {TStorageKind::Remote, "nfs", "network or user-space file system (nfs)"},
        {TStorageKind::JournalledData, "ext4", "journals file data (ext4)"},
        {TStorageKind::SharedExtents, "xfs", "sharing disk blocks with another file (xfs)"},
    };
    for (const auto& c : cases) {
        const QString line = StorageWarningLine({c.kind, QString::fromLatin1(c.fs)});
        // An empty expectation marks the Plain case, which must give no warning line at all.
        if (*c.contains == '\0') {
            EXPECT_TRUE(line.isEmpty());
        } else {
            // The line is matched by substring, so the wording around the class and file system
            // name may change freely.
            EXPECT_TRUE(line.contains(QLatin1String(c.contains))) << line.toStdString();
        }
    }
    EXPECT_EQ(FileSystemName(0x9123683EUL), QStringLiteral("btrfs"));
    EXPECT_EQ(FileSystemName(0x01021994UL), QStringLiteral("tmpfs"));
    // A number with no known name gives an empty string, not a placeholder name.
    EXPECT_TRUE(FileSystemName(0x12345678UL).isEmpty());
}

TEST(StorageClass, ClassifiesTheFilesHere) {
    // The temporary folder and /dev/shm, whatever they are on this machine, against statfs.
    const QString shm =
        QStringLiteral("/dev/shm/tavenor-storage-%1").arg(QCoreApplication::applicationPid());
    TTestDir dir;
    // The /dev/shm name carries the process id, so runs at the same time do not share a file.
    for (const QString& path : {dir.Write("a.jpg", "x"), shm}) {
        const int fd = open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0600);
        // A path that cannot be created, such as on a machine without /dev/shm, is skipped rather
        // than failed.
        if (fd < 0) {
            continue;
        }
        struct statfs fs {};
        ASSERT_EQ(fstatfs(fd, &fs), 0);
        const TStorageClass c = ClassifyStorage(fd);
        // Only the two file system types with a known expected kind are checked; any other type
        // runs without assertions.
        if (fs.f_type == 0x01021994) {
            EXPECT_EQ(c.Kind, TStorageKind::Memory);
            EXPECT_EQ(c.FileSystem, QStringLiteral("tmpfs"));
        } else if (fs.f_type == 0xEF53) {
            struct stat st {};
            fstat(fd, &st);
            // The expected kind depends on the mount's options: "data=journal" means
            // JournalledData, anything else Plain.
            const bool journalled = MountOptionsOf(st.st_dev).contains("data=journal");
            EXPECT_EQ(c.Kind, journalled ? TStorageKind::JournalledData : TStorageKind::Plain);
            // The mount of the file is found, with its read-write flag.
            EXPECT_TRUE(MountOptionsOf(st.st_dev).split(',').contains("rw"));
        }
        close(fd);
        // The /dev/shm file lies outside the test folder, so it is removed here by hand.
        if (path == shm) {
            unlink(QFile::encodeName(shm).constData());
        }
    }
}
