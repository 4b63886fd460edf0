/*
 * Tests the file wipe. It checks the overwrite pattern each level writes on each pass, that
 * WipeFile covers every block on every pass before removing the file, and that it refuses or stops
 * on links, files held open, failed writes and renames. TWipeObserver links the parts: its
 * AfterPass callback sees the descriptor after each pass, and it reports the refusal and the
 * storage kind found. Loop-mount tests, run only as root, read the raw image to see whether marked
 * blocks survive on ext4 and btrfs.
 */
#include "crypto/Delete.h"
#include "crypto/PRNG.h"
#include "platform/FileTimes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file through the descriptor the wipe still holds, at offset 0 without moving its
// position; a short read gives an empty array.
QByteArray ReadFd(int fd) {
    struct stat st {};
    fstat(fd, &st);
    QByteArray out(qsizetype(st.st_size), '\0');
    if (pread(fd, out.data(), size_t(out.size()), 0) != st.st_size) {
        return QByteArray();
    }
    return out;
}

// Block i of a file read this way, with kWipeBlock as the block size; the tests below treat it as
// 4096.
QByteArray Block(const QByteArray& file, qsizetype i) {
    return file.mid(i * qsizetype(kWipeBlock), qsizetype(kWipeBlock));
}

} // namespace

// Each case gives a level and pass, whether WipePattern should report fresh random bytes for it,
// and the first six bytes of a fixed pattern. An empty first6 means the bytes are random.
TEST(WipePattern, PassesOfEachLevel) {
    const struct {
        int level, pass;
        bool fresh;
        QByteArray first6; // empty: random bytes
    } cases[] = {
        {0, 1, false, {}},
        {1, 1, false, "\x55\x55\x55\x55\x55\x55"},
        {1, 2, false, "\xAA\xAA\xAA\xAA\xAA\xAA"},
        {1, 3, true, {}},
        {2, 1, false, QByteArray(6, '\0')},
        {2, 2, false, "\xFF\xFF\xFF\xFF\xFF\xFF"},
        {2, 5, false, QByteArray(6, '\0')},
        {2, 6, false, "\xFF\xFF\xFF\xFF\xFF\xFF"},
        {2, 7, true, {}},
        {3, 1, true, {}},
        {3, 4, true, {}},
        {3, 5, false, "\x55\x55\x55\x55\x55\x55"},
        {3, 6, false, "\xAA\xAA\xAA\xAA\xAA\xAA"},
        {3, 7, false, "\x92\x49\x24\x92\x49\x24"},
        {3, 8, false, "\x49\x24\x92\x49\x24\x92"},
        {3, 9, false, "\x24\x92\x49\x24\x92\x49"},
        {3, 10, false, QByteArray(6, '\0')},
        {3, 18, false, "\x88\x88\x88\x88\x88\x88"},
        {3, 25, false, "\xFF\xFF\xFF\xFF\xFF\xFF"},
        {3, 26, false, "\x92\x49\x24\x92\x49\x24"},
        {3, 29, false, "\x6D\xB6\xDB\x6D\xB6\xDB"},
        {3, 31, false, "\xDB\x6D\xB6\xDB\x6D\xB6"},
        {3, 32, true, {}},
        {3, 35, true, {}},
    };
    for (const auto& c : cases) {
        // Filling with 0x01 first shows whether the call wrote to the buffer at all.
        QByteArray buffer(qsizetype(kWipeBlock), '\x01');
        EXPECT_EQ(
            WipePattern(c.level, c.pass, kWipeBlock, reinterpret_cast<uint8_t*>(buffer.data())),
            c.fresh)
            << c.level << "/" << c.pass;
        if (!c.first6.isEmpty()) {
            EXPECT_EQ(buffer.left(6), c.first6) << c.level << "/" << c.pass;
            // A three-byte pattern starts again with its first byte in every block.
            EXPECT_EQ(buffer.right(1), c.first6.mid(int(4095 % 3), 1)) << c.level << "/" << c.pass;
        } else {
            // Random output is only checked to differ from the fill.
            EXPECT_NE(buffer, QByteArray(qsizetype(kWipeBlock), '\x01'));
        }
    }
    // Outside the table the buffer stays as it was.
    for (auto [level, pass] : {std::pair{-1, 1}, {4, 1}, {0, 2}, {1, 0}, {1, 4}, {3, 36}}) {
        // Levels -1 and 4, pass 0 and passes beyond a level's count are out of range: the result
        // must be false and the buffer untouched.
        QByteArray buffer(16, '\x01');
        EXPECT_FALSE(WipePattern(level, pass, 16, reinterpret_cast<uint8_t*>(buffer.data())));
        EXPECT_EQ(buffer, QByteArray(16, '\x01'));
    }
}

