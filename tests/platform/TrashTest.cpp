#include "platform/Trash.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TrashHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const QString trashHomeAtStart = TestTrashHome();

} // namespace

TEST(Trash, MovesTheFileWithItsAbsoluteOriginalPath) {
    ASSERT_FALSE(TestTrashHome().isEmpty());
    // The folder under test must be on the same file system as the trash home, which both are
    // when both live in the temporary folder.
    TTestDir dir;
    const QString path = dir.Write("holiday photo.jpg", "pixels");
    // A relative name is taken against the current folder.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.Path()));
    QString error;
    const bool ok = MoveToTrash(QStringLiteral("holiday photo.jpg"), &error);
    QDir::setCurrent(before);
    ASSERT_TRUE(ok) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));

    const QDir files(TestTrashHome() + "/Trash/files");
    const QStringList names = files.entryList(QDir::Files);
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(ReadFileBytes(files.filePath(names[0])), QByteArray("pixels"));
    const QByteArray info =
        ReadFileBytes(TestTrashHome() + "/Trash/info/" + names[0] + QStringLiteral(".trashinfo"));
    EXPECT_TRUE(info.contains("Path=" + QUrl::toPercentEncoding(path, "/"))) << info.toStdString();
}

TEST(Trash, AFileThatCannotBeTrashedStaysWhereItIs) {
    QString error;
    EXPECT_FALSE(MoveToTrash(QDir::tempPath() + "/tavenor-no-such-file.jpg", &error));
    EXPECT_FALSE(error.isEmpty());
    // Trashing from an internal mount is refused rather than turned into a delete.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        const QString shm = QStringLiteral("/dev/shm/tavenor-trash-test-%1.jpg")
                                .arg(QCoreApplication::applicationPid());
        QFile f(shm);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        const bool trashed = MoveToTrash(shm, &error);
        if (!trashed) {
            EXPECT_TRUE(QFileInfo::exists(shm));
        }
        QFile::remove(shm);
    }
}
