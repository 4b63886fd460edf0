/*
 * Checks the file helpers. TSafeFileWriter is used as Open, then Write or WriteAt, then Commit,
 * whose flag says whether an existing target may be replaced. The target keeps its old contents
 * until Commit, and dropping the writer, a failed write or a killed process leaves neither a
 * changed target nor any extra file. WriteFileSafely wraps that sequence for one buffer. Other
 * checks cover the mode, owner and group a replaced file keeps, the kinds of target refused with
 * EACCES, RenameNoReplace, IsSameFile and TInputFile.
 */
#include "platform/FileIo.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Hidden files are listed too, so a leftover file cannot escape the count by a dot name.
static QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(SafeFileWriter, ReplacesOnlyOnCommit) {
    TTestDir dir;
    const QString target = dir.Write("a.bin", "old contents");
    {
        TSafeFileWriter w(target);
        ASSERT_TRUE(w.Open());
        ASSERT_TRUE(w.Write("new", 3));
        // Not committed: dropped with the writer.
    }
    EXPECT_EQ(ReadFileBytes(target), QByteArray("old contents"));
    EXPECT_EQ(Entries(dir.Path()), QStringList{"a.bin"});

    TSafeFileWriter w(target);
    ASSERT_TRUE(w.Open());
    ASSERT_TRUE(w.Write("new contents", 12));
    // WriteAt rewrites bytes already written, here turning the first n of new contents into N.
    ASSERT_TRUE(w.WriteAt(0, "N", 1));
    ASSERT_TRUE(w.Commit());
    EXPECT_EQ(ReadFileBytes(target), QByteArray("New contents"));
    EXPECT_EQ(Entries(dir.Path()), QStringList{"a.bin"});
}

// Keeps the permission and set-id bits and drops the file type.
static mode_t ModeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// The replaced file's permission bits carry over, but the set-user-id and set-group-id bits are
// dropped: 04755 becomes 0755 and 02770 becomes 0770. 0666 surviving the umask of 022 shows that
// the old mode is applied as it was, not passed through the umask.
TEST(SafeFileWriter, KeepsTheTargetsPermissionsButNeverSetIdBits) {
    struct Case {
        mode_t Before, After;
    } cases[] = {{0600, 0600}, {0666, 0666}, {0640, 0640}, {04755, 0755}, {02770, 0770}};
    const mode_t oldMask = umask(022);
    for (const Case& c : cases) {
        TTestDir dir;
        const QString target = dir.Write("a.bin", "x");
        ASSERT_EQ(chmod(QFile::encodeName(target).constData(), c.Before), 0);
        ASSERT_TRUE(WriteFileSafely(target, "yz", 2));
        EXPECT_EQ(ModeOf(target), c.After) << std::oct << c.Before;
    }
    // A new file gets the usual mode under the umask.
    umask(027);
    TTestDir dir;
    ASSERT_TRUE(WriteFileSafely(dir.Path("new.bin"), "n", 1));
    // A new file's 0666 under umask 027 gives 0640.
    EXPECT_EQ(ModeOf(dir.Path("new.bin")), 0640u);
    // A mode the caller sets wins over the replaced file's, and still carries no set-id bit.
    for (const mode_t set : {mode_t(0750), mode_t(04755)}) {
        const QString target = dir.Write("set.bin", "x");
        ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0640), 0);
        TSafeFileWriter w(target);
        ASSERT_TRUE(w.Open());
        w.SetMode(set);
        ASSERT_TRUE(w.Write("s", 1) && w.Commit());
        // A mode set by the caller replaces the target's 0640, and masking with 0777 drops the
        // set-id bit, so 04755 is stored as 0755.
        EXPECT_EQ(ModeOf(target), set & 0777) << std::oct << set;
    }
    umask(oldMask);
}

