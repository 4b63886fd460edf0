/*
 * Tests TSettingsStore, the INI-backed store of named values: what it reads, what it refuses and
 * when it leaves its file alone. Each test gets its own settings folder from TScopedSettingsFolder
 * and plants the file at the path SettingsFile returns before a store opens it. Odd files, such as
 * a device, a link to one, a FIFO, or a huge or malformed file, must neither block the store nor
 * be replaced, and the store then runs on with the values it holds. Runs that measure memory or
 * might hang go into a child through RunInChild, whose cost reports whether it finished and its
 * peak.
 */
#include "platform/SettingsStore.h"
#include "platform/FileIo.h"
#include "platform/IniText.h"
#include "platform/PlatformLimits.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// ParseDecimalInt takes only an optional sign followed by decimal digits that fit an int. Spaces,
// a hex or dollar prefix, a lone sign, empty text, or a value past INT_MAX or below INT_MIN all
// return the fallback, here 7.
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

// The first store lives in its own scope, so the second one, opened afterwards, reads back what
// the first left behind rather than sharing its object.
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
    // The file may end in .ini or .conf, so either name counts as written.
    EXPECT_TRUE(QFile::exists(dir.Path("Orrendale/Tavenor 3.ini")) ||
                QFile::exists(dir.Path("Orrendale/Tavenor 3.conf")));
}

namespace {

// Makes the settings folder and returns the file name inside it, so a test can put something there
// before any store opens it.
QString SettingsFile(const TScopedSettingsFolder& dir) {
    QDir().mkpath(dir.Path("Orrendale"));
    return dir.Path("Orrendale/Tavenor 3.ini");
}

// Uses lstat, so a link to a device is judged as a link, and only a device node at the name itself
// counts.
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
    // Making a character device needs privilege; without it the test is skipped, not failed.
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "making a device node is not permitted here (needs root)";
    }
    // The settings name becomes a link to that device, so following the link on write would reach
    // the device.
    ASSERT_EQ(::symlink(QFile::encodeName(device).constData(), QFile::encodeName(file).constData()),
              0);
    {
        TSettingsStore s;
        s.WriteString("LastDir", "/pics");
        s.WriteInteger("MainWidth", 700);
        // Only the files afterwards are checked; Flush's result is not.
        s.Flush();
        // Nothing was written, and the run goes on with what it holds.
        EXPECT_EQ(s.ReadString("LastDir", ""), QString("/pics"));
    }
    EXPECT_TRUE(IsCharDevice(device));
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    // Lists every entry, hidden and system ones included, so any file the store left anywhere in
    // either folder would show up.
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
    // Moves the device node itself to the settings name, taking the removed link's place.
    ASSERT_EQ(::rename(QFile::encodeName(device).constData(), QFile::encodeName(file).constData()),
              0);
    {
        TSettingsStore s;
        EXPECT_EQ(s.ReadString("LastDir", "none"), QString("none"));
        s.WriteString("LastDir", "/pics");
    }
    // After the write the name is still the device node: the store neither read it nor put a file
    // over it.
    EXPECT_TRUE(IsCharDevice(file));
}

TEST(SettingsStore, AFifoIsNotReadAndDoesNotHoldTheProgram) {
    TScopedSettingsFolder dir;
    const QString file = SettingsFile(dir);
    // A named pipe now sits at the settings name.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    // Held open with settings in it: a reader would wait for its end for ever.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const QByteArray text = "[General]\nLastDir=/fifo\n";
    ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), ssize_t(text.size()));
    // Runs in a child, so a store stuck on the pipe cannot stall the test; returning 0 means it
    // read nothing from the pipe and fell back to the default.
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
    // Checked with lstat after the store has written: the name is still the FIFO.
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "never replaced";
}

TEST(SettingsStore, AHugeValueIsSkippedInBoundedMemory) {
    TScopedSettingsFolder dir;
    const QString file = SettingsFile(dir);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Only MainWidth comes before the huge value; LastDir's value then runs to the 300 MB
        // mark.
        f.write("[General]\nMainWidth=700\nLastDir=");
        // 300 MB of value, without the disk space: a sparse run of zero bytes.
        ASSERT_TRUE(f.resize(300'000'000));
        // Seeks to the new end, so MainHeight's line lands after the zero run.
        ASSERT_TRUE(f.seek(300'000'000));
        f.write("\nMainHeight=500\n");
    }
    // Runs in a child, so PeakBytes measures only this store reading the file.
    const TChildCost cost = RunInChild([] {
        TSettingsStore s;
        return s.ReadInteger("MainWidth", 0) == 700 && s.ReadString("LastDir", "none") == "none"
                   ? 0
                   : 1;
    });
    EXPECT_TRUE(cost.Finished);
    EXPECT_EQ(cost.Result, 0) << "the values before it are read, the huge one is not";
    // 96 MiB is far below the 300 MB value, so the store cannot have held that value whole.
    EXPECT_LT(cost.PeakBytes, uint64_t(96) << 20);
}

