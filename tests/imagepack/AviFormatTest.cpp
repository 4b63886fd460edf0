// AVI files made by FFmpeg's encoders and muxer, read through the image layer and compared pixel
// by pixel with the ffmpeg command's own decode; damaged and hostile variants stay within a small
// budget of memory and time in a child process.
#include "imagepack/ImageLimits.h"
#include "imagepack/ImageRead.h"
#include "imagepack/LibraryFormats.h"
#include "imagepack/Thumbnail.h"
#include "platform/ByteOrder.h"
#include "tests/imagepack/AviFixtures.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// Frames `frames` (in increasing order) as the ffmpeg command decodes them in one pass, in 24-bit
// RGB; empty when it does not give them all.
std::vector<QImage> FfmpegFrames(const QString& path, const std::vector<int>& frames, int width,
                                 int height) {
    QStringList select;
    for (const int frame : frames) {
        select << QStringLiteral("eq(n\\,%1)").arg(frame);
    }
    bool ok = false;
    const QByteArray rgb = RunTool(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-nostdin", "-i", path, "-vf",
         QStringLiteral("select=") + select.join(QLatin1Char('+')), "-fps_mode", "passthrough",
         "-frames:v", QString::number(frames.size()), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
        &ok);
    const qsizetype frameBytes = qsizetype(width) * height * 3;
    if (!ok || rgb.size() != frameBytes * qsizetype(frames.size())) {
        return {};
    }
    std::vector<QImage> images;
    for (size_t i = 0; i < frames.size(); ++i) {
        QImage image(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y) {
            std::memcpy(image.scanLine(y),
                        rgb.constData() + qsizetype(i) * frameBytes + qsizetype(y) * width * 3,
                        size_t(width) * 3);
        }
        images.push_back(std::move(image));
    }
    return images;
}

QImage FfmpegFrame(const QString& path, int frame, int width, int height) {
    std::vector<QImage> images = FfmpegFrames(path, {frame}, width, height);
    return images.empty() ? QImage() : std::move(images.front());
}

QImage ReadFrame(const QString& path, int frame, TImageInfo& info, TImageError& error) {
    TReadOptions options;
    options.Frame = frame;
    QImage image;
    ReadImageFile(path, options, image, info, error);
    return image;
}

struct TTableCase {
    const char* Name;
    TAviFixture Fixture;
    int Tolerance; // largest channel difference from ffmpeg's decode
    const char* Compression;
};

} // namespace

TEST(AviFormat, FramesMatchTheFfmpegDecode) {
    ASSERT_TRUE(ToolAvailable(QStringLiteral("ffmpeg")));
    const TTableCase cases[] = {
        {"mjpeg one frame", {TAviCodec::Mjpeg, 37, 23, 1}, 4, "MJPEG"},
        {"mjpeg fifteen frames", {TAviCodec::Mjpeg, 53, 31, 15}, 4, "MJPEG"},
        {"raw one frame", {TAviCodec::Raw, 37, 23, 1}, 0, "uncompressed"},
        {"raw fifteen frames", {TAviCodec::Raw, 21, 9, 15}, 0, "uncompressed"},
        {"mpeg-4 from a key frame", {TAviCodec::Mpeg4, 48, 32, 15, 5}, 4, "MPEG-4"},
        {"h264 from a key frame", {TAviCodec::H264, 48, 32, 15, 5}, 4, "H.264"},
    };
    TTestDir dir;
    for (const TTableCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray avi = WriteAviFixture(c.Fixture);
        ASSERT_FALSE(avi.isEmpty());
        const QString path = dir.Write(QStringLiteral("clip.avi"), avi);
        TImageInfo info;
        TImageError error = TImageError::None;
        ASSERT_TRUE(ProbeImageFile(path, info, error));
        EXPECT_EQ(info.Type, ioAVI);
        EXPECT_EQ(info.Width, c.Fixture.Width);
        EXPECT_EQ(info.Height, c.Fixture.Height);
        EXPECT_EQ(info.FrameCount, c.Fixture.Frames);
        EXPECT_EQ(info.BitsPerSample * info.SamplesPerPixel, 24);
        EXPECT_EQ(info.Compression, QString::fromLatin1(c.Compression));
        EXPECT_EQ(ImageFormatText(info.Type), QStringLiteral("avi"));
        for (const int frame : {0, 7, c.Fixture.Frames - 1}) {
            if (frame >= c.Fixture.Frames) {
                continue;
            }
            SCOPED_TRACE(frame);
            const QImage expected = FfmpegFrame(path, frame, c.Fixture.Width, c.Fixture.Height);
            ASSERT_FALSE(expected.isNull());
            TImageInfo readInfo;
            const QImage image = ReadFrame(path, frame, readInfo, error);
            ASSERT_FALSE(image.isNull()) << int(error);
            EXPECT_EQ(image.format(), QImage::Format_RGB888);
            EXPECT_EQ(readInfo.FrameCount, c.Fixture.Frames);
            EXPECT_LE(MaxChannelDifference(image, expected), c.Tolerance);
            // Frames are 16 blue levels apart: a neighbour would pass no tolerance above.
            if (frame > 0) {
                const QImage before =
                    FfmpegFrame(path, frame - 1, c.Fixture.Width, c.Fixture.Height);
                EXPECT_GT(MaxChannelDifference(image, before), c.Tolerance + 4);
            }
        }
        // The same bytes in memory (a decrypted stream) read alike.
        const QImage fromFile = ReadFrame(path, c.Fixture.Frames - 1, info, error);
        QImage fromMemory;
        TImageInfo memoryInfo;
        TReadOptions options;
        options.Frame = c.Fixture.Frames - 1;
        ASSERT_TRUE(ReadImageData(reinterpret_cast<const uint8_t*>(avi.constData()),
                                  size_t(avi.size()), options, fromMemory, memoryInfo, error));
        EXPECT_EQ(fromMemory, fromFile);
        EXPECT_EQ(memoryInfo.FrameCount, c.Fixture.Frames);
        // A frame past the last is refused.
        options.Frame = c.Fixture.Frames;
        EXPECT_FALSE(ReadImageFile(path, options, fromMemory, memoryInfo, error));
        EXPECT_EQ(error, TImageError::Damaged);
        EXPECT_TRUE(fromMemory.isNull());
    }
}

