/*
 * Checks lossless JPEG turns (90, 180 and 270 degree rotations, mirror and flip) against jpegtran
 * run with -trim and -copy all, byte for byte, through both the file path and the in-memory path.
 * Sources come from WriteJpegFixture, and exiv2 adds an EXIF orientation and a comment whose
 * survival is checked after each turn. Refused turns must leave the file byte-identical and the
 * folder listing unchanged. Further tests cover trailing data in sparse files, the memory budget
 * callback, mode and symlink keeping, a forced full disk in a child process, and the marker
 * walker's layout.
 */
#include "imagepack/JpegTransform.h"

#include "imagepack/ImageRead.h"
#include "imagepack/JpegMarkers.h"
#include "platform/FileIo.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Everything in a folder, hidden files included: a refused or failed turn adds nothing.
QStringList Listing(const QString& folder) {
    // Hidden and system entries are listed and . and .. are left out, sorted by name, so two
    // listings compare equal only when no file, temporary or otherwise, was added or removed.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Takes the size from the header as ProbeImageData reports it; a failed probe gives a default
// QSize, which never equals an expected size.
QSize JpegSize(const QByteArray& bytes) {
    TImageInfo info;
    TImageError error = TImageError::None;
    if (!ProbeImageData(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                        info, error)) {
        return {};
    }
    return {info.Width, info.Height};
}

// A 4:2:0 JPEG through libjpeg, with EXIF (orientation 6) and a comment written by exiv2.
QString CameraJpeg(const TTestDir& dir, const QString& name, int width, int height) {
    // exiv2 edits the fixture in place; an empty path is returned when it fails, and callers
    // assert against that.
    const QString path = dir.Write(name, WriteJpegFixture(TestPicture(width, height, 3), 3, false));
    bool ok = false;
    RunTool(QStringLiteral("exiv2"),
            {QStringLiteral("-M"), QStringLiteral("set Exif.Image.Orientation Short 6"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Image.Make Ascii Tavenor"),
             QStringLiteral("-c"), QStringLiteral("turned without loss"), QStringLiteral("mo"),
             path},
            &ok);
    return ok ? path : QString();
}

// Only the value is printed (-Pv) and trimmed of its newline, so a tag set to 6 compares equal to
// "6".
QString Orientation(const QString& path) {
    return QString::fromUtf8(
               RunTool(QStringLiteral("exiv2"), {QStringLiteral("-Pv"), QStringLiteral("-K"),
                                                 QStringLiteral("Exif.Image.Orientation"), path}))
        .trimmed();
}

class JpegTransform : public ::testing::Test {
protected:
    // GTEST_SKIP inside SetUp skips the test body, so every TEST_F in this fixture needs both
    // tools on the PATH.
    void SetUp() override {
        for (const char* tool : {"jpegtran", "exiv2"}) {
            if (!ToolAvailable(QString::fromLatin1(tool))) {
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps)";
            }
        }
    }
    // gtest builds a new fixture for each test, so each test gets its own folder.
    TTestDir dir;
};

// Worked sizes for a 100x75 4:2:0 source with 16-pixel block groups: a 90 degree turn trims the 75
// side to 64, giving 64x100; 270 trims 100 to 96; 180 trims both, giving 96x64; mirror trims only
// the width and flip only the height.
TEST_F(JpegTransform, EveryTurnGivesJpegtransBytes) {
    const QString source = CameraJpeg(dir, QStringLiteral("camera.jpg"), 100, 75);
    ASSERT_FALSE(source.isEmpty());
    const QByteArray original = ReadFileBytes(source);
    // The orientation is still 6 after the turn (checked below), so the EXIF tag is copied
    // unchanged rather than reset.
    ASSERT_EQ(Orientation(source), QStringLiteral("6"));
    ASSERT_EQ(JpegSize(original), QSize(100, 75));
    const struct {
        int Item;
        QStringList Args;
        QSize Size;
    } cases[] = {
        {jtRotate90, {"-rotate", "90"}, {64, 100}},  {jtRotate270, {"-rotate", "270"}, {75, 96}},
        {jtRotate180, {"-rotate", "180"}, {96, 64}}, {jtMirror, {"-flip", "horizontal"}, {96, 75}},
        {jtFlip, {"-flip", "vertical"}, {100, 64}},
    };
    for (const auto& c : cases) {
        // Each case turns a fresh copy of the original, while jpegtran always reads the untouched
        // source, so turns never pile up.
        const QString path = dir.Write(QStringLiteral("turn%1.jpg").arg(c.Item), original);
        bool ok = false;
        const QByteArray expected = RunTool(
            QStringLiteral("jpegtran"), c.Args + QStringList{"-trim", "-copy", "all", source}, &ok);
        ASSERT_TRUE(ok) << c.Item;
        TJpegRefusal refusal = TJpegRefusal::None;
        ASSERT_TRUE(TransformJpegFile(path, c.Item, refusal))
            << c.Item << " " << JpegRefusalText(refusal).toStdString();
        const QByteArray turned = ReadFileBytes(path);
        EXPECT_EQ(turned, expected) << "item " << c.Item;
        EXPECT_EQ(JpegSize(turned), c.Size) << "item " << c.Item;
        EXPECT_EQ(Orientation(path), QStringLiteral("6")) << "item " << c.Item;
        EXPECT_TRUE(turned.contains("turned without loss")) << "item " << c.Item;
        QByteArray inMemory;
        // The in-memory turn must give the same bytes as jpegtran and as the file turn.
        EXPECT_TRUE(TransformJpegData(reinterpret_cast<const uint8_t*>(original.constData()),
                                      size_t(original.size()), c.Item, inMemory, refusal));
        EXPECT_EQ(inMemory, expected) << "item " << c.Item;
    }
}

// A progressive source comes out baseline, as from jpegtran; a side shorter than one block group
// only matters where it must be trimmed: a 90 degree turn trims the bottom, so a narrow tall
// picture turns.
TEST_F(JpegTransform, MoreSourcesTurnAsWithJpegtran) {
    // Progressive 120x90 turned by 90 degrees: the 90 side becomes the width and is trimmed to 80,
    // giving 80x120. Narrow 10x40: 40 is trimmed to 32, while the 10 side is kept, because it
    // needs no trimming in this turn.
    const struct {
        const char* Name;
        QByteArray Bytes;
        QSize Size;
    } cases[] = {
        {"progressive.jpg", WriteJpegFixture(TestPicture(120, 90, 5), 3, true), {80, 120}},
        {"narrow.jpg", WriteJpegFixture(TestPicture(10, 40, 4), 3, false), {32, 10}},
    };
    for (const auto& c : cases) {
        const QString path = dir.Write(QString::fromLatin1(c.Name), c.Bytes);
        bool ok = false;
        const QByteArray expected = RunTool(QStringLiteral("jpegtran"),
                                            {"-rotate", "90", "-trim", "-copy", "all", path}, &ok);
        ASSERT_TRUE(ok) << c.Name;
        TJpegRefusal refusal = TJpegRefusal::None;
        ASSERT_TRUE(TransformJpegFile(path, jtRotate90, refusal)) << c.Name;
        EXPECT_EQ(ReadFileBytes(path), expected) << c.Name;
        // The size is read from jpegtran's output; the equality check above ties ours to it.
        EXPECT_EQ(JpegSize(expected), c.Size) << c.Name;
    }
}

// Each of these would lose or spoil something if written: refused, the file byte-identical and
// nothing new in its folder.
TEST_F(JpegTransform, RefusalsLeaveTheFileAsItWas) {
    const QByteArray photo = WriteJpegFixture(TestPicture(640, 480, 2), 3, false);
    const TJpegLayout layout =
        WalkJpegMarkers(reinterpret_cast<const uint8_t*>(photo.constData()), size_t(photo.size()));
    ASSERT_TRUE(layout.Complete);
    // Two thirds of the file cuts inside the entropy-coded data, with no end marker.
    const qsizetype cut = photo.size() * 2 / 3;
    QByteArray stray = photo;
    // The search for a second DQT starts two bytes past the first, and three stray bytes are put
    // in just before it, between two markers.
    const qsizetype secondDqt =
        stray.indexOf(QByteArray("\xFF\xDB", 2), stray.indexOf("\xFF\xDB") + 2);
    ASSERT_GT(secondDqt, 0);
    stray.insert(secondDqt, "\x01\x02\x03", 3);
    const struct {
        const char* Name;
        QByteArray Bytes;
        int Item;
        mode_t Mode;
        TJpegRefusal Refusal;
    } cases[] = {
        {"tiny.jpg", WriteJpegFixture(TestPicture(10, 10, 1), 3, false), jtRotate90, 0644,
         TJpegRefusal::EdgeTooShort},
        {"tiny180.jpg", WriteJpegFixture(TestPicture(40, 10, 1), 3, false), jtRotate180, 0644,
         TJpegRefusal::EdgeTooShort},
        {"truncated.jpg", photo.left(cut), jtRotate90, 0644, TJpegRefusal::Damaged},
        // Cut short but closed with an end marker: only the library's warning tells.
        {"closed.jpg", photo.left(cut) + QByteArray("\xFF\xD9", 2), jtRotate90, 0644,
         TJpegRefusal::Damaged},
        {"stray.jpg", stray, jtMirror, 0644, TJpegRefusal::Damaged},
        {"motion.jpg", photo + QByteArray("\0\0ftypmp42", 11), jtRotate180, 0644,
         TJpegRefusal::TrailingData},
        {"readonly.jpg", photo, jtRotate90, 0444, TJpegRefusal::ReadOnly},
        {"nowrite.jpg", photo, jtRotate90, 0555, TJpegRefusal::ReadOnly},
        {"picture.png", WritePngFixture(TestPicture(32, 32), 2, 8, false), jtRotate90, 0644,
         TJpegRefusal::NotJpeg},
        {"empty.jpg", QByteArray(), jtFlip, 0644, TJpegRefusal::NotJpeg},
    };
    for (const auto& c : cases) {
        const QString path = dir.Write(QString::fromLatin1(c.Name), c.Bytes);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.Mode), 0);
        // The listing is taken after chmod and before the turn, so only what the turn does is
        // compared.
        const QStringList before = Listing(dir.Path());
        TJpegRefusal refusal = TJpegRefusal::None;
        EXPECT_FALSE(TransformJpegFile(path, c.Item, refusal)) << c.Name;
        EXPECT_EQ(refusal, c.Refusal) << c.Name << ": " << JpegRefusalText(refusal).toStdString();
        EXPECT_FALSE(JpegRefusalText(refusal).isEmpty()) << c.Name;
        EXPECT_EQ(ReadFileBytes(path), c.Bytes) << c.Name;
        EXPECT_EQ(Listing(dir.Path()), before) << c.Name;
        ::chmod(QFile::encodeName(path).constData(), 0644);
    }
}

