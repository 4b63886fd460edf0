// Filling the bin from real folders and reading CRCs and details of real files.
#include "app/BinFill.h"

#include "app/ImageBin.h"
#include "platform/Clock.h"
#include "platform/Progress.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Gives the path's bytes in the local file-name encoding, as the POSIX calls below need them.
QByteArray Raw(const QString& path) {
    return QFile::encodeName(path);
}

// Paths keeps scan order and any repeats; Set allows comparison regardless of order.
struct TScanned {
    std::vector<QString> Paths; // in scan order
    std::set<QString> Set;
};

TScanned Scan(const QString& folder, bool showHidden) {
    TScanned out;
    TFolderScanHooks hooks;
    hooks.File = [&](const QString& dir, const QString& name, const struct stat&) {
        out.Paths.push_back(dir + name);
        out.Set.insert(dir + name);
    };
    // With no hook stopping it, the scan must report success.
    EXPECT_TRUE(ScanFolderTree(folder, showHidden, hooks));
    return out;
}

TEST(BinFillTest, TreeWithLinksLoopsOddEntriesAndHiddenNames) {
    TTestDir dir;
    const QString root = dir.Path("tree");
    dir.Write("tree/a.jpg", "a");
    dir.Write("tree/.hidden.jpg", "h");
    dir.Write("tree/sub/b.jpg", "b");
    dir.Write("tree/sub/deeper/c.jpg", "c");
    dir.Write("tree/.hiddendir/d.jpg", "d");
    dir.Write("outside/e.jpg", "e");
    // "sub/loop" points back up to the tree, a cycle the scan must not follow forever.
    ASSERT_EQ(symlink("..", Raw(root + "/sub/loop").constData()), 0);
    // A link to a file is listed under its own name, while the dangling link and the FIFO below
    // are missing from the expected set.
    ASSERT_EQ(symlink("a.jpg", Raw(root + "/link.jpg").constData()), 0);
    ASSERT_EQ(symlink("missing.jpg", Raw(root + "/dangling.jpg").constData()), 0);
    // A link to a folder outside the tree is followed, which is why "out/e.jpg" is expected.
    ASSERT_EQ(symlink(Raw(dir.Path("outside")).constData(), Raw(root + "/out").constData()), 0);
    ASSERT_EQ(mkfifo(Raw(root + "/fifo.jpg").constData(), 0600), 0);
    // A name that is not UTF-8 beside the name it would decode to: only the real one is listed.
    const QByteArray bad = Raw(root) + "/bad\xff.jpg";
    {
        FILE* f = fopen(bad.constData(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    // A second file whose name holds U+FFFD, which the undecodable name would turn into when read
    // as text.
    dir.Write(QStringLiteral("tree/bad\uFFFD.jpg"), "other");

    // Without hidden names, neither the dot file nor anything in the dot folder appears.
    const TScanned plain = Scan(root, false);
    const std::set<QString> expected = {
        root + "/a.jpg",     root + "/link.jpg",
        root + "/sub/b.jpg", root + "/sub/deeper/c.jpg",
        root + "/out/e.jpg", root + QStringLiteral("/bad\uFFFD.jpg")};
    EXPECT_EQ(plain.Set, expected);
    // The list being as long as the set proves that no path was reported twice.
    EXPECT_EQ(plain.Paths.size(), expected.size()); // every file once, loop or not
    // Files of a folder come before those of its subfolders.
    const auto pos = [&](const QString& p) {
        return std::find(plain.Paths.begin(), plain.Paths.end(), p) - plain.Paths.begin();
    };
    EXPECT_LT(pos(root + "/a.jpg"), pos(root + "/sub/b.jpg"));
    EXPECT_LT(pos(root + "/sub/b.jpg"), pos(root + "/sub/deeper/c.jpg"));

    const TScanned hidden = Scan(root, true);
    // Exactly two more: ".hidden.jpg" and ".hiddendir/d.jpg".
    EXPECT_EQ(hidden.Set.size(), expected.size() + 2);
    EXPECT_TRUE(hidden.Set.count(root + "/.hiddendir/d.jpg"));
    // The temporary folder's own cleanup cannot see that name either.
    unlink(bad.constData());
}

TEST(BinFillTest, BindMountLoopEnds) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "bind mounts need root";
    }
    TTestDir dir;
    const QString root = dir.Path("tree");
    dir.Write("tree/a.jpg", "a");
    QDir().mkpath(root + "/sub/bind");
    // Binding the tree into its own subfolder makes a loop of real folders with no symbolic link
    // to detect.
    if (mount(Raw(root).constData(), Raw(root + "/sub/bind").constData(), nullptr, MS_BIND,
              nullptr) != 0) {
        GTEST_SKIP() << "bind mount not allowed here";
    }
    const TScanned got = Scan(root, false);
    // The mount is detached before the checks, so a failing expectation does not leave it behind.
    umount2(Raw(root + "/sub/bind").constData(), MNT_DETACH);
    EXPECT_EQ(got.Set, std::set<QString>{root + "/a.jpg"});
    // Only "a.jpg": the bound copy of the tree is not scanned again.
    EXPECT_EQ(got.Paths.size(), 1u);
}

TEST(BinFillTest, ScanStopsWhenAHookSaysSo) {
    TTestDir dir;
    // Enough files that the scan pulses at least twice before finishing.
    for (int i = 0; i < 2500; ++i) {
        dir.Write(QStringLiteral("many/%1.jpg").arg(i), {});
    }
    int files = 0;
    int pulses = 0;
    TFolderScanHooks hooks;
    hooks.File = [&](const QString&, const QString&, const struct stat&) { ++files; };
    // Pulse lets the scan continue the first time and stops it on the second.
    hooks.Pulse = [&] { return ++pulses < 2; };
    EXPECT_FALSE(ScanFolderTree(dir.Path("many"), false, hooks));
    EXPECT_EQ(pulses, 2);
    // Stopping early leaves some files unvisited, and the scan reports false.
    EXPECT_LT(files, 2500);
}

TEST(BinFillTest, CrcOfFilesFifosAndMissingFiles) {
    TTestDir dir;
    // Just over 3 MiB, with 17 extra bytes so the length is not a round power of two.
    const QByteArray data = PatternBytes(3 * 1024 * 1024 + 17);
    const QString file = dir.Write("data.bin", data);
    dir.Write("empty.jpg", {});
    ASSERT_EQ(mkfifo(Raw(dir.Path("a.jpg")).constData(), 0600), 0);
    struct TCase {
        QString Name;
        uint32_t Crc;
        bool Unreadable;
    };
    // The reference value is zlib's CRC over the whole buffer in one call.
    const uint32_t zlibCrc =
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    // Each record starts with CRC 1, so a value left untouched would show. An empty file gives 0
    // and is readable; a FIFO or a missing file gives 0 marked unreadable.
    const TCase cases[] = {{"data.bin", zlibCrc, false},
                           {"empty.jpg", 0, false},
                           {"a.jpg", 0, true}, // a FIFO: no hang
                           {"gone.jpg", 0, true}};
    for (const auto& c : cases) {
        auto r = NewFileRecord(dir.Path(c.Name));
        r->CRC = 1;
        CalcRecordCRC(*r);
        EXPECT_EQ(r->CRC, c.Crc) << c.Name.toStdString();
        EXPECT_EQ(r->CRCUnreadable, c.Unreadable) << c.Name.toStdString();
        // Pending is cleared in every case, failures included.
        EXPECT_FALSE(r->CRCPending);
    }
}

TEST(BinFillTest, CrcOfA3GiBSparseFileEqualsZlibs) {
    TTestDir dir;
    const QString path = dir.Path("big.jpg");
    // 3 GiB, made sparse by resize, so the test needs little real disk space.
    const uint64_t size = 3ull << 30;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(size)));
        // Bytes at the start, across the 2 GiB and 4-byte boundaries, and at the end.
        for (qint64 at : {qint64(0), qint64(1) << 31, qint64(size) - 5}) {
            // Each write after the first starts 3 bytes early; for example, at 2^31 it covers 2^31
            // − 3 to 2^31 + 1, straddling the 2 GiB mark.
            f.seek(at - (at > 0 ? 3 : 0));
            f.write("Tavro", 5);
        }
    }
    int pulses = 0;
    auto r = NewFileRecord(path);
    CalcRecordCRC(*r, [&] { ++pulses; });
    // zlib over the same bytes, read its own way.
    const int fd = ::open(Raw(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // 8 MiB chunks; the reference read shares nothing with the code under test.
    std::vector<Bytef> chunk(8 << 20);
    // crc32 with no data returns zlib's starting value.
    uLong expected = crc32(0, nullptr, 0);
    ssize_t n = 0;
    while ((n = ::read(fd, chunk.data(), chunk.size())) > 0) {
        expected = crc32(expected, chunk.data(), uInt(n));
    }
    ::close(fd);
    EXPECT_EQ(r->CRC, uint32_t(expected));
    EXPECT_FALSE(r->CRCUnreadable);
    EXPECT_GE(pulses, 40); // the window kept being served inside the file
}

TEST(BinFillTest, DetailsFromHeaders) {
    TTestDir dir;
    // A 7 by 5 RGB888 picture saved as PNG, expected back as "png" with 24 colour bits.
    QImage image(7, 5, QImage::Format_RGB888);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.Path("pic.png"), "PNG"));
    dir.Write("text.jpg", "not an image");
    ASSERT_EQ(mkfifo(Raw(dir.Path("fifo.png")).constData(), 0600), 0);
    struct TCase {
        QString Name;
        QString Type;
        int Width, Height, Colors;
    };
    const TCase cases[] = {{"pic.png", "png", 7, 5, 24},
                           {"text.jpg", "?", 0, 0, 0},
                           {"fifo.png", "?", 0, 0, 0},
                           {"missing.gif", "?", 0, 0, 0}};
    for (const auto& c : cases) {
        auto r = NewFileRecord(dir.Path(c.Name));
        // Width starts at 99, so the reset to 0 for unreadable files is visible.
        r->Width = 99;
        LoadRecordDetails(*r);
        EXPECT_EQ(r->Type, c.Type) << c.Name.toStdString();
        EXPECT_EQ(r->Width, c.Width);
        EXPECT_EQ(r->Height, c.Height);
        EXPECT_EQ(r->Colors, c.Colors);
        EXPECT_FALSE(r->DetailsPending);
    }
}

