// Stepping through GIF animations: every frame the cursor composes after the one before must be
// the frame a fresh read composes from the start, and the frame ImageMagick's coalescing gives.
#include "imagepack/GifFormat.h"
#include "imagepack/ImageRead.h"
#include "imagepack/LibraryFormats.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/TestFiles.h"

#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>
#include <png.h>

namespace {

const uint8_t* Bytes(const QByteArray& a) {
    return reinterpret_cast<const uint8_t*>(a.constData());
}

QImage FreshFrame(const QByteArray& gif, int frame, TImageError& error) {
    TReadOptions options;
    options.Frame = frame;
    QImage image;
    TImageInfo info;
    ReadGif(Bytes(gif), size_t(gif.size()), options, image, info, error);
    return image;
}

// ImageMagick's coalesced frames of a GIF; empty when the tool is missing or fails.
std::vector<QImage> CoalescedByImageMagick(const QByteArray& gif) {
    const QString convert = QStringLiteral("/usr/bin/convert");
    if (!QFileInfo::exists(convert)) {
        return {};
    }
    TTestDir dir;
    const QString in = dir.Write(QStringLiteral("anim.gif"), gif);
    QProcess p;
    p.start(convert, {in, QStringLiteral("-coalesce"), dir.Path(QStringLiteral("frame-%d.png"))});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        return {};
    }
    std::vector<QImage> frames;
    for (;;) {
        const QImage frame(dir.Path(QStringLiteral("frame-%1.png").arg(frames.size())));
        if (frame.isNull()) {
            return frames;
        }
        frames.push_back(frame);
    }
}

// Pixels where our frame and ImageMagick's differ. ImageMagick clears a disposed area to
// transparent; the format's rule is the screen's background colour, which a picture without any
// transparency shows (it has no alpha to clear to), so there either is right.
int DifferingPixels(const QImage& ours, const QImage& magick, QRgb background) {
    const QImage a = ours.convertToFormat(QImage::Format_ARGB32);
    const QImage b = magick.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != b.size()) {
        return -1;
    }
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const bool same = qAlpha(q) == 0
                                  ? qAlpha(p) == 0 || (!ours.hasAlphaChannel() && p == background)
                                  : p == q;
            differing += same ? 0 : 1;
        }
    }
    return differing;
}

struct TDisposalCase {
    const char* name;
    std::vector<TGifFrame> frames;
};

// Frames of a 16 x 12 screen: left, top, width, height, colour, delay, disposal, transparent.
const TDisposalCase kDisposalCases[] = {
    {"keep", {{0, 0, 16, 12, 1, 5}, {2, 2, 6, 5, 2, 5, 1}, {8, 4, 6, 6, 3, 5, 0}}},
    {"background",
     {{0, 0, 16, 12, 1, 5, 2}, {2, 2, 6, 5, 2, 5, 2}, {4, 3, 9, 8, 3, 5, 2}, {1, 1, 3, 3, 2, 5}}},
    {"previous",
     {{0, 0, 16, 12, 1, 5}, {2, 2, 6, 5, 2, 5, 3}, {4, 3, 9, 8, 3, 5, 3}, {1, 6, 5, 3, 2, 5}}},
    {"previous after background",
     {{0, 0, 16, 12, 1, 5}, {2, 2, 6, 5, 2, 5, 2}, {3, 1, 8, 8, 3, 5, 3}, {0, 0, 4, 4, 2, 5}}},
    // A transparent index: the canvas has alpha, and cleared areas become transparent.
    {"transparent",
     {{0, 0, 16, 12, 1, 5, 0},
      {2, 2, 6, 5, 2, 5, 2, 2},
      {4, 3, 9, 8, 3, 5, 3, 0},
      {1, 1, 14, 10, 2, 5, 0, 2}}},
    {"transparent first frame",
     {{0, 0, 16, 12, 1, 5, 2, 1}, {5, 5, 4, 4, 2, 5, 3}, {6, 2, 3, 9, 3, 5, 0}}},
};

