/*
 * Tests TSafeFileDevice, a writer whose target keeps its old bytes until Commit succeeds. Start
 * opens it and write takes the new bytes; Commit puts them in place and closes the device.
 * Dropping the device uncommitted changes nothing. A failed Start or write is kept along with its
 * errno, and makes every later write and Commit fail.
 */
#include "platform/SafeFileDevice.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Counts plain and hidden files but not folders, so any extra file the device left, dot-named or
// not, shows up.
int FilesIn(const TTestDir& dir) {
    return int(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden).size());
}

} // namespace

TEST(SafeFileDevice, TheFileAppearsOnlyWhenCommitted) {
    TTestDir dir;
    const QString target = dir.Write("out.pdf", "old");
    {
        TSafeFileDevice device(target);
        ASSERT_TRUE(device.Start());
        EXPECT_EQ(device.write("new ", 4), 4);
        EXPECT_EQ(device.write("bytes"), 5);
        EXPECT_EQ(ReadFileBytes(target), QByteArray("old"));
        EXPECT_TRUE(device.Commit());
        EXPECT_FALSE(device.isOpen());
    }
    EXPECT_EQ(ReadFileBytes(target), QByteArray("new bytes"));
    {
        TSafeFileDevice device(target);
        ASSERT_TRUE(device.Start());
        EXPECT_EQ(device.write("dropped"), 7);
        // Dropped without a commit: the earlier file stays.
    }
    EXPECT_EQ(ReadFileBytes(target), QByteArray("new bytes"));
    // Only out.pdf remains, so the dropped device left no file of its own.
    EXPECT_EQ(FilesIn(dir), 1);
}

TEST(SafeFileDevice, FailuresAreKeptAndNothingIsPutInPlace) {
    TTestDir dir;
    const QString plain = dir.Write("plain", "a file");
    TSafeFileDevice under(plain + "/out.pdf");
    EXPECT_FALSE(under.Start());
    EXPECT_EQ(under.Error(), ENOTDIR);
    EXPECT_FALSE(under.Commit());

    const QString target = dir.Write("full.pdf", "old");
    TSafeFileDevice device(target);
    ASSERT_TRUE(device.Start());
    {
        const TFileSizeLimit limit(1000);
        ASSERT_TRUE(limit.Active);
        // With the limit in force, the 4000-byte write fails at once with EFBIG; the limit ends
        // with this scope, before the checks below.
        EXPECT_EQ(device.write(QByteArray(4000, 'x')), -1);
    }
    EXPECT_TRUE(device.Failed());
    EXPECT_EQ(device.Error(), EFBIG);
    // Later writes fail too, even those that would fit now.
    EXPECT_EQ(device.write("y", 1), -1);
    EXPECT_FALSE(device.Commit());
    EXPECT_EQ(ReadFileBytes(target), QByteArray("old"));
    // Only plain and full.pdf exist: neither the failed Start nor the failed device, which is
    // still alive here, left a file behind.
    EXPECT_EQ(FilesIn(dir), 2);
}