// Sizes fall on a block boundary, just above one and far past one. They include a 1-byte file and
// a 300-block file that needs more than one write chunk.
TEST(WipeFile, EveryPassReachesEveryBlockAndTheFileGoes) {
    struct Seen {
        int pass;
        QByteArray bytes;
    };
    const struct {
        int level;
        qsizetype size;
    } cases[] = {{0, 3 * 4096 + 5}, {1, 4097},          {1, 1}, {1, 4096}, {2, 2 * 4096},
                 {3, 4096 + 1},     {1, 300 * 4096 + 7}};
    for (const auto& c : cases) {
        TTestDir dir;
        const QString path = dir.Write("private.jpg", PatternBytes(c.size, 3));
        std::vector<Seen> seen;
        TWipeObserver observer;
        // Snapshots the whole file after each pass through the wipe's own descriptor.
        observer.AfterPass = [&](int pass, int fd) { seen.push_back({pass, ReadFd(fd)}); };
        ASSERT_TRUE(WipeFile(path, c.level, &observer)) << c.level << " " << c.size;
        EXPECT_FALSE(QFileInfo::exists(path));
        ASSERT_EQ(int(seen.size()), WipePasses(c.level));
        // Rounds the size up to whole blocks: 4097 bytes give 2 blocks and 1 byte gives 1.
        const qsizetype blocks = (c.size + 4095) / 4096;
        for (const Seen& s : seen) {
            // Every pass writes whole blocks, beyond the old end too.
            ASSERT_EQ(s.bytes.size(), blocks * 4096) << c.level << "/" << s.pass;
            QByteArray first(qsizetype(kWipeBlock), '\0');
            // Asks WipePattern for the pass's expected block. Fixed passes must repeat it in every
            // block; fresh random passes must differ from block to block.
            const bool fresh =
                WipePattern(c.level, s.pass, kWipeBlock, reinterpret_cast<uint8_t*>(first.data()));
            for (qsizetype b = 0; b < blocks; ++b) {
                if (fresh) {
                    if (b > 0) {
                        EXPECT_NE(Block(s.bytes, b), Block(s.bytes, b - 1)) << s.pass << " " << b;
                    }
                } else if (c.level == 0) {
                    EXPECT_EQ(Block(s.bytes, b), Block(s.bytes, 0));
                } else {
                    EXPECT_EQ(Block(s.bytes, b), first) << c.level << "/" << s.pass << " " << b;
                }
            }
            // No 16-byte run of the original content may survive any pass.
            EXPECT_EQ(s.bytes.indexOf(PatternBytes(16, 3)), -1);
        }
    }
}