TEST(AviFormat, ThumbnailIsTheFirstFrame) {
    TTestDir dir;
    const QString path =
        dir.Write(QStringLiteral("clip.avi"), WriteAviFixture({TAviCodec::Raw, 240, 120, 15}));
    QImage thumbnail;
    TImageInfo info;
    TImageError error = TImageError::None;
    ASSERT_TRUE(MakeThumbnail(path, QSize(120, 90), rfFastLinear, thumbnail, info, error));
    EXPECT_EQ(thumbnail.size(), QSize(120, 60));
    EXPECT_EQ(info.Type, ioAVI);
    const QImage first = ReadFrame(path, 0, info, error);
    EXPECT_EQ(thumbnail, ThumbnailOf(first, QSize(120, 90), rfFastLinear));
    EXPECT_NE(thumbnail,
              ThumbnailOf(ReadFrame(path, 1, info, error), QSize(120, 90), rfFastLinear));
}

TEST(AviFormat, FrameCountComesFromTheIndexAndLiesInsideTheFile) {
    TTestDir dir;
    QByteArray avi = WriteAviFixture({TAviCodec::Mjpeg, 32, 16, 15});
    const TAviLayout layout = AviLayoutOf(avi);
    ASSERT_GT(layout.Index, 0);
    // The eighth index entry (16 bytes each, after the chunk's 8-byte header) points far past the
    // end: the frames before it are the ones the file holds.
    const int entry = layout.Index + 8 + 7 * 16;
    StoreLe32(reinterpret_cast<uint8_t*>(avi.data()) + entry + 8, 0x7FFFFF00);
    const QString path = dir.Write(QStringLiteral("clip.avi"), avi);
    TImageInfo info;
    TImageError error = TImageError::None;
    ASSERT_TRUE(ProbeImageFile(path, info, error));
    EXPECT_EQ(info.FrameCount, 7);
    EXPECT_FALSE(ReadFrame(path, 0, info, error).isNull());
    EXPECT_FALSE(ReadFrame(path, 6, info, error).isNull());
}

TEST(AviFormat, CodecsOutsideTheSetAreDamaged) {
    TTestDir dir;
    QByteArray avi = WriteAviFixture({TAviCodec::Mjpeg, 32, 16, 3});
    const TAviLayout layout = AviLayoutOf(avi);
    // The stream header's handler and the bitmap header's compression name a codec FFmpeg has
    // (Cinepak) but that is not on the list.
    avi.replace(layout.StreamHeader + 12, 4, "cvid");
    avi.replace(layout.StreamFormat + 8 + 16, 4, "cvid");
    const QString path = dir.Write(QStringLiteral("clip.avi"), avi);
    TImageInfo info;
    TImageError error = TImageError::None;
    EXPECT_FALSE(ProbeImageFile(path, info, error));
    EXPECT_EQ(error, TImageError::Damaged);
    EXPECT_TRUE(ReadFrame(path, 0, info, error).isNull());
    EXPECT_EQ(error, TImageError::Damaged);
}