// Zeros and a trailing FF FF after the image are dropped: the padded file turns into exactly the
// bytes of the clean one.
TEST_F(JpegTransform, ZeroPaddingAfterTheImageIsAccepted) {
    const QByteArray photo = WriteJpegFixture(TestPicture(64, 48, 6), 3, false);
    const QString clean = dir.Write("clean.jpg", photo);
    const QString padded = dir.Write("padded.jpg", photo + QByteArray(300, '\0') + "\xFF\xFF");
    TJpegRefusal refusal = TJpegRefusal::None;
    ASSERT_TRUE(TransformJpegFile(clean, jtFlip, refusal));
    ASSERT_TRUE(TransformJpegFile(padded, jtFlip, refusal))
        << JpegRefusalText(refusal).toStdString();
    EXPECT_EQ(ReadFileBytes(padded), ReadFileBytes(clean));
}

// What follows the picture is looked at past holes of a sparse file: data before, between or after
// them are found; zeros alone (holes included) are padding.
TEST_F(JpegTransform, DataAfterThePictureIsFoundAcrossHoles) {
    const QByteArray photo = WriteJpegFixture(TestPicture(64, 48, 9), 3, false);
    // Resizing grows each file by 1 GiB of zeros, which the file system may keep as a hole; one
    // nonzero byte is then written at DataAt.
    constexpr qint64 kHole = qint64(1) << 30;
    const struct {
        const char* Name;
        qint64 DataAt; // offset after the picture of one byte of data, -1 for none
        bool Refused;
    } cases[] = {
        {"zeros.jpg", -1, false},
        {"atend.jpg", kHole - 1, true},
        {"middle.jpg", kHole / 2 + 12345, true},
        {"first.jpg", 3, true},
    };
    for (const auto& c : cases) {
        const QString path = dir.Write(QString::fromLatin1(c.Name), photo);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(photo.size() + kHole));
            if (c.DataAt >= 0) {
                ASSERT_TRUE(file.seek(photo.size() + c.DataAt));
                ASSERT_EQ(file.write("\x42", 1), 1);
            }
        }
        // Only the picture plus 16 bytes is saved and compared later, so the 1 GiB tail is never
        // read into memory.
        const QByteArray head = ReadFileHead(path, photo.size() + 16);
        TJpegRefusal refusal = TJpegRefusal::None;
        EXPECT_EQ(TransformJpegFile(path, jtMirror, refusal), !c.Refused) << c.Name;
        if (c.Refused) {
            EXPECT_EQ(refusal, TJpegRefusal::TrailingData) << c.Name;
            EXPECT_EQ(QFileInfo(path).size(), photo.size() + kHole) << c.Name;
            EXPECT_EQ(ReadFileHead(path, photo.size() + 16), head) << c.Name;
        } else {
            // An accepted turn drops the zero tail, so the file shrinks far below twice the
            // picture's size.
            EXPECT_LT(QFileInfo(path).size(), photo.size() * 2) << c.Name;
        }
        // Each file is removed at once so the large files do not pile up.
        QFile::remove(path);
    }
}