// A zero-size file is removed without running any pass, even at level 3.
TEST(WipeFile, EmptyFileIsDeletedWithoutWriting) {
    TTestDir dir;
    const QString path = dir.Write("empty.jpg", QByteArray());
    int passes = 0;
    TWipeObserver observer;
    observer.AfterPass = [&](int, int) { ++passes; };
    EXPECT_TRUE(WipeFile(path, 3, &observer));
    EXPECT_EQ(passes, 0);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(WipeFile, GeneratorMovesByTheLastPassOnly) {
    // A three-pass wipe of B blocks draws B + 1 fills for its random pass; the verification draws
    // the same bytes again from the saved state, so the stream ends where the pass left it.
    for (qsizetype blocks : {1, 3, 260}) {
        TTestDir dir;
        const QString path = dir.Write("a.bin", PatternBytes(blocks * 4096 - 100, 5));
        PrngSaveState(); // seeds when needed
        const TPrngState before = PrngState;
        ASSERT_TRUE(WipeFile(path, 1));
        Bytes afterWipe(32);
        PrngRandomBytes(afterWipe.data(), afterWipe.size());

        // Rewinds the generator and skips the B + 1 fills of the random pass, 4 × kWipeBlock bytes
        // for 3 blocks; the next 32 bytes must equal those drawn after the wipe.
        PrngState = before;
        Bytes skip(size_t(blocks + 1) * kWipeBlock);
        PrngRandomBytes(skip.data(), skip.size());
        Bytes expected(32);
        PrngRandomBytes(expected.data(), expected.size());
        EXPECT_EQ(afterWipe, expected) << blocks;
    }
}

// Each kind sets up a path the wipe must refuse. The test then checks the refusal reason, that the
// real file is unchanged and that the victim path still exists.
TEST(WipeFile, RefusesWhatItMustNotTouch) {
    enum class Kind { OpenElsewhere, Symlink, HardLink, Fifo, Missing, Folder };
    for (Kind kind : {Kind::OpenElsewhere, Kind::Symlink, Kind::HardLink, Kind::Fifo, Kind::Missing,
                      Kind::Folder}) {
        TTestDir dir;
        const QByteArray content = PatternBytes(10000, 11);
        const QString real = dir.Write("real.jpg", content);
        QString victim = real;
        pid_t child = -1;
        int release[2] = {-1, -1};
        switch (kind) {
        case Kind::OpenElsewhere: {
            // Another process holds the file open for reading.
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            ASSERT_EQ(pipe(release), 0);
            // The child opens the file, reports through ready whether that worked, then blocks on
            // release, so the file stays open until the parent writes.
            child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const int fd = open(QFile::encodeName(real).constData(), O_RDONLY);
                char c = fd >= 0 ? 'y' : 'n';
                (void)!write(ready[1], &c, 1);
                (void)!read(release[0], &c, 1);
                _exit(0);
            }
            char c = 0;
            ASSERT_EQ(read(ready[0], &c, 1), 1);
            ASSERT_EQ(c, 'y');
            close(ready[0]);
            close(ready[1]);
            break;
        }
        case Kind::Symlink:
            victim = dir.Path("link.jpg");
            ASSERT_TRUE(QFile::link(real, victim));
            break;
        case Kind::HardLink:
            victim = dir.Path("second.jpg");
            ASSERT_EQ(
                link(QFile::encodeName(real).constData(), QFile::encodeName(victim).constData()),
                0);
            break;
        case Kind::Fifo:
            victim = dir.Path("pipe.jpg");
            ASSERT_EQ(mkfifo(QFile::encodeName(victim).constData(), 0600), 0);
            break;
        case Kind::Missing:
            victim = dir.Path("gone.jpg");
            break;
        case Kind::Folder:
            victim = dir.Path("sub.jpg");
            ASSERT_TRUE(QDir().mkpath(victim));
            break;
        }
        TWipeObserver observer;
        EXPECT_FALSE(WipeFile(victim, 1, &observer)) << int(kind);
        // The box names the reason the user can act on.
        const TWipeRefusal reasons[] = {TWipeRefusal::HeldOpen,  TWipeRefusal::SymbolicLink,
                                        TWipeRefusal::HardLinks, TWipeRefusal::NotRegular,
                                        TWipeRefusal::None,      TWipeRefusal::NotRegular};
        EXPECT_EQ(observer.Refusal, reasons[int(kind)]) << int(kind);
        EXPECT_EQ(WipeRefusalLine(observer.Refusal).isEmpty(), kind == Kind::Missing);
        EXPECT_EQ(ReadFileBytes(real), content) << int(kind);
        if (kind != Kind::Missing) {
            // A symlink counts as present through isSymLink, whether or not its target is
            // reachable.
            EXPECT_TRUE(QFileInfo::exists(victim) || QFileInfo(victim).isSymLink()) << int(kind);
        }
        // Releases the child so it closes the file and exits; waitpid reaps it before the retry.
        if (child > 0) {
            (void)!write(release[1], "x", 1);
            waitpid(child, nullptr, 0);
            close(release[0]);
            close(release[1]);
            // Once the other process is gone the wipe goes ahead.
            EXPECT_TRUE(WipeFile(victim, 0));
        }
    }
}