TEST(AviFormat, FramesFarFromTheirKeyFrameRead) {
    // One key frame, then over a thousand predicted frames: the last one is decoded all the way.
    TTestDir dir;
    const int frames = 1010;
    const QString path = dir.Write(QStringLiteral("long.avi"),
                                   WriteAviFixture({TAviCodec::Mpeg4, 16, 16, frames, frames}));
    TImageInfo info;
    TImageError error = TImageError::None;
    ASSERT_TRUE(ProbeImageFile(path, info, error));
    ASSERT_EQ(info.FrameCount, frames);
    const QImage last = ReadFrame(path, frames - 1, info, error);
    ASSERT_FALSE(last.isNull()) << int(error);
    EXPECT_LE(MaxChannelDifference(last, FfmpegFrame(path, frames - 1, 16, 16)), 4);
}

namespace {

// A full-HD H.264 clip of 250 frames with one key frame, made once for the tests below.
constexpr int kLongClipFrames = 250;
const QByteArray& LongH264Clip() {
    static const QByteArray clip =
        WriteAviFixture({TAviCodec::H264, 1920, 1080, kLongClipFrames, kLongClipFrames});
    return clip;
}

} // namespace

TEST(AviFormat, EveryFrameOfAClipWithOneKeyFrameReads) {
    ASSERT_TRUE(ToolAvailable(QStringLiteral("ffmpeg")));
    TTestDir dir;
    ASSERT_FALSE(LongH264Clip().isEmpty());
    const QString path = dir.Write(QStringLiteral("long.avi"), LongH264Clip());
    TImageInfo info;
    TImageError error = TImageError::None;
    ASSERT_TRUE(ProbeImageFile(path, info, error));
    EXPECT_EQ(info.FrameCount, kLongClipFrames);
    EXPECT_EQ(info.Compression, "H.264");
    const std::vector<QImage> expected =
        FfmpegFrames(path, {0, 124, 125, kLongClipFrames - 2, kLongClipFrames - 1}, 1920, 1080);
    ASSERT_EQ(expected.size(), 5u);
    // As the preview reads them, stepping through one open file: each read decodes on from the
    // frame read before (25 frames a step keeps each read far within its time on a loaded
    // machine).
    TFrameReader reader;
    const uint64_t opened = AviFilesOpened();
    std::vector<int> steps;
    for (int frame = 0; frame < kLongClipFrames - 1; frame += 25) {
        steps.push_back(frame);
    }
    steps.push_back(kLongClipFrames - 1);
    for (const int frame : steps) {
        SCOPED_TRACE(frame);
        TReadOptions options;
        options.Frame = frame;
        QImage image;
        ASSERT_TRUE(reader.ReadFile(path, options, image, info, error)) << int(error);
        EXPECT_EQ(info.FrameCount, kLongClipFrames);
        const int at = frame == 0 ? 0 : frame == 125 ? 2 : frame == kLongClipFrames - 1 ? 4 : -1;
        if (at >= 0) {
            EXPECT_LE(MaxChannelDifference(image, expected[size_t(at)]), 4);
        }
        if (at > 0) {
            EXPECT_GT(MaxChannelDifference(image, expected[size_t(at - 1)]), 8);
        }
    }
    EXPECT_EQ(AviFilesOpened(), opened + 1);
}

TEST(AviFormat, AVideoInMemoryStaysOpenBetweenFrames) {
    // The decrypted bytes of a protected clip, stepped through as the preview does, beside a read
    // of each frame on its own.
    const QByteArray clip = WriteAviFixture({TAviCodec::Mpeg4, 48, 32, 15, 15});
    ASSERT_FALSE(clip.isEmpty());
    TFrameReader reader;
    const uint64_t opened = AviFilesOpened();
    for (int frame = 0; frame < 15; ++frame) {
        SCOPED_TRACE(frame);
        TReadOptions options;
        options.Frame = frame;
        QImage stepped, alone;
        TImageInfo info;
        TImageError error = TImageError::None;
        ASSERT_TRUE(reader.ReadData(clip, options, stepped, info, error));
        EXPECT_EQ(info.FrameCount, 15);
        ASSERT_TRUE(ReadImageData(reinterpret_cast<const uint8_t*>(clip.constData()),
                                  size_t(clip.size()), options, alone, info, error));
        EXPECT_EQ(stepped, alone);
    }
    // Each read on its own opens the clip; the stepping reader opened it once.
    EXPECT_EQ(AviFilesOpened(), opened + 15 + 1);
}