TEST(GifFormat, SteppedFramesMatchFreshReadsAndImageMagick) {
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/convert"))) {
        std::printf("ImageMagick is not installed: frames are compared with fresh reads only\n");
    }
    for (const TDisposalCase& c : kDisposalCases) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(c.name + std::string(interlaced ? " interlaced" : ""));
            const QByteArray gif = WriteGifFixture(16, 12, c.frames, interlaced);
            const int frames = int(c.frames.size());
            TGifCursor cursor;
            TImageInfo info;
            TImageError error = TImageError::None;
            ASSERT_TRUE(cursor.Open(Bytes(gif), size_t(gif.size()), TReadOptions(), info, error));
            EXPECT_EQ(info.FrameCount, frames);
            const std::vector<QImage> oracle = CoalescedByImageMagick(gif);
            if (QFileInfo::exists(QStringLiteral("/usr/bin/convert"))) {
                ASSERT_EQ(int(oracle.size()), frames);
            }
            std::vector<QImage> stepped;
            for (int f = 0; f < frames; ++f) {
                SCOPED_TRACE(f);
                QImage image;
                ASSERT_TRUE(cursor.Seek(f, image, error));
                EXPECT_EQ(cursor.Frame(), f);
                const QImage fresh = FreshFrame(gif, f, error);
                EXPECT_EQ(image, fresh);
                if (!oracle.empty()) {
                    EXPECT_EQ(DifferingPixels(image, oracle[size_t(f)], kGifPalette[0]), 0);
                }
                stepped.push_back(image);
            }
            // The pictures handed out stay as they were while the cursor goes on; going back
            // starts over and gives the same frames again.
            for (int f : {1, 0, frames - 1, frames - 1, 1}) {
                SCOPED_TRACE(f);
                QImage image;
                ASSERT_TRUE(cursor.Seek(f, image, error));
                EXPECT_EQ(image, stepped[size_t(f)]);
                EXPECT_EQ(image, FreshFrame(gif, f, error));
            }
            QImage beyond;
            EXPECT_FALSE(cursor.Seek(frames, beyond, error));
            EXPECT_EQ(error, TImageError::Damaged);
            EXPECT_TRUE(beyond.isNull());
        }
    }
}

TEST(GifFormat, CursorStartsOverAfterADamagedFrame) {
    const QByteArray whole =
        WriteGifFixture(16, 12, {{0, 0, 16, 12, 1, 5}, {2, 2, 6, 5, 2, 5}, {0, 0, 16, 12, 3, 5}});
    // Cut inside the last frame's pixel data.
    const QByteArray cut = whole.left(whole.size() - 6);
    TGifCursor cursor;
    TImageInfo info;
    TImageError error = TImageError::None;
    ASSERT_TRUE(cursor.Open(Bytes(cut), size_t(cut.size()), TReadOptions(), info, error));
    QImage image;
    ASSERT_TRUE(cursor.Seek(1, image, error));
    EXPECT_FALSE(cursor.Seek(2, image, error));
    EXPECT_EQ(error, TImageError::Damaged);
    EXPECT_TRUE(image.isNull());
    ASSERT_TRUE(cursor.Seek(1, image, error));
    EXPECT_EQ(image, FreshFrame(whole, 1, error));
}

// The work limit bounds one call: a fresh read of a late frame of a long animation is refused,
// while stepping to it frame by frame never decodes more than one frame a call.
TEST(GifFormat, WorkLimitCountsTheFramesOfOneCall) {
    std::vector<TGifFrame> frames;
    for (int i = 0; i < 70; ++i) {
        frames.push_back({0, 0, 16, 12, 1 + i % 3, 5});
    }
    const QByteArray gif = WriteGifFixture(16, 12, frames);
    TReadOptions options;
    options.MaxPixels = 16 * 12; // the limit passes after 64 whole frames
    options.Frame = 69;
    QImage image;
    TImageInfo info;
    TImageError error = TImageError::None;
    EXPECT_FALSE(ReadGif(Bytes(gif), size_t(gif.size()), options, image, info, error));
    EXPECT_EQ(error, TImageError::TooLarge);

    TGifCursor cursor;
    ASSERT_TRUE(cursor.Open(Bytes(gif), size_t(gif.size()), options, info, error));
    for (int f = 0; f < 70; ++f) {
        ASSERT_TRUE(cursor.Seek(f, image, error)) << f;
    }
    EXPECT_EQ(image.pixel(5, 5), kGifPalette[1 + 69 % 3]);
}