// An immutable parent folder allows the file to be opened and overwritten but not unlinked.
// WipeFile must then return false and leave the file at its old size and write time.
TEST(WipeFile, AFileThatCannotBeDeletedIsLeftOverwrittenWithItsSizeAndTimes) {
    // An immutable folder refuses the delete even to root (where the file system supports it).
    TTestDir dir;
    const QString folder = dir.Path("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray content = PatternBytes(5000, 1);
    const QString path = dir.Write("locked/a.jpg", content);
    const uint64_t stamp = 130000000000000000ull;
    ASSERT_TRUE(SetFileTimes(path, stamp, stamp));
    const QByteArray quoted = QFile::encodeName(folder);
    // chattr needs root and a file system with the immutable attribute; if it fails, the test is
    // skipped.
    if (system(("chattr +i '" + quoted + "' 2>/dev/null").constData()) != 0) {
        GTEST_SKIP() << "the file system here has no immutable folders";
    }
    const bool wiped = WipeFile(path, 1);
    (void)!system(("chattr -i '" + quoted + "'").constData());
    EXPECT_FALSE(wiped);
    const QByteArray after = ReadFileBytes(path);
    EXPECT_EQ(after.size(), content.size());
    EXPECT_NE(after, content);
    TFileTimes times;
    ASSERT_TRUE(ReadFileTimes(path, times));
    EXPECT_EQ(times.LastWriteTime, stamp);
}

// After the first pass another file is renamed onto the wiped name. The wipe must see that the
// name now points to a different file, return false and leave that file in place.
TEST(WipeFile, AFileRenamedOntoTheNameMeanwhileSurvives) {
    for (int level : {0, 1}) {
        TTestDir dir;
        const QString path = dir.Write("photo.jpg", PatternBytes(10000, 3));
        const QString other = dir.Write("other.jpg", "the user's other file");
        TWipeObserver observer;
        observer.AfterPass = [&](int pass, int) {
            if (pass == 1) {
                ASSERT_EQ(::rename(QFile::encodeName(other).constData(),
                                   QFile::encodeName(path).constData()),
                          0);
            }
        };
        EXPECT_FALSE(WipeFile(path, level, &observer)) << "the wiped file was not the one removed";
        EXPECT_EQ(ReadFileBytes(path), QByteArray("the user's other file")) << level;
    }
}

TEST(WipeFile, AWriteThatFailsInALaterChunkLeavesTheFileInPlaceAtItsSize) {
    // The file may not grow: the last block's write goes past the end and fails, in the second
    // chunk of the one pass, which nothing reads back.
    TTestDir dir;
    const qsizetype size = 300 * 4096 + 7;
    const QByteArray content = PatternBytes(size, 21);
    const QString path = dir.Write("full.jpg", content);
    bool wiped = true;
    {
        // Caps file size at 100 bytes past the end, 1228907. The wipe writes whole blocks, so the
        // last of the 301 blocks would reach 1232896, and that write fails.
        TFileSizeLimit full(rlim_t(size + 100));
        ASSERT_TRUE(full.Active);
        wiped = WipeFile(path, 0);
    }
    EXPECT_FALSE(wiped);
    const QByteArray after = ReadFileBytes(path);
    EXPECT_EQ(after.size(), size);
    // Block 299 equals block 0, so the pass reached it with the same fill before the failing
    // write.
    EXPECT_EQ(after.mid(299 * 4096, 4096), after.left(4096)) << "overwritten up to the end";
    EXPECT_NE(after.left(4096), content.left(4096));
}

// Methods 6 and -1 are outside the table and leave the file alone. kDeleteNormal deletes, and then
// fails on the path that is already gone.
TEST(DeleteFileByMethod, MethodsOutsideTheTableDoNothing) {
    TTestDir dir;
    const QString path = dir.Write("a.jpg", "abc");
    EXPECT_FALSE(DeleteFileByMethod(path, 6));
    EXPECT_FALSE(DeleteFileByMethod(path, -1));
    EXPECT_EQ(ReadFileBytes(path), QByteArray("abc"));
    EXPECT_TRUE(DeleteFileByMethod(path, kDeleteNormal));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(DeleteFileByMethod(path, kDeleteNormal));
    // Every method from kDeleteWipe1 to kDeleteWipe35 must remove a fresh 9000-byte file.
    for (int method = kDeleteWipe1; method <= kDeleteWipe35; ++method) {
        const QString p = dir.Write("w.jpg", PatternBytes(9000, uint32_t(method)));
        EXPECT_TRUE(DeleteFileByMethod(p, method)) << method;
        EXPECT_FALSE(QFileInfo::exists(p));
    }
}

namespace {

// A file system in an image file, mounted through a loop device; only root can have one.
class TLoopMount {
public:
    // Makes the image with truncate and the given mkfs command, then loop-mounts it. Any failure
    // records a reason in skip_ instead of failing, and mounted_ is set only once mount succeeds.
    TLoopMount(const TTestDir& dir, const char* mkfs, int megabytes)
        : image_(dir.Path("disk.img")), mount_(dir.Path("mnt")) {
        if (geteuid() != 0) {
            skip_ = "needs root for a loop mount";
            return;
        }
        QDir().mkpath(mount_);
        const QByteArray img = QFile::encodeName(image_), mnt = QFile::encodeName(mount_);
        const QByteArray make = "truncate -s " + QByteArray::number(megabytes) + "M '" + img +
                                "' && " + mkfs + " '" + img + "' >/dev/null 2>&1";
        if (system(make.constData()) != 0) {
            skip_ = std::string("cannot make the file system with ") + mkfs;
            return;
        }
        if (system(("mount -o loop '" + img + "' '" + mnt + "' 2>/dev/null").constData()) != 0) {
            skip_ = "no loop device could be mounted here";
            return;
        }
        mounted_ = true;
    }
    ~TLoopMount() { Unmount(); }
    // Unmounting before Markers flushes the file system, so the raw image shows what reached the
    // device. mounted_ is cleared, so a second call does nothing.
    void Unmount() {
        if (mounted_) {
            (void)!system(("umount '" + QFile::encodeName(mount_) + "'").constData());
            mounted_ = false;
        }
    }
    const std::string& Skip() const { return skip_; }
    QString Path(const QString& name) const { return mount_ + "/" + name; }
    // How many blocks' markers the raw image still holds.
    int Markers() const { return int(ReadFileBytes(image_).count("TAVENOR-WIPE-MARKER-")); }

private:
    QString image_, mount_;
    std::string skip_;
    bool mounted_ = false;
};

// A file of `blocks` blocks, each starting with a marker, flushed to the device.
QString WriteMarkedFile(const TLoopMount& disk, int blocks) {
    QByteArray data;
    for (int b = 0; b < blocks; ++b) {
        QByteArray block = "TAVENOR-WIPE-MARKER-" + QByteArray::number(b);
        // Pads each marker to a full block with '#', so every block holds exactly one marker.
        block.resize(qsizetype(kWipeBlock), '#');
        data += block;
    }
    const QString path = disk.Path("secret.jpg");
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // fsync puts the markers on the device before the wipe; an empty path tells the caller that
    // writing failed.
    if (fd < 0 || write(fd, data.constData(), size_t(data.size())) != data.size() ||
        fsync(fd) != 0) {
        return QString();
    }
    close(fd);
    return path;
}

} // namespace

// Uses the same 256-block file with a one-pass wipe and a plain delete. The delete leaves all
// markers in the image and the wipe leaves none; ext4 is reported as plain storage.
TEST(WipeOnDisk, Ext4OnePassLeavesNoMarkerWhileADeleteLeavesThemAll) {
    for (int method : {kDeleteWipe1, kDeleteNormal}) {
        TTestDir dir;
        TLoopMount disk(dir, "mkfs.ext4 -q -F", 32);
        if (!disk.Skip().empty()) {
            GTEST_SKIP() << disk.Skip();
        }
        const QString path = WriteMarkedFile(disk, 256);
        ASSERT_FALSE(path.isEmpty());
        TWipeObserver observer;
        ASSERT_TRUE(DeleteFileByMethod(path, method, &observer));
        disk.Unmount();
        if (method == kDeleteNormal) {
            EXPECT_EQ(disk.Markers(), 256);
        } else {
            EXPECT_EQ(disk.Markers(), 0);
            ASSERT_TRUE(observer.StorageKnown);
            EXPECT_EQ(observer.Storage.Kind, TStorageKind::Plain);
        }
    }
}

// On btrfs the one-pass wipe still succeeds, but copy-on-write puts its writes in new blocks, so
// markers remain. The observer reports copy-on-write, and the warning line names btrfs.
TEST(WipeOnDisk, BtrfsKeepsMarkersAndTheWipeSaysCopyOnWrite) {
    TTestDir dir;
    TLoopMount disk(dir, "mkfs.btrfs -f -q", 160);
    if (!disk.Skip().empty()) {
        GTEST_SKIP() << disk.Skip();
    }
    const QString path = WriteMarkedFile(disk, 256);
    ASSERT_FALSE(path.isEmpty());
    TWipeObserver observer;
    ASSERT_TRUE(DeleteFileByMethod(path, kDeleteWipe1, &observer));
    disk.Unmount();
    EXPECT_GT(disk.Markers(), 0);
    ASSERT_TRUE(observer.StorageKnown);
    EXPECT_EQ(observer.Storage.Kind, TStorageKind::CopyOnWrite);
    EXPECT_EQ(observer.Storage.FileSystem, QStringLiteral("btrfs"));
    EXPECT_TRUE(StorageWarningLine(observer.Storage).contains("copy-on-write file system (btrfs)"));
}