TEST(AviFormat, AFrameTooSlowToReachIsNotDamaged) {
    TTestDir dir;
    ASSERT_FALSE(LongH264Clip().isEmpty());
    const QString path = dir.Write(QStringLiteral("long.avi"), LongH264Clip());
    TFrameReader reader;
    TReadOptions options;
    QImage image;
    TImageInfo info;
    TImageError error = TImageError::None;
    ASSERT_TRUE(reader.ReadFile(path, options, image, info, error));
    options.Frame = kLongClipFrames - 1;
    {
        // Far less time than 249 frames' decode takes.
        const TScopedAviDeadline brief(1);
        EXPECT_FALSE(reader.ReadFile(path, options, image, info, error));
        EXPECT_EQ(error, TImageError::TooSlow);
        EXPECT_TRUE(image.isNull());
        EXPECT_EQ(info.FrameCount, kLongClipFrames);
    }
    // The file is not given up: with the usual time the next frames read.
    options.Frame = 24;
    ASSERT_TRUE(reader.ReadFile(path, options, image, info, error)) << int(error);
    EXPECT_LE(MaxChannelDifference(image, FfmpegFrame(path, 24, 1920, 1080)), 4);
}

TEST(AviFormat, ThumbnailsOfFramesAboveTheThumbnailLimitAreReduced) {
    // Larger than a thumbnail's pixel budget: decoded (by MJPEG's own reduction where it has one)
    // and reduced, as a JPEG of that size is.
    const struct {
        const char* Name;
        TAviFixture Fixture;
    } cases[] = {
        {"mjpeg 8000 x 8000", {TAviCodec::Mjpeg, 8000, 8000, 1}},
        {"raw 6000 x 6000", {TAviCodec::Raw, 6000, 6000, 1}},
    };
    // Reading a 108 MB frame takes about a second on a loaded machine; the time limit is not what
    // this checks.
    const TScopedAviDeadline patient(20000);
    TTestDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_GT(uint64_t(c.Fixture.Width) * uint64_t(c.Fixture.Height), kThumbnailMaxPixels);
        const QString path = dir.Write(QStringLiteral("large.avi"), WriteAviFixture(c.Fixture));
        QImage thumbnail;
        TImageInfo info;
        TImageError error = TImageError::None;
        ASSERT_TRUE(MakeThumbnail(path, QSize(120, 90), rfLanczos3, thumbnail, info, error))
            << int(error);
        EXPECT_EQ(thumbnail.size(), QSize(90, 90));
        EXPECT_EQ(info.Width, c.Fixture.Width);
        EXPECT_EQ(info.Height, c.Fixture.Height);
        // The picture's red rises from left to right and its green from top to bottom.
        const QImage rgb = thumbnail.convertToFormat(QImage::Format_RGB888);
        for (const int at : {10, 45, 80}) {
            const QColor across = rgb.pixelColor(at, 45);
            const QColor down = rgb.pixelColor(45, at);
            EXPECT_NEAR(across.red(), (at + 0.5) * 255 / 90, 10) << at;
            EXPECT_NEAR(down.green(), (at + 0.5) * 255 / 90, 10) << at;
        }
    }
}

TEST(AviFormat, FramesOfAnotherCodingUnderTheTagOfNoneAreNamed) {
    // The stream says uncompressed while its frames are shorter: the probe says what they are
    // and that they are not read.
    QByteArray mjpegUntagged = WriteAviFixture({TAviCodec::Mjpeg, 32, 16, 3});
    const TAviLayout layout = AviLayoutOf(mjpegUntagged);
    mjpegUntagged.replace(layout.StreamHeader + 12, 4, QByteArray(4, '\0'));
    mjpegUntagged.replace(layout.StreamFormat + 8 + 16, 4, QByteArray(4, '\0'));
    const struct {
        const char* Name;
        QByteArray Bytes;
        const char* Compression;
    } cases[] = {
        {"QuickTime Animation", WriteAviFixture({TAviCodec::QtrleTagZero, 2048, 8, 3}),
         "QuickTime Animation (not readable)"},
        {"MJPEG without its tag", mjpegUntagged, "unknown coding (not readable)"},
    };
    TTestDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(c.Bytes.isEmpty());
        const QString path = dir.Write(QStringLiteral("clip.avi"), c.Bytes);
        TImageInfo info;
        TImageError error = TImageError::None;
        ASSERT_TRUE(ProbeImageFile(path, info, error));
        EXPECT_EQ(info.Compression, QString::fromLatin1(c.Compression));
        EXPECT_EQ(ImageFileTypeText(info),
                  QStringLiteral("Video for Windows (AVI) ") + QString::fromLatin1(c.Compression));
        EXPECT_EQ(info.FrameCount, 3);
        EXPECT_TRUE(ReadFrame(path, 0, info, error).isNull());
        EXPECT_EQ(error, TImageError::Unsupported);
    }
}