// Everything a turn holds is asked of the batch's budget once, before the picture is read: the
// picture's bytes, the coefficients of the picture and of its turned copy, and the copy.
TEST_F(JpegTransform, TheTurnAsksTheBudgetForAllItHolds) {
    const QByteArray photo = WriteJpegFixture(TestPicture(640, 480, 5), 3, false, 100);
    const QString path = dir.Write("budget.jpg", photo);
    std::vector<uint64_t> asked;
    TJpegRefusal refusal = TJpegRefusal::None;
    // The callback records every request and returns an empty handle; one request is expected
    // before anything else is held.
    const auto writer = TurnJpegFileBeside(path, jtRotate90, refusal, [&](uint64_t bytes) {
        asked.push_back(bytes);
        return std::shared_ptr<void>();
    });
    ASSERT_TRUE(writer) << JpegRefusalText(refusal).toStdString();
    ASSERT_EQ(asked.size(), 1u);
    // 4:2:0: one and a half coefficients a pixel, two bytes each, in the source and in the copy.
    const uint64_t coefficients = 640 * 480 * 3 / 2 * 2 * 2;
    // On top of the coefficients, at least two and at most eight times the file's size.
    EXPECT_GE(asked[0], coefficients + 2 * uint64_t(photo.size()));
    EXPECT_LE(asked[0], coefficients + 8 * uint64_t(photo.size()));
}