TEST(SettingsStore, FoldersAndPathsAreReadWithinLimits) {
    TScopedSettingsFolder dir;
    QString many;
    many += QString(5000, QLatin1Char('x')) + "\r\n"; // longer than any path: dropped
    // 200000 short lines, far more than kSettingsMaxFolders, each ended by CRLF.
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
    // The first kept line is /f/0, so the 5000-character line was dropped without taking one of
    // the kept places.
    EXPECT_EQ(lines.front(), QString("/f/0"));
    EXPECT_EQ(lines[kSettingsMaxFolders - 1], "/f/" + QString::number(kSettingsMaxFolders - 1));
    // ReadPath gives an empty string for a path longer than any path, for one holding a line
    // break, and for a missing key.
    EXPECT_EQ(s.ReadPath("LastDir"), QString());
    EXPECT_EQ(s.ReadPath("LastCopyDir"), QString());
    EXPECT_EQ(s.ReadPath("Missing"), QString());
    EXPECT_EQ(s.ReadString("Few", ""), s.ReadFolderLines("Few")) << "a short list is kept as it is";
    // A normal path is read back as written in the same run.
    s.WriteString("LastDir", "/pics/2024");
    EXPECT_EQ(s.ReadPath("LastDir"), QString("/pics/2024"));
}

namespace {

// A settings file of about 30 KB as Tavro writes it: its window width and 900 favourites.
QByteArray TypicalSettings() {
    QStringList favourites;
    for (int i = 0; i < 900; ++i) {
        favourites << "/home/user/Pictures/an album " + QString::number(i);
    }
    // Built through FormatIni, so the file can be compared byte for byte with these bytes after a
    // store has run.
    TIniValues values;
    values.insert("MainWidth", TIniValue{"777", true, {}});
    values.insert("FavoriteDirs", TIniValue{favourites.join("\r\n") + "\r\n", true, {}});
    return FormatIni(values);
}

} // namespace

TEST(SettingsStore, ReadInMemoryWhateverTheTemporaryFolderHolds) {
    TScopedSettingsFolder dir;
    const QString file = SettingsFile(dir);
    const QByteArray typical = TypicalSettings();
    // Over 30000 bytes, so the file cannot fit in the 16 KiB temporary folder set up in the child.
    ASSERT_GT(typical.size(), 30000);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(typical), typical.size());
    }
    // small becomes a 16 KiB tmpfs in the child when mounting works; otherwise the plain file
    // notAFolder is used as TMPDIR.
    const QString small = dir.Path("small-tmp");
    ASSERT_TRUE(QDir().mkpath(small));
    const QString notAFolder = dir.Path("not-a-folder");
    ASSERT_TRUE(QFile(notAFolder).open(QIODevice::WriteOnly));
    // Runs in a child, so the mount namespace, the mount and TMPDIR affect only that process.
    const TChildCost cost = RunInChild([&] {
        // A temporary folder of 16 KiB, which the file does not fit into; where no file system
        // can be mounted, a name under which nothing can be made at all.
        QByteArray tmp = QFile::encodeName(small);
        // Only root can unshare the mount namespace. Making / private first keeps the tmpfs mount
        // from spreading to the parent's namespace. Any failure falls back to the plain file.
        if (::getuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", tmp.constData(), "tmpfs", 0, "size=16k") != 0) {
            tmp = QFile::encodeName(notAFolder);
        }
        ::setenv("TMPDIR", tmp.constData(), 1);
        TSettingsStore s;
        const bool read = s.ReadInteger("MainWidth", 800) == 777 &&
                          s.ReadFolderLines("FavoriteDirs").count("\r\n") == 900;
        // At exit every value is written, as it was read.
        s.WriteInteger("MainWidth", s.ReadInteger("MainWidth", 800));
        s.WriteString("FavoriteDirs", s.ReadFolderLines("FavoriteDirs"));
        return read ? 0 : 1;
    });
    EXPECT_TRUE(cost.Finished);
    EXPECT_EQ(cost.Result, 0) << "the values are read";
    // Byte for byte as before, whether the store rewrote the file or left it.
    EXPECT_EQ(ReadFileBytes(file), typical) << "and kept";
}