TEST(AviFormat, VideoFilesAreNeverLoadedWhole) {
    TTestDir dir;
    const QString path =
        dir.Write(QStringLiteral("clip.avi"), WriteAviFixture({TAviCodec::Raw, 32, 16, 15}));
    QByteArray bytes;
    TImageError error = TImageError::None;
    EXPECT_FALSE(LoadImageFileBytes(path, bytes, error));
    EXPECT_EQ(error, TImageError::Unsupported);
    EXPECT_TRUE(bytes.isEmpty());
}

namespace {

// What a call ended with, as a number the child hands back: 0 read, else 1 + the error.
int Outcome(bool ok, TImageError error) {
    return ok ? 0 : 1 + int(error);
}

// Probe, frames 0 and 7 and the thumbnail of a file, each in a child process held to this much
// processor time (past it the child is killed and does not finish).
std::vector<TChildCost> CostsOf(const QString& path, rlim_t cpuSeconds = 1) {
    std::vector<TChildCost> costs;
    const auto limited = [cpuSeconds](const std::function<int()>& work) {
        return RunInChild([&] {
            const rlimit limit{cpuSeconds, cpuSeconds};
            setrlimit(RLIMIT_CPU, &limit);
            return work();
        });
    };
    costs.push_back(limited([&] {
        TImageInfo info;
        TImageError error = TImageError::None;
        const bool ok = ProbeImageFile(path, info, error);
        return Outcome(ok, error);
    }));
    for (const int frame : {0, 7}) {
        costs.push_back(limited([&] {
            TImageInfo info;
            TImageError error = TImageError::None;
            const bool ok = !ReadFrame(path, frame, info, error).isNull();
            return Outcome(ok, error);
        }));
    }
    costs.push_back(limited([&] {
        TImageInfo info;
        TImageError error = TImageError::None;
        QImage thumbnail;
        const bool ok = MakeThumbnail(path, QSize(120, 90), rfLanczos3, thumbnail, info, error);
        return Outcome(ok, error);
    }));
    return costs;
}

struct THostileAvi {
    const char* Name;
    QByteArray Bytes;
    std::vector<int> Outcomes; // probe, frame 0, frame 7, thumbnail; -1: any
};

constexpr int kRead = 0;
constexpr int kDamaged = 1 + int(TImageError::Damaged);
constexpr int kTooLarge = 1 + int(TImageError::TooLarge);
constexpr int kAny = -1;

std::vector<THostileAvi> HostileAvis() {
    const QByteArray clip = WriteAviFixture({TAviCodec::Mjpeg, 64, 48, 15});
    const TAviLayout layout = AviLayoutOf(clip);
    const auto patched32 = [&](QByteArray bytes, std::initializer_list<int> offsets,
                               uint32_t value) {
        for (const int offset : offsets) {
            StoreLe32(reinterpret_cast<uint8_t*>(bytes.data()) + offset, value);
        }
        return bytes;
    };
    std::vector<THostileAvi> cases;
    for (const int keep : {12, 100, int(clip.size() / 2), layout.Index + 40}) {
        cases.push_back({"truncated", clip.left(keep), {kAny, kAny, kAny, kAny}});
    }
    // Without its index, a header that claims 2^31 frames.
    const QByteArray unindexed = clip.left(layout.Index);
    cases.push_back(
        {"2^31 frames claimed",
         patched32(unindexed, {layout.MainHeader + 8 + 16, layout.StreamHeader + 8 + 32},
                   0x80000000u),
         {kDamaged, kDamaged, kDamaged, kDamaged}});
    // With its index, the claim gives way to the frames indexed.
    cases.push_back(
        {"2^31 frames claimed, indexed",
         patched32(clip, {layout.MainHeader + 8 + 16, layout.StreamHeader + 8 + 32}, 0x80000000u),
         {kRead, kRead, kRead, kRead}});
    cases.push_back({"65535 x 65535 pixels",
                     patched32(clip,
                               {layout.MainHeader + 8 + 32, layout.MainHeader + 8 + 36,
                                layout.StreamFormat + 8 + 4, layout.StreamFormat + 8 + 8},
                               65535),
                     {kAny, kTooLarge, kTooLarge, kTooLarge}});
    // Every index entry points past the end: the count is what lies inside the file.
    QByteArray pastEnd = clip;
    for (int i = 0; i < 15; ++i) {
        StoreLe32(reinterpret_cast<uint8_t*>(pastEnd.data()) + layout.Index + 8 + i * 16 + 8,
                  0x7FFFFF00u + uint32_t(i));
    }
    cases.push_back({"index past the end", pastEnd, {kRead, kAny, kAny, kAny}});
    // An index chunk that claims four gigabytes.
    cases.push_back({"index of 4 GiB claimed",
                     patched32(clip, {layout.Index + 4}, 0xFFFFFFF0u),
                     {kAny, kAny, kAny, kAny}});
    return cases;
}

} // namespace

