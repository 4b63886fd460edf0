#include "platform/SettingsStore.h"
#include "platform/PlatformLimits.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

TEST(SettingsStore, ParsingTable) {
    struct Case {
        const char* Text;
        int Expected;
    } cases[] = {{"", 7},
                 {"12", 12},
                 {"-5", -5},
                 {" 5", 7},
                 {"5 ", 7},
                 {"0x10", 7},
                 {"$10", 7},
                 {"2147483647", 2147483647},
                 {"2147483648", 7},
                 {"-2147483648", INT_MIN},
                 {"-2147483649", 7},
                 {"abc", 7},
                 {"+3", 3},
                 {"-", 7},
                 {"99999999999999999999", 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDecimalInt(QString::fromLatin1(c.Text), 7), c.Expected) << c.Text;
    }
}

TEST(SettingsStore, RoundTripAndMissingValues) {
    TScopedSettingsFolder dir;
    {
        TSettingsStore s;
        s.WriteString("Name", "caf\u00E9 | x");
        s.WriteInteger("Number", -42);
        s.WriteBool("Flag", true);
        s.WriteString("Two", "2");
        s.WriteString("Word", "abc");
    }
    TSettingsStore s;
    EXPECT_EQ(s.ReadString("Name", "d"), QString("caf\u00E9 | x"));
    EXPECT_EQ(s.ReadString("Missing", "d"), QString("d"));
    EXPECT_EQ(s.ReadInteger("Number", 0), -42);
    EXPECT_EQ(s.ReadInteger("Missing", 9), 9);
    EXPECT_TRUE(s.ReadBool("Flag", false));
    EXPECT_TRUE(s.ReadBool("Two", false));   // any non-zero number is true
    EXPECT_FALSE(s.ReadBool("Word", false)); // not a number: the default
    EXPECT_TRUE(s.ReadBool("Word", true));
    EXPECT_TRUE(QFile::exists(dir.Path("Orrendale/Tavenor 3.ini")) ||
                QFile::exists(dir.Path("Orrendale/Tavenor 3.conf")));
}

namespace {

QString SettingsFile(const TScopedSettingsFolder& dir) {
    QDir().mkpath(dir.Path("Orrendale"));
    return dir.Path("Orrendale/Tavenor 3.ini");
}

bool IsCharDevice(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace

TEST(SettingsStore, NeverWritesOverADeviceBehindALink) {
    TScopedSettingsFolder dir;
    const QString file = SettingsFile(dir);
    // A node with the numbers of the null device, made for the test.
    const QString device = dir.Path("device");
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "making a device node is not permitted here (needs root)";
    }
    ASSERT_EQ(::symlink(QFile::encodeName(device).constData(), QFile::encodeName(file).constData()),
              0);
    {
        TSettingsStore s;
        s.WriteString("LastDir", "/pics");
        s.WriteInteger("MainWidth", 700);
        s.Flush();
        // Nothing was written, and the run goes on with what it holds.
        EXPECT_EQ(s.ReadString("LastDir", ""), QString("/pics"));
    }
    EXPECT_TRUE(IsCharDevice(device));
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    QStringList top =
        QDir(dir.Path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    top.sort();
    EXPECT_EQ(top, (QStringList{"Orrendale", "device"}));
    EXPECT_EQ(QDir(dir.Path("Orrendale"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"Tavenor 3.ini"});
    // A device straight under the name is not read either, nor replaced.
    ASSERT_EQ(::unlink(QFile::encodeName(file).constData()), 0);
    ASSERT_EQ(::rename(QFile::encodeName(device).constData(), QFile::encodeName(file).constData()),
              0);
    {
        TSettingsStore s;
        EXPECT_EQ(s.ReadString("LastDir", "none"), QString("none"));
        s.WriteString("LastDir", "/pics");
    }
    EXPECT_TRUE(IsCharDevice(file));
}

TEST(SettingsStore, AFifoIsNotReadAndDoesNotHoldTheProgram) {
    TScopedSettingsFolder dir;
    const QString file = SettingsFile(dir);
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    // Held open with settings in it: a reader would wait for its end for ever.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const QByteArray text = "[General]\nLastDir=/fifo\n";
    ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), ssize_t(text.size()));
    const TChildCost cost = RunInChild([] {
        ::alarm(30); // a store that waits ends here, as a failure
        TSettingsStore s;
        const bool defaults = s.ReadString("LastDir", "none") == QLatin1String("none");
        s.WriteString("LastDir", "/pics");
        return defaults ? 0 : 1;
    });
    ::close(fd);
    EXPECT_TRUE(cost.Finished);
    EXPECT_EQ(cost.Result, 0);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "never replaced";
}

TEST(SettingsStore, AHugeValueIsSkippedInBoundedMemory) {
    TScopedSettingsFolder dir;
    const QString file = SettingsFile(dir);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nMainWidth=700\nLastDir=");
        // 300 MB of value, without the disk space: a sparse run of zero bytes.
        ASSERT_TRUE(f.resize(300'000'000));
        ASSERT_TRUE(f.seek(300'000'000));
        f.write("\nMainHeight=500\n");
    }
    const TChildCost cost = RunInChild([] {
        TSettingsStore s;
        return s.ReadInteger("MainWidth", 0) == 700 && s.ReadString("LastDir", "none") == "none"
                   ? 0
                   : 1;
    });
    EXPECT_TRUE(cost.Finished);
    EXPECT_EQ(cost.Result, 0) << "the values before it are read, the huge one is not";
    EXPECT_LT(cost.PeakBytes, uint64_t(96) << 20);
}

TEST(SettingsStore, FoldersAndPathsAreReadWithinLimits) {
    TScopedSettingsFolder dir;
    QString many;
    many += QString(5000, QLatin1Char('x')) + "\r\n"; // longer than any path: dropped
    for (int i = 0; i < 200000; ++i) {
        many += "/f/" + QString::number(i) + "\r\n";
    }
    {
        TSettingsStore s;
        s.WriteString("FavoriteDirs", many);
        s.WriteString("LastDir", "/" + QString(5000, QLatin1Char('y')));
        s.WriteString("LastCopyDir", "/a\n/b");
        s.WriteString("Few", "/a\r\n\r\n/b\n/c\r/d\r\n");
    }
    TSettingsStore s;
    const QStringList lines = s.ReadFolderLines("FavoriteDirs").split("\r\n");
    ASSERT_EQ(lines.size(), kSettingsMaxFolders + 1); // the last line break ends the last line
    EXPECT_EQ(lines.front(), QString("/f/0"));
    EXPECT_EQ(lines[kSettingsMaxFolders - 1], "/f/" + QString::number(kSettingsMaxFolders - 1));
    EXPECT_EQ(s.ReadPath("LastDir"), QString());
    EXPECT_EQ(s.ReadPath("LastCopyDir"), QString());
    EXPECT_EQ(s.ReadPath("Missing"), QString());
    EXPECT_EQ(s.ReadString("Few", ""), s.ReadFolderLines("Few")) << "a short list is kept as it is";
    s.WriteString("LastDir", "/pics/2024");
    EXPECT_EQ(s.ReadPath("LastDir"), QString("/pics/2024"));
}