TEST(SafeFileWriter, KeepsOwnerAndGroupWherePermitted) {
    // Only root may chown the target to another id; the replaced file must then carry the same uid
    // and gid.
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another owner needs root";
    }
    TTestDir dir;
    const QString target = dir.Write("a.bin", "x");
    ASSERT_EQ(chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
    ASSERT_TRUE(WriteFileSafely(target, "yz", 2));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

// The mode bits decide: 0444, 0555 and 0 fail at Open with EACCES, and the target keeps its
// contents and mode with nothing left beside it, while 0644 is replaced.
TEST(SafeFileWriter, NeverReplacesAReadOnlyFileOrAFolder) {
    struct Case {
        const char* What;
        mode_t Mode;
        bool Replaced;
    } cases[] = {{"read-only", 0444, false},
                 {"read and execute only", 0555, false},
                 {"no permission at all", 0, false},
                 {"owner may write", 0644, true}};
    for (const Case& c : cases) {
        TTestDir dir;
        const QString target = dir.Write("a.bin", "old");
        ASSERT_EQ(chmod(QFile::encodeName(target).constData(), c.Mode), 0);
        TSafeFileWriter w(target);
        const bool opened = w.Open();
        EXPECT_EQ(opened, c.Replaced) << c.What;
        if (!opened) {
            EXPECT_EQ(w.Error(), EACCES) << c.What;
        } else {
            ASSERT_TRUE(w.Write("new", 3));
            EXPECT_TRUE(w.Commit()) << c.What;
        }
        EXPECT_EQ(ReadFileBytes(target), QByteArray(c.Replaced ? "new" : "old")) << c.What;
        EXPECT_EQ(ModeOf(target), c.Mode) << c.What;
        EXPECT_EQ(Entries(dir.Path()), QStringList{"a.bin"}) << c.What;
    }
    // Through a link to a read-only file, and a file made read-only while it was being replaced.
    TTestDir dir;
    const QString target = dir.Write("b.bin", "old");
    const QString link = dir.Path("link");
    ASSERT_EQ(symlink("b.bin", QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0444), 0);
    // A read-only file reached through a link is refused like one named directly.
    EXPECT_FALSE(WriteFileSafely(link, "new", 3));
    ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0644), 0);
    TSafeFileWriter w(link);
    ASSERT_TRUE(w.Open());
    ASSERT_TRUE(w.Write("new", 3));
    // The target becomes read-only after Open and Write, so Commit checks again and fails with
    // EACCES, keeping the old contents.
    ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0444), 0);
    EXPECT_FALSE(w.Commit());
    EXPECT_EQ(w.Error(), EACCES);
    EXPECT_EQ(ReadFileBytes(target), QByteArray("old"));
    // A folder under the name is never replaced either.
    ASSERT_TRUE(QDir(dir.Path()).mkdir("folder"));
    EXPECT_FALSE(WriteFileSafely(dir.Path("folder"), "new", 3));
    EXPECT_TRUE(QFileInfo(dir.Path("folder")).isDir());
}

// A 255-character name leaves no room to append to it for any name made beside it, yet each write
// must succeed and leave only the target.
TEST(SafeFileWriter, LongTargetNamesUpToTheFileSystemLimit) {
    for (int length : {242, 250, 255}) {
        TTestDir dir;
        const QString name = QString(length - 4, QLatin1Char('n')) + ".jpg";
        const QString target = dir.Write(name, "old");
        ASSERT_TRUE(WriteFileSafely(target, "new", 3)) << length;
        EXPECT_EQ(ReadFileBytes(target), QByteArray("new"));
        EXPECT_EQ(Entries(dir.Path()), QStringList{name});
    }
}