TEST(SettingsStore, AValueAfterAnOverLongLineIsReadAndKept) {
    TScopedSettingsFolder dir;
    const QString file = SettingsFile(dir);
    // A line of 20 MiB, without the disk space: a sparse run of zero bytes.
    auto writeWithLongLine = [&](const QByteArray& key) {
        QFile f(file);
        // Truncates and writes LastDir, then the given key with a 20 MiB zero run as its value,
        // then MainWidth after it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[General]\nLastDir=/pics\n" + key + "=");
        ASSERT_TRUE(f.resize(f.size() + (20 << 20)));
        ASSERT_TRUE(f.seek(f.size()));
        f.write("\nMainWidth=777\n");
    };
    // A value of ours: read as missing, and replaced by what this run writes.
    writeWithLongLine("FavoriteDirs");
    {
        TSettingsStore s;
        EXPECT_EQ(s.ReadInteger("MainWidth", 800), 777);
        EXPECT_EQ(s.ReadString("LastDir", ""), QString("/pics"));
        EXPECT_EQ(s.ReadString("FavoriteDirs", "none"), QString("none"));
        // Writing FavoriteDirs replaces the over-long line, so no value in the file is lost and
        // the file can be rewritten.
        s.WriteString("FavoriteDirs", "/a\r\n");
        s.WriteString("ShowImages", "1");
    }
    {
        TSettingsStore s;
        EXPECT_EQ(s.ReadInteger("MainWidth", 800), 777);
        EXPECT_EQ(s.ReadString("LastDir", ""), QString("/pics"));
        EXPECT_EQ(s.ReadString("FavoriteDirs", "none"), QString("/a\r\n"));
        EXPECT_EQ(s.ReadString("ShowImages", ""), QString("1"));
    }
    // The rewritten file is small, so the 20 MiB line did not survive.
    EXPECT_LT(QFileInfo(file).size(), 1000);
    // A value this run does not write would be lost: the file stays as it is.
    writeWithLongLine("Other");
    // Records the file's version, so the check at the end proves the file was not touched.
    const TFileVersion before = FileVersionOf(file);
    {
        TSettingsStore s;
        EXPECT_EQ(s.ReadInteger("MainWidth", 800), 777);
        s.WriteInteger("MainWidth", 640);
        // Flush reports failure: the over-long line belongs to a key this run does not write, so
        // rewriting the file would drop it.
        EXPECT_FALSE(s.Flush());
        EXPECT_EQ(s.ReadInteger("MainWidth", 800), 640) << "the run goes on with its values";
    }
    EXPECT_EQ(FileVersionOf(file), before);
}

TEST(SettingsStore, AFileNotReadWholeIsLeftAsItWas) {
    // Each of the 17 lines below holds a sixteenth of kSettingsMaxHeldBytes, so together they pass
    // what the store holds.
    const QByteArray held(kSettingsMaxHeldBytes / 16, 'x');
    struct Case {
        const char* What;
        std::function<void(QFile&)> Fill;
        bool ValuesRead;
    } cases[] = {
        {"a line that is no setting",
         [](QFile& f) { f.write("MainWidth=777\nthis is no setting\n"); }, false},
        {"a section header without its end", [](QFile& f) { f.write("MainWidth=777\n[Tav\n"); },
         false},
        {"more lines than are held",
         [&](QFile& f) {
             f.write("MainWidth=777\n");
             for (int i = 0; i < 17; ++i) {
                 f.write("K" + QByteArray::number(i) + "=" + held + "\n");
             }
         },
         false},
        {"larger than is read",
         [](QFile& f) {
             f.write("MainWidth=777\n");
             // One byte over kSettingsMaxFileBytes, made up of zeros after MainWidth.
             ASSERT_TRUE(f.resize(kSettingsMaxFileBytes + 1));
         },
         false},
        {"an over-long line whose key cannot be told",
         [](QFile& f) {
             f.write("MainWidth=777\n");
             // A zero run one byte past kSettingsMaxLineBytes, so the line shows no key before the
             // limit; MainHeight follows after it.
             ASSERT_TRUE(f.resize(f.size() + kSettingsMaxLineBytes + 1));
             ASSERT_TRUE(f.seek(f.size()));
             f.write("\nMainHeight=500\n");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case gets a fresh settings folder.
        TScopedSettingsFolder dir;
        const QString file = SettingsFile(dir);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            c.Fill(f);
        }
        const TFileVersion before = FileVersionOf(file);
        {
            TSettingsStore s;
            // Only in the last case are values read; in the others the whole file is ignored and
            // the defaults come back.
            EXPECT_EQ(s.ReadInteger("MainWidth", 800), c.ValuesRead ? 777 : 800);
            if (c.ValuesRead) {
                EXPECT_EQ(s.ReadInteger("MainHeight", 570), 500);
            }
            // Even after this write, the file version must stay the same in every case.
            s.WriteInteger("MainWidth", 640);
        }
        EXPECT_EQ(FileVersionOf(file), before) << "not written";
    }
}