TEST(AviFormat, DamagedFilesStayWithinTheirBudget) {
    TTestDir dir;
    for (const THostileAvi& c : HostileAvis()) {
        SCOPED_TRACE(c.Name);
        SCOPED_TRACE(c.Bytes.size());
        const QString path = dir.Write(QStringLiteral("hostile.avi"), c.Bytes);
        const std::vector<TChildCost> costs = CostsOf(path);
        for (size_t i = 0; i < costs.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(costs[i].Finished);
            EXPECT_LT(costs[i].PeakBytes, 64 * kMiB);
            if (c.Outcomes[i] != kAny) {
                EXPECT_EQ(costs[i].Result, c.Outcomes[i]);
            } else {
                EXPECT_TRUE(costs[i].Result == kRead || costs[i].Result == kDamaged)
                    << costs[i].Result;
            }
        }
    }
}

TEST(AviFormat, BytesAfterTheRiffChunkAreNeverRead) {
    // A clip followed by a sparse gigabyte: probe, frames and thumbnail stay small and quick.
    TTestDir dir;
    const QString path =
        dir.Write(QStringLiteral("clip.avi"), WriteAviFixture({TAviCodec::Mjpeg, 64, 48, 15}));
    {
        QFile file(path);
        ASSERT_TRUE(file.resize(qint64(kGiB)));
    }
    for (const TChildCost& cost : CostsOf(path)) {
        ASSERT_TRUE(cost.Finished);
        EXPECT_EQ(cost.Result, kRead);
        EXPECT_LT(cost.PeakBytes, 64 * kMiB);
    }
}