// Mode 0600 is set on the target, and the turn goes through the link; after it the link still
// points at the same file, the file's bytes changed, and its mode is still 0600.
TEST_F(JpegTransform, ModeIsKeptAndALinkStaysALink) {
    const QByteArray photo = WriteJpegFixture(TestPicture(64, 48, 7), 3, false);
    const QString file = dir.Write("private.jpg", photo);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    const QString link = dir.Path("link.jpg");
    ASSERT_TRUE(QFile::link(file, link));
    TJpegRefusal refusal = TJpegRefusal::None;
    ASSERT_TRUE(TransformJpegFile(link, jtRotate180, refusal));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), file);
    EXPECT_NE(ReadFileBytes(file), photo);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Exactly two entries show that no temporary file was left and that the link was not replaced
    // by a regular file.
    EXPECT_EQ(Listing(dir.Path()), (QStringList{"link.jpg", "private.jpg"}));
}

// A full disk, made real by a file-size limit in a child process.
TEST_F(JpegTransform, DiskFullLeavesTheOriginalAndNoTemporaryFile) {
    const QByteArray photo = WriteJpegFixture(TestPicture(640, 480, 8), 3, false, 100);
    const QString path = dir.Write("full.jpg", photo);
    // Exit codes of the child: 2 when the limit could not be set, 1 when the turn wrongly
    // succeeded, 3 for any refusal other than WriteFailed, 0 for the expected failure.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const TFileSizeLimit limit(4096);
        TJpegRefusal refusal = TJpegRefusal::None;
        const bool turned = TransformJpegFile(path, jtRotate90, refusal);
        _exit(!limit.Active ? 2 : turned ? 1 : refusal == TJpegRefusal::WriteFailed ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent checks that the original bytes are intact and that only the target is in the
    // folder.
    EXPECT_EQ(ReadFileBytes(path), photo);
    EXPECT_EQ(Listing(dir.Path()), QStringList{"full.jpg"});
}

// A progressive fixture has more than one scan, and FirstScan points at its first FF DA marker.
TEST(JpegMarkers, LayoutOfAFile) {
    const QByteArray photo = WriteJpegFixture(TestPicture(64, 48, 1), 3, true);
    const auto* data = reinterpret_cast<const uint8_t*>(photo.constData());
    const TJpegLayout layout = WalkJpegMarkers(data, size_t(photo.size()));
    EXPECT_TRUE(layout.Complete);
    EXPECT_FALSE(layout.Malformed);
    EXPECT_FALSE(layout.TrailingData);
    EXPECT_GT(layout.Scans, 1);
    EXPECT_EQ(layout.ImageEnd, size_t(photo.size()));
    ASSERT_GT(layout.FirstScan, 0u);
    EXPECT_EQ(uint8_t(photo[qsizetype(layout.FirstScan)]), 0xFF);
    EXPECT_EQ(uint8_t(photo[qsizetype(layout.FirstScan) + 1]), 0xDA);
    // With true as the third argument the walk stops at the header, so Complete is false but
    // FirstScan is the same; with 1 as a fourth argument it reports Malformed.
    const TJpegLayout header = WalkJpegMarkers(data, size_t(photo.size()), true);
    EXPECT_FALSE(header.Complete);
    EXPECT_EQ(header.FirstScan, layout.FirstScan);
    EXPECT_TRUE(WalkJpegMarkers(data, size_t(photo.size()), false, 1).Malformed);
}

} // namespace