// The CRC and detail passes over a bin longer than the files read ahead at once: every pending
// record gets the values a direct read gives, in the bin's order, records not pending keep
// theirs, a file too large for one pulse is read with the window kept painting, and a cancel
// leaves the records after it pending.
TEST(BinFillTest, PassesGiveEachPendingRecordItsOwnValues) {
    TScopedClock clock;
    TScriptedUi ui;
    TTestDir dir;
    TImageBin bin;
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0'));
        // Each picture is 5 + i wide and 3 + i high, so a record's width tells which file its
        // values came from.
        QImage image(5 + i, 3 + i, QImage::Format_RGB888);
        image.fill(QColor(i * 6, 100, 200));
        ASSERT_TRUE(image.save(dir.Path(name), "PNG"));
        bin.Records.push_back(NewFileRecord(dir.Path(name)));
    }
    // After the 40 pictures come a missing file and a large one, 42 records in all.
    bin.Records.push_back(NewFileRecord(dir.Path("missing.png")));
    const QString big = dir.Path("big.jpg");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 150 MiB sparse with 5 bytes at its end, too large to read within one pulse.
        ASSERT_TRUE(f.resize(qint64(150) << 20));
        f.seek((qint64(150) << 20) - 5);
        f.write("Tavro", 5);
    }
    bin.Records.push_back(NewFileRecord(big));
    // Every fifth record has its values already: the passes leave it alone.
    for (int i = 0; i < kFiles; i += 5) {
        // Records 0, 5, …, 35 (8 of them) are marked done with 77 in CRC and Width.
        bin.Records[size_t(i)]->CRCPending = false;
        bin.Records[size_t(i)]->CRC = 77;
        bin.Records[size_t(i)]->DetailsPending = false;
        bin.Records[size_t(i)]->Width = 77;
    }
    QStringList messages;
    int pulsesInBig = 0;
    // Logs each change of progress message and counts the pulses while the large file's path is
    // shown.
    ui.OnProcessMessages = [&] {
        if (Progress().Message() == big) {
            ++pulsesInBig;
        }
        if (messages.isEmpty() || messages.back() != Progress().Message()) {
            messages << Progress().Message();
        }
    };
    ASSERT_TRUE(CalcBinCRCs(bin, nullptr));
    ASSERT_TRUE(LoadBinDetails(bin, nullptr));
    QStringList expected;
    for (const auto& r : bin.Records) {
        // The 77 mark picks out the untouched records; the 34 others, in bin order, are what each
        // pass must show.
        if (r->CRC != 77) {
            expected << r->Path();
        }
    }
    const QString count = QStringLiteral("Files Updated: %1").arg(expected.size());
    // Each pass shows every pending path once, in order, then "Files Updated: 34".
    EXPECT_EQ(messages, expected + QStringList{count} + expected + QStringList{count});
    EXPECT_GE(pulsesInBig, 3) << "the window was not served inside the large file";
    for (size_t i = 0; i < bin.Records.size(); ++i) {
        const TFileRecord& r = *bin.Records[i];
        SCOPED_TRACE(r.Name.toStdString());
        EXPECT_FALSE(r.CRCPending);
        EXPECT_FALSE(r.DetailsPending);
        if (r.CRC == 77) {
            EXPECT_EQ(r.Width, 77);
            continue;
        }
        auto direct = NewFileRecord(r.Path());
        CalcRecordCRC(*direct);
        LoadRecordDetails(*direct);
        EXPECT_EQ(r.CRC, direct->CRC);
        EXPECT_EQ(r.CRCUnreadable, direct->CRCUnreadable);
        EXPECT_EQ(r.Width, direct->Width);
        EXPECT_EQ(r.Height, direct->Height);
        EXPECT_EQ(r.Type, direct->Type);
        if (i < kFiles) {
            // The 40 pictures must each carry their own width, 5 + i.
            EXPECT_EQ(r.Width, 5 + int(i));
        }
    }

    // Cancel as the third pending record comes up: the two before it have their values.
    for (auto& r : bin.Records) {
        // All 42 records are pending again, the 8 marked ones included.
        r->CRCPending = true;
        r->CRC = 0;
    }
    ui.OnProcessMessages = [&] {
        if (Progress().Message() == bin.Records[2]->Path()) {
            // The cancel is raised as soon as progress shows record 2's path.
            ProgressCancelled = true;
        }
    };
    EXPECT_FALSE(CalcBinCRCs(bin, nullptr));
    // Record 1 finished before the cancel; record 2 onward, the cancelled one included, stays
    // pending.
    EXPECT_FALSE(bin.Records[1]->CRCPending);
    for (size_t i = 2; i < bin.Records.size(); ++i) {
        EXPECT_TRUE(bin.Records[i]->CRCPending) << i;
    }
}

} // namespace