namespace {

// A text list whose one item claims `claim` bytes; with `present`, the claimed bytes are there (a
// sparse hole), else the file ends long before.
TAviPiece TextClaim(uint32_t claim, bool present) {
    return {"LIST" + Le32(claim + 12) + "INFO" + "ISFT" + Le32(claim), present ? claim : 0};
}

// Legacy index entries of the first video stream pointing by turns at the frames of `clip` (their
// offsets from the frames' list as the rebuilt file has them: the same as in the clip).
QByteArray IndexEntries(const QByteArray& clip, int count) {
    const TAviLayout layout = AviLayoutOf(clip);
    const auto* bytes = reinterpret_cast<const uint8_t*>(clip.constData());
    const int frames = int(LoadLe32(bytes + layout.Index + 4) / 16);
    QByteArray entries;
    entries.reserve(qsizetype(count) * 16);
    for (int i = 0; i < count; ++i) {
        entries.append(clip.constData() + layout.Index + 8 + 16 * (i % frames), 16);
    }
    return entries;
}

struct TClaimCase {
    const char* Name;
    QByteArray Clip;
    TAviRebuild Rebuild;
    std::vector<int> Outcomes; // probe, frame 0, frame 7, thumbnail
    // An OpenDML index of this many entries (only the first few million written) in the first
    // stream's reserved index chunk; 0: none.
    uint32_t OpenDmlEntries = 0;
};

// The 1 GiB frame chunk as frame 0 or frame 1 of each codec: a refused frame is damaged; frames
// that do not need it read (frame 7 of the intra-only codecs), frames that do (H.264, from its one
// key frame) are damaged.
void AddLargeFrames(std::vector<TClaimCase>& cases) {
    const struct {
        const char* Name;
        TAviFixture Fixture;
        bool IntraOnly;
    } clips[] = {
        {"raw", {TAviCodec::Raw, 64, 48, 15}, true},
        {"mjpeg", {TAviCodec::Mjpeg, 64, 48, 15}, true},
        {"h264", {TAviCodec::H264, 64, 48, 15, 250}, false},
    };
    for (const auto& clip : clips) {
        const QByteArray bytes = WriteAviFixture(clip.Fixture);
        const int seven = clip.IntraOnly ? kRead : kDamaged;
        TAviRebuild first;
        first.LargeFrame = 0;
        first.LargeFrameBytes = kGiB;
        cases.push_back({clip.Name, bytes, first, {kRead, kDamaged, seven, kDamaged}});
        TAviRebuild second = first;
        second.LargeFrame = 1;
        cases.push_back({clip.Name, bytes, second, {kRead, kRead, seven, kRead}});
    }
}

std::vector<TClaimCase> ClaimCases() {
    const QByteArray clip = WriteAviFixture({TAviCodec::Mjpeg, 64, 48, 15});
    std::vector<TClaimCase> cases;
    const std::vector<int> damaged = {kDamaged, kDamaged, kDamaged, kDamaged};
    for (const uint32_t claim : {uint32_t(256 * kMiB), uint32_t(kGiB), 0x7FFFFF00u}) {
        for (const bool present : {false, true}) {
            TAviRebuild rebuild;
            rebuild.BeforeFrames.push_back(TextClaim(claim, present));
            cases.push_back({present ? "text item, bytes present" : "text item past the end", clip,
                             rebuild, damaged});
        }
    }
    TAviRebuild after;
    after.AfterFrames.push_back(TextClaim(uint32_t(kGiB), true));
    cases.push_back({"text item after the frames", clip, after, damaged});
    // Ten million index entries behind 4,100 empty chunks; the first three million are real
    // (enough for the demuxer to hold 72 MB of them), the rest a hole.
    TAviRebuild junk;
    for (int i = 0; i < 4100; ++i) {
        junk.AfterFrames.push_back({"JUNK" + Le32(0)});
    }
    const uint32_t entries = 10000000;
    const int real = 3000000;
    junk.Index.push_back(
        {"idx1" + Le32(entries * 16) + IndexEntries(clip, real), uint64_t(entries - real) * 16});
    cases.push_back({"index behind 4,100 chunks", clip, junk, damaged});
    // An index at the cap is handed to the demuxer (the walk's own test shows it is taken) and
    // stays within the budget; under the sanitizers, loading it may take the reader's time.
    TAviRebuild full;
    const int cap = int(kMaxAviIndexMemory / kAviIndexEntryCost);
    full.Index.push_back({"idx1" + Le32(uint32_t(cap) * 16) + IndexEntries(clip, cap)});
    cases.push_back({"index at the cap", clip, full, {kAny, kAny, kAny, kAny}});
    TAviRebuild over;
    over.Index.push_back({"idx1" + Le32(uint32_t(cap + 1) * 16) + IndexEntries(clip, cap + 1)});
    cases.push_back({"index one entry over the cap", clip, over, damaged});
    TClaimCase openDml{"OpenDML index of 8 M entries", clip, {}, damaged, 8 * 1024 * 1024};
    cases.push_back(openDml);
    AddLargeFrames(cases);
    return cases;
}

// The OpenDML index: the first stream's reserved chunk becomes an index of indexes with one entry,
// pointing at an index of `count` chunks put after the frames.
bool WriteOpenDmlClaim(const TClaimCase& c, const QString& path) {
    const uint32_t written = std::min<uint32_t>(c.OpenDmlEntries, 3000000);
    QByteArray chunks = "ix00" + Le32(24 + 8 * c.OpenDmlEntries) + Le16(2) + QByteArray(1, '\0') +
                        QByteArray(1, '\1') + Le32(c.OpenDmlEntries) + "00dc" + Le64(0) + Le32(0);
    for (uint32_t i = 0; i < written; ++i) {
        chunks += Le32(8 + 2 * i) + Le32(100);
    }
    TAviRebuild rebuild = c.Rebuild;
    rebuild.AfterFrames.push_back({chunks, uint64_t(c.OpenDmlEntries - written) * 8});
    const TAviRebuilt rebuilt = WriteRebuiltAvi(c.Clip, rebuild, path);
    const qsizetype reserved = c.Clip.indexOf("JUNK", AviLayoutOf(c.Clip).StreamFormat);
    if (rebuilt.Size < 0 || reserved < 0) {
        return false;
    }
    const QByteArray super = "indx" + c.Clip.mid(reserved + 4, 4) + Le16(4) + QByteArray(1, '\0') +
                             QByteArray(1, '\0') + Le32(1) + "00dc" + QByteArray(12, '\0') +
                             Le64(uint64_t(rebuilt.AfterFrames)) +
                             Le32(uint32_t(24 + 8 * c.OpenDmlEntries)) + Le32(15);
    return PatchFile(path, reserved, super);
}

} // namespace