// The frame reader keeps the decoder only while the file is the same: a file replaced between two
// frames is read again.
TEST(GifFormat, FrameReaderFollowsAReplacedFile) {
    const QByteArray first =
        WriteGifFixture(16, 12, {{0, 0, 16, 12, 1, 5}, {2, 2, 6, 5, 2, 5}, {4, 4, 2, 2, 3, 5}});
    const QByteArray second = WriteGifFixture(
        20, 10, {{0, 0, 20, 10, 3, 5}, {1, 1, 6, 5, 1, 5}, {4, 4, 2, 2, 2, 5}, {0, 0, 2, 2, 1, 5}});
    TTestDir dir;
    const QString path = dir.Write(QStringLiteral("anim.gif"), first);
    TFrameReader reader;
    TReadOptions options;
    QImage image;
    TImageInfo info;
    TImageError error = TImageError::None;
    for (int f = 0; f < 3; ++f) {
        options.Frame = f;
        ASSERT_TRUE(reader.ReadFile(path, options, image, info, error));
        EXPECT_EQ(image, FreshFrame(first, f, error));
        EXPECT_EQ(info.FrameCount, 3);
    }
    dir.Write(QStringLiteral("anim.gif"), second);
    options.Frame = 1;
    ASSERT_TRUE(reader.ReadFile(path, options, image, info, error));
    EXPECT_EQ(image, FreshFrame(second, 1, error));
    EXPECT_EQ(info.FrameCount, 4);

    // Bytes in memory: the same bytes continue, other bytes start over.
    options.Frame = 2;
    ASSERT_TRUE(reader.ReadData(first, options, image, info, error));
    EXPECT_EQ(image, FreshFrame(first, 2, error));
    options.Frame = 3;
    ASSERT_TRUE(reader.ReadData(second, options, image, info, error));
    EXPECT_EQ(image, FreshFrame(second, 3, error));

    // A file of another format, and one that is not there.
    const QString png = dir.Write(QStringLiteral("still.png"),
                                  WritePngFixture(TestPicture(8, 6), PNG_COLOR_TYPE_RGB, 8, false));
    options.Frame = 0;
    ASSERT_TRUE(reader.ReadFile(png, options, image, info, error));
    EXPECT_EQ(info.Type, ioPNG);
    EXPECT_FALSE(
        reader.ReadFile(dir.Path(QStringLiteral("gone.gif")), options, image, info, error));
    EXPECT_EQ(error, TImageError::CannotOpen);
    EXPECT_TRUE(image.isNull());
}

} // namespace

namespace {

// A playing animation's next frame reports no progress (a gauge would flash at every step); the
// first read and a jump do.
TEST(GifFormat, FrameReaderReportsProgressForJumpsOnly) {
    const QByteArray gif = WriteGifFixture(
        16, 12, {{0, 0, 16, 12, 1, 5}, {2, 2, 6, 5, 2, 5}, {4, 4, 2, 2, 3, 5}, {0, 0, 2, 2, 1, 5}});
    TFrameReader reader;
    std::vector<int> reported;
    TReadOptions options;
    options.Progress = [&reported](int percent) { reported.push_back(percent); };
    QImage image;
    TImageInfo info;
    TImageError error = TImageError::None;
    const auto read = [&](int frame) {
        reported.clear();
        options.Frame = frame;
        EXPECT_TRUE(reader.ReadData(gif, options, image, info, error)) << frame;
        return reported.empty() ? -1 : reported.back();
    };
    EXPECT_EQ(read(0), 100);
    EXPECT_EQ(read(1), -1);
    EXPECT_EQ(read(2), -1);
    EXPECT_EQ(read(0), 100);
    EXPECT_EQ(read(3), 100);
}

} // namespace