TEST(SafeFileWriter, WritesThroughASymbolicLink) {
    TTestDir dir;
    const QString real = dir.Write("sub/real.jpg", "old");
    const QString link = dir.Path("link.jpg");
    ASSERT_EQ(symlink("sub/real.jpg", QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(WriteFileSafely(link, "new", 3));
    // The link stays a link, and the file it names is replaced inside sub with nothing else left
    // there.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFileBytes(real), QByteArray("new"));
    EXPECT_EQ(Entries(dir.Path("sub")), QStringList{"real.jpg"});
}

// A device, fifo, socket or folder under the name is refused with EACCES for either value of the
// replace flag, directly or through two links. The node keeps its type, and nothing is added
// beside it.
TEST(SafeFileWriter, OnlyARegularFileOrAFreeNameIsWritten) {
    // Each kind of node under the final name, straight or behind a chain of two links.
    const struct {
        const char* What;
        mode_t Type;
    } kinds[] = {{"device", S_IFCHR}, {"fifo", S_IFIFO}, {"socket", S_IFSOCK}, {"folder", S_IFDIR}};
    for (const auto& kind : kinds) {
        for (const bool linked : {false, true}) {
            SCOPED_TRACE(std::string(kind.What) + (linked ? " behind links" : ""));
            TTestDir dir;
            const QString node = dir.Path("node");
            const QByteArray raw = QFile::encodeName(node);
            if (kind.Type == S_IFCHR) {
                // The null device's numbers, in a node of the test's own.
                if (::mknod(raw.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                    // Only this row needs root; the other kinds are made by anyone.
                    std::printf("[  SKIPPED ROW ] making a device node is not permitted here\n");
                    // continue skips only this pass over linked; the next pass tries mknod again
                    // and is skipped the same way.
                    continue;
                }
            } else if (kind.Type == S_IFIFO) {
                ASSERT_EQ(::mkfifo(raw.constData(), 0666), 0);
            } else if (kind.Type == S_IFSOCK) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                ASSERT_GE(fd, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                // The path must leave room for the terminating zero that the zero-initialised
                // sun_path supplies.
                ASSERT_LT(size_t(raw.size()), sizeof(address.sun_path));
                std::memcpy(address.sun_path, raw.constData(), size_t(raw.size()));
                ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
                ::close(fd);
            } else {
                ASSERT_EQ(::mkdir(raw.constData(), 0777), 0);
            }
            QString target = node;
            if (linked) {
                ASSERT_EQ(::symlink("node", QFile::encodeName(dir.Path("first")).constData()), 0);
                ASSERT_EQ(::symlink("first", QFile::encodeName(dir.Path("second")).constData()), 0);
                target = dir.Path("second");
            }
            for (const bool replace : {true, false}) {
                TSafeFileWriter w(target);
                // With short-circuiting, Error reports whichever step failed first.
                EXPECT_FALSE(w.Open() && w.Write("new", 3) && w.Commit(replace));
                // Refused before anything is written, whether or not it would replace.
                EXPECT_EQ(w.Error(), EACCES);
            }
            EXPECT_FALSE(WriteFileSafely(target, "new", 3));
            struct stat st {};
            // lstat examines node itself, not through the links, to confirm that its type is
            // unchanged.
            ASSERT_EQ(::lstat(raw.constData(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, kind.Type);
            QStringList all = QDir(dir.Path())
                                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                             QDir::NoDotAndDotDot);
            all.sort();
            const QStringList made =
                linked ? QStringList{"first", "node", "second"} : QStringList{"node"};
            EXPECT_EQ(all, made) << "no file left beside it";
        }
    }
}

// The child is killed after writing, so no destructor or cleanup runs in it; the target must still
// read old, and no partial file may remain.
TEST(SafeFileWriter, AKilledWriterLeavesNothingBehind) {
    TTestDir dir;
    const QString target = dir.Write("photo.jpg", "old");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TSafeFileWriter w(target);
        if (w.Open() && w.Write("partial", 7)) {
            raise(SIGKILL);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFileBytes(target), QByteArray("old"));
    EXPECT_EQ(Entries(dir.Path()), QStringList{"photo.jpg"});
}

TEST(SafeFileWriter, CommitWithoutReplaceRefusesAnExistingTarget) {
    TTestDir dir;
    const QString target = dir.Write("a.bin", "keep");
    EXPECT_FALSE(WriteFileSafely(target, "lost", 4, /*replace=*/false));
    EXPECT_EQ(ReadFileBytes(target), QByteArray("keep"));
    EXPECT_EQ(Entries(dir.Path()), QStringList{"a.bin"});
}

TEST(SafeFileWriter, FailureMidwayLeavesTheOldTargetAndNoTemporaryFile) {
    // A child process with a small file-size limit stands in for a full disk.
    TTestDir dir;
    const QByteArray old = PatternBytes(5000, 7);
    const QString target = dir.Write("photo.jpg", old);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Ignoring SIGXFSZ makes the oversized write fail with EFBIG instead of killing the child.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {
            4096, 4096
        };
        // The limit is below the 100000 bytes written and also below the old 5000-byte target,
        // which the writer must leave alone.
        setrlimit(RLIMIT_FSIZE, &lim);
        const QByteArray big = PatternBytes(100000, 9);
        bool ok;
        {
            TSafeFileWriter w(target);
            bool opened = w.Open();
            bool wrote = opened && w.Write(big.constData(), big.size());
            ok = opened && !wrote && w.Error() == EFBIG;
        } // the writer is dropped after the failure, as a command drops it
        // The result returns as the exit code, because an expectation failing in the forked child
        // would not reach the parent's results.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFileBytes(target), old);
    EXPECT_EQ(Entries(dir.Path()), QStringList{"photo.jpg"});
}

TEST(SafeFileWriter, AFolderThatCannotBeFlushedFailsTheCommit) {
    // A child process that may open no more files: the new file takes its name, but its folder
    // cannot be opened for the flush that makes the name last.
    TTestDir dir;
    const QString target = dir.Path("new.jpg");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        bool ok;
        {
            TSafeFileWriter w(target);
            const bool written = w.Open() && w.Write("data", 4);
            struct rlimit lim {};
            getrlimit(RLIMIT_NOFILE, &lim);
            // The limit drops to zero only after Write, so the files Open took are already held
            // and only Commit's open of the folder fails, with EMFILE.
            lim.rlim_cur = 0;
            setrlimit(RLIMIT_NOFILE, &lim);
            ok = written && !w.Commit(/*replace=*/false) && w.Error() == EMFILE;
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the commit reports the folder that was not flushed";
    EXPECT_EQ(ReadFileBytes(target), QByteArray("data")) << "the complete file stays in place";
}

TEST(RenameNoReplace, RefusesAnExistingNameAndKeepsBoth) {
    TTestDir dir;
    const QString a = dir.Write("a.txt", "A");
    const QString b = dir.Write("b.txt", "B");
    // A refused rename leaves errno at EEXIST and both files untouched, while a rename to a free
    // name moves the file.
    EXPECT_FALSE(RenameNoReplace(a, b));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFileBytes(a), QByteArray("A"));
    EXPECT_EQ(ReadFileBytes(b), QByteArray("B"));
    EXPECT_TRUE(RenameNoReplace(a, dir.Path("c.txt")));
    EXPECT_EQ(ReadFileBytes(dir.Path("c.txt")), QByteArray("A"));
    EXPECT_FALSE(QFile::exists(a));
}

TEST(FileIo, SameFileAndRegularFilesOnly) {
    TTestDir dir;
    const QString a = dir.Write("a.txt", "A");
    const QString b = dir.Write("b.txt", "A");
    ASSERT_EQ(
        link(QFile::encodeName(a).constData(), QFile::encodeName(dir.Path("h.txt")).constData()),
        0);
    // IsSameFile matches by file identity: a hard link and a ./ path match, while a separate file
    // with equal contents and a missing path do not.
    EXPECT_TRUE(IsSameFile(a, dir.Path("h.txt")));
    EXPECT_TRUE(IsSameFile(a, dir.Path() + "/./a.txt"));
    EXPECT_FALSE(IsSameFile(a, b));
    EXPECT_FALSE(IsSameFile(a, dir.Path("missing")));

    TInputFile f;
    EXPECT_FALSE(f.Open(dir.Path()));
    const QString fifo = dir.Path("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(f.Open(fifo)); // returns at once instead of waiting for a writer
    ASSERT_TRUE(f.Open(a));
    char c = 0;
    EXPECT_TRUE(f.Read(&c, 1));
    EXPECT_EQ(c, 'A');
    // The file holds one byte, so a second read fails at its end.
    EXPECT_FALSE(f.Read(&c, 1));
}