TEST(AviFormat, ClaimsCostNoMoreThanTheBudget) {
    // The sanitizer's quarantine keeps freed blocks (a growing index leaves every smaller copy of
    // itself behind): the table runs in a copy of this program that frees at once, so the peaks
    // are the reader's.
    if (!qEnvironmentVariableIsSet("TAVENOR_AVI_CLAIMS")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TAVENOR_AVI_CLAIMS", "1");
        env.insert("ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=0");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                    {QStringLiteral("--gtest_filter=AviFormat.ClaimsCostNoMoreThanTheBudget")});
        ASSERT_TRUE(child.waitForFinished(900000));
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }
    // Each call in a child: at most 64 MiB above what the child had, and 3 s of processor time
    // (the child is killed at 10).
    TTestDir dir;
    for (const TClaimCase& c : ClaimCases()) {
        SCOPED_TRACE(c.Name);
        SCOPED_TRACE(c.Rebuild.LargeFrame);
        const QString path = dir.Path(QStringLiteral("claim.avi"));
        if (c.OpenDmlEntries > 0) {
            ASSERT_TRUE(WriteOpenDmlClaim(c, path));
        } else {
            ASSERT_GT(WriteRebuiltAvi(c.Clip, c.Rebuild, path).Size, 0);
        }
        const std::vector<TChildCost> costs = CostsOf(path, 10);
        for (size_t i = 0; i < costs.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(costs[i].Finished);
            EXPECT_LT(costs[i].PeakBytes, 64 * kMiB);
            EXPECT_LT(costs[i].CpuSeconds, 3.0);
            if (c.Outcomes[i] != kAny) {
                EXPECT_EQ(costs[i].Result, c.Outcomes[i]);
            } else {
                EXPECT_TRUE(costs[i].Result == kRead || costs[i].Result == kDamaged);
            }
        }
        QFile::remove(path);
    }
}

TEST(AviFormat, SeedsReadAsTheirLayoutsAllow) {
    // The fuzz seeds (fuzz/make-avi-corpus): the clips of each codec, and the layouts made from
    // the MJPEG clip's chunks; the frames counted and the reads of frames 0, 1 and 2.
    const struct {
        const char* Name;
        int Frames; // 0: the probe refuses the file
        int Outcomes[3];
    } seeds[] = {
        {"h264", 6, {kRead, kRead, kRead}},
        {"mjpeg", 3, {kRead, kRead, kRead}},
        {"mpeg4", 6, {kRead, kRead, kRead}},
        {"mpeg4-bframes", 6, {kRead, kRead, kRead}},
        {"raw-bgr24", 3, {kRead, kRead, kRead}},
        {"raw-pal8", 2, {kRead, kRead, kDamaged}},
        {"layout-camera-tags", 3, {kRead, kRead, kRead}},
        {"layout-extension", 3, {kRead, kRead, kRead}},
        // The claim runs past the end: no header to the demuxer, which reads the frame by its
        // index entry.
        {"layout-frame-claim", 3, {kRead, kRead, kRead}},
        {"layout-index-behind-padding", 3, {kRead, kRead, kRead}},
        {"layout-index-claim", 0, {kDamaged, kDamaged, kDamaged}},
        {"layout-opendml", 3, {kRead, kRead, kRead}},
        {"layout-opendml-claim", 0, {kDamaged, kDamaged, kDamaged}},
        {"layout-opendml-nested", 0, {kDamaged, kDamaged, kDamaged}},
        {"layout-record-lists", 3, {kRead, kRead, kRead}},
        {"layout-text-claim", 0, {kDamaged, kDamaged, kDamaged}},
        {"layout-text-in-stream-list", 3, {kRead, kRead, kRead}},
        {"layout-text-lists", 3, {kRead, kRead, kRead}},
    };
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.Name);
        const QString path = QStringLiteral(TAVENOR_SOURCE_DIR "/fuzz/corpus/avi/%1.avi")
                                 .arg(QLatin1String(seed.Name));
        ASSERT_TRUE(QFile::exists(path));
        TImageInfo info;
        TImageError error = TImageError::None;
        EXPECT_EQ(ProbeImageFile(path, info, error), seed.Frames > 0);
        if (seed.Frames > 0) {
            EXPECT_EQ(info.FrameCount, seed.Frames);
        }
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            TImageInfo readInfo;
            const bool read = !ReadFrame(path, frame, readInfo, error).isNull();
            EXPECT_EQ(Outcome(read, error), seed.Outcomes[frame]);
        }
    }
}
