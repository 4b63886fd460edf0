// Hostile and damaged input: refused with an error, never a crash, never a huge allocation.
#include "imagepack/ImageLimits.h"
#include "imagepack/ImageRead.h"
#include "imagepack/Resample.h"
#include "imagepack/Thumbnail.h"
#include "tests/imagepack/HostileFiles.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/TestFiles.h"

#include <QDataStream>
#include <QFile>
#include <functional>

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

namespace {

bool Read(const QByteArray& bytes, TImageError& error, uint64_t maxPixels = 1u << 20) {
    TReadOptions options;
    options.MaxPixels = maxPixels;
    QImage image;
    TImageInfo info;
    const bool ok = ReadImageData(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                  size_t(bytes.size()), options, image, info, error);
    EXPECT_EQ(ok, !image.isNull());
    return ok;
}

} // namespace

TEST(ImageLimits, HeadersClaimingTooManyPixelsAreRefusedAsTooLarge) {
    const QByteArray jpeg = WriteJpegFixture(TestPicture(64, 64), 3, false);
    QByteArray bigJpeg = jpeg;
    // The frame header's height and width sit after the marker, length and precision.
    const int sof = bigJpeg.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    bigJpeg[sof + 5] = char(0xFF);
    bigJpeg[sof + 6] = char(0x00);
    bigJpeg[sof + 7] = char(0xFF);
    bigJpeg[sof + 8] = char(0x00);
    const QByteArray gif = WriteGifFixture(16, 12, {{0, 0, 16, 12, 1, 0}});
    QByteArray bigGif = gif;
    bigGif[6] = char(0xFF);
    bigGif[7] = char(0xFF);
    bigGif[8] = char(0xFF);
    bigGif[9] = char(0xFF);
    const QByteArray cases[] = {PngClaiming(100000, 100000), PngClaiming(0x7FFFFFFF, 2), bigJpeg,
                                bigGif};
    for (const QByteArray& bytes : cases) {
        TImageError error = TImageError::None;
        EXPECT_FALSE(Read(bytes, error));
        EXPECT_EQ(error, TImageError::TooLarge);
    }
    // The same files within the limit read.
    TImageError error;
    EXPECT_TRUE(Read(jpeg, error));
    EXPECT_TRUE(Read(gif, error));
}

TEST(ImageLimits, TruncatedAndCorruptedFilesGiveAnErrorOrAPicture) {
    const QImage pic = TestPicture(40, 30);
    const std::vector<QByteArray> files = {
        WriteJpegFixture(pic, 3, false),
        WriteJpegFixture(pic, 3, true),
        WritePngFixture(pic, PNG_COLOR_TYPE_RGB, 8, true),
        WriteTiffFixture({{pic, COMPRESSION_LZW}, {pic, COMPRESSION_NONE}}),
        WriteGifFixture(16, 12, {{0, 0, 16, 12, 1, 0}, {2, 2, 4, 4, 2, 0}}),
        WriteJpeg2000Fixture(pic, QStringLiteral("jp2")),
        WriteJpeg2000Fixture(pic, QStringLiteral("j2k")),
        WriteWmfFixture(50, 40),
    };
    for (const QByteArray& file : files) {
        ASSERT_FALSE(file.isEmpty());
        for (qsizetype cut : {qsizetype(0), qsizetype(3), qsizetype(12), file.size() / 3,
                              file.size() / 2, file.size() - 1}) {
            TImageError error = TImageError::None;
            if (!Read(file.left(cut), error)) {
                EXPECT_NE(error, TImageError::None);
            }
            TImageInfo info;
            ProbeImageData(reinterpret_cast<const uint8_t*>(file.constData()), size_t(cut), info,
                           error);
        }
        // Flipped bytes all through the file.
        for (int seed = 1; seed <= 20; ++seed) {
            QByteArray damaged = file;
            const QByteArray noise = PatternBytes(8, quint32(seed));
            for (int i = 0; i < 8; ++i) {
                const qsizetype at = (qsizetype(uint8_t(noise[i])) * 7919 * seed) % damaged.size();
                damaged[at] = char(damaged[at] ^ noise[(i + 1) % 8]);
            }
            TImageError error = TImageError::None;
            if (!Read(damaged, error)) {
                EXPECT_NE(error, TImageError::None);
            }
        }
    }
}

TEST(ImageLimits, UnknownAndMissingFiles) {
    TTestDir dir;
    TImageInfo info;
    TImageError error;
    EXPECT_FALSE(ProbeImageFile(dir.Path(QStringLiteral("missing.jpg")), info, error));
    EXPECT_EQ(error, TImageError::CannotOpen);
    const QString text = dir.Write(QStringLiteral("notes.jpg"), "just some text, not an image");
    EXPECT_FALSE(ProbeImageFile(text, info, error));
    EXPECT_EQ(error, TImageError::Unknown);
    EXPECT_EQ(info.Type, ioUnknown);
    QImage image;
    EXPECT_FALSE(ReadImageFile(text, TReadOptions(), image, info, error));
    EXPECT_EQ(error, TImageError::Unknown);
    EXPECT_FALSE(ReadImageFile(dir.Path(), TReadOptions(), image, info, error));
    EXPECT_EQ(error, TImageError::CannotOpen);
    // An enhanced metafile has no reader on this platform: it is an unknown file.
    QByteArray emf(88, '\0');
    emf[0] = 1;
    emf[40] = ' ';
    emf[41] = 'E';
    emf[42] = 'M';
    emf[43] = 'F';
    const QString emfPath = dir.Write(QStringLiteral("drawing.emf"), emf);
    EXPECT_FALSE(ProbeImageFile(emfPath, info, error));
    EXPECT_EQ(error, TImageError::Unknown);
}

TEST(ImageLimits, CameraRawThatLibRawCannotParseIsAnError) {
    // A raw signature (Fuji, Sigma, Minolta) over garbage, and a TIFF named like a raw file
    // that LibRaw does not take: no crash; the TIFF still reads as a TIFF.
    const QByteArray noise = PatternBytes(4096, 7);
    for (const char* magic : {"FUJIFILMCCD-RAW ", "FOVb", "\0MRM"}) {
        TImageError error = TImageError::None;
        EXPECT_FALSE(
            Read(QByteArray(magic, qsizetype(std::max<size_t>(4, strlen(magic)))) + noise, error));
        EXPECT_NE(error, TImageError::None);
    }
    const QImage pic = TestPicture(12, 8);
    TTestDir dir;
    const QString path =
        dir.Write(QStringLiteral("plain.nef"), WriteTiffFixture({{pic, COMPRESSION_NONE}}));
    TImageInfo info;
    TImageError error;
    ASSERT_TRUE(ProbeImageFile(path, info, error));
    EXPECT_EQ(info.Type, ioTIFF);
    QImage image;
    ASSERT_TRUE(ReadImageFile(path, TReadOptions(), image, info, error));
    EXPECT_EQ(MaxChannelDifference(image, pic), 0);
}

TEST(ImageLimits, MetafileHeaderMustAgreeWithItsRecords) {
    // libwmf allocates the header's largest record size up front: a header that claims more than
    // the file holds is damaged, with or without the placeable header in front.
    const QByteArray wmf = WriteWmfFixture(40, 30);
    for (const QByteArray& file : {wmf, wmf.mid(22)}) {
        QByteArray claims = file;
        const int at = file.startsWith("\xD7\xCD\xC6\x9A") ? 22 + 12 : 12;
        claims[at] = char(0xFF);
        claims[at + 1] = char(0xFF);
        claims[at + 2] = char(0xFF);
        claims[at + 3] = char(0x3F);
        TImageError error = TImageError::None;
        EXPECT_FALSE(Read(claims, error));
        EXPECT_EQ(error, TImageError::Damaged);
        // The file as written reads.
        EXPECT_TRUE(Read(file, error)) << file.size();
    }
}

TEST(ImageLimits, MetafilePenWiderThanThePictureIsNarrowed) {
    // libwmf stamps a pen-sized brush along every line, which for a pen of 30000 units takes
    // minutes; the drawing still shows, with a pen a fraction of the picture wide.
    QByteArray wmf = WriteWmfFixture(200, 100);
    const int pen = wmf.indexOf(QByteArray("\xFA\x02", 2));
    ASSERT_GT(pen, 0);
    wmf[pen + 2] = 0; // solid black pen
    wmf[pen + 3] = 0;
    wmf[pen + 4] = char(30000 & 0xFF);
    wmf[pen + 5] = char(30000 >> 8);
    TReadOptions options;
    QImage image;
    TImageInfo info;
    TImageError error;
    ASSERT_TRUE(ReadImageData(reinterpret_cast<const uint8_t*>(wmf.constData()), size_t(wmf.size()),
                              options, image, info, error));
    EXPECT_EQ(image.pixel(100, 50), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(50, 25), qRgb(0, 0, 0)); // on the rectangle's outline
}

TEST(ImageLimits, MetafileFrameWithoutAreaOrWithCoarseUnitsIsDamaged) {
    // libwmf scales lines and pens to the frame; an empty frame or units of several pixels each
    // would make it draw for minutes.
    const QByteArray wmf = WriteWmfFixture(200, 100);
    QByteArray empty = wmf;
    empty[10] = 0; // right = left
    empty[11] = 0;
    QByteArray coarse = wmf;
    coarse[14] = 1; // one unit per inch
    coarse[15] = 0;
    QByteArray smallWindow = wmf; // a window of 2 x 1 units over the 200 x 100 pixel frame
    const int ext = wmf.indexOf(QByteArray("\x0C\x02", 2));
    ASSERT_GT(ext, 4);
    ASSERT_EQ(wmf[ext - 4], 5); // the record's size in words
    smallWindow[ext + 2] = 1;
    smallWindow[ext + 3] = 0;
    smallWindow[ext + 4] = 2;
    smallWindow[ext + 5] = 0;
    for (const QByteArray& bytes : {empty, coarse, smallWindow}) {
        TImageError error = TImageError::None;
        EXPECT_FALSE(Read(bytes, error));
        EXPECT_NE(error, TImageError::None);
    }
}

namespace {

// How a call on a file ended, as a number the child process can hand back.
int Outcome(bool ok, TImageError error) {
    return ok ? 0 : 1 + int(error);
}
int Expected(TImageError error) {
    return error == TImageError::None ? 0 : 1 + int(error);
}

// Probe, full read and thumbnail of a file, each in a child process of its own.
struct TCallCosts {
    TChildCost Probe, Read, Thumbnail;
};
TCallCosts CostsOf(const QString& path) {
    TCallCosts costs;
    costs.Probe = RunInChild([&] {
        TImageInfo info;
        TImageError error = TImageError::None;
        const bool ok = ProbeImageFile(path, info, error);
        return Outcome(ok, error);
    });
    costs.Read = RunInChild([&] {
        TImageInfo info;
        TImageError error = TImageError::None;
        QImage image;
        const bool ok = ReadImageFile(path, TReadOptions(), image, info, error);
        return Outcome(ok, error);
    });
    costs.Thumbnail = RunInChild([&] {
        TImageInfo info;
        TImageError error = TImageError::None;
        QImage image;
        const bool ok = MakeThumbnail(path, QSize(120, 90), rfLanczos3, image, info, error);
        return Outcome(ok, error);
    });
    return costs;
}

// What one call may add to the process's peak resident memory (the sanitizers' own bookkeeping
// included); without the limits each of these files costs from 768 MiB to over 2 GiB.
constexpr uint64_t kCallMemory = 192 * kMiB;

} // namespace

TEST(ImageLimits, HostileFilesStayWithinTheirBudget) {
    const std::vector<THostileFile> cases = HostileFiles();
    TTestDir dir;
    for (const THostileFile& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray& bytes = c.Bytes;
        ASSERT_FALSE(bytes.isEmpty());
        const QString path = dir.Write(QStringLiteral("hostile"), bytes);
        const TCallCosts costs = CostsOf(path);
        const TChildCost &probe = costs.Probe, &read = costs.Read, &thumbnail = costs.Thumbnail;
        for (const TChildCost* cost : {&probe, &read, &thumbnail}) {
            ASSERT_TRUE(cost->Finished);
            EXPECT_LT(cost->PeakBytes, c.MemoryBudget ? c.MemoryBudget : kCallMemory);
        }
        EXPECT_EQ(probe.Result, Expected(c.Probe));
        EXPECT_EQ(read.Result, Expected(c.Read));
        EXPECT_EQ(thumbnail.Result, Expected(c.Thumbnail));
    }
}

TEST(ImageLimits, UnknownContentIsRefusedOnItsFirstBytes) {
    // A sparse gigabyte named like a photo: nothing past the first bytes is read, on any path.
    TTestDir dir;
    const QString path = dir.Write(QStringLiteral("holiday.jpg"), QByteArray());
    {
        QFile file(path);
        ASSERT_TRUE(file.resize(qint64(kGiB)));
    }
    const TCallCosts costs = CostsOf(path);
    for (const TChildCost* cost : {&costs.Probe, &costs.Read, &costs.Thumbnail}) {
        ASSERT_TRUE(cost->Finished);
        EXPECT_EQ(cost->Result, Expected(TImageError::Unknown));
        EXPECT_LT(cost->PeakBytes, 64 * kMiB);
    }
}

TEST(ImageLimits, GifProbeReadsNoFurtherThanItsCap) {
    // Counting frames walks the block chain; a GIF followed by a sparse quarter gigabyte is
    // counted from its first bytes only.
    TTestDir dir;
    const QString path =
        dir.Write(QStringLiteral("long.gif"), WriteGifFixture(64, 48, {{0, 0, 64, 48, 1, 0}}));
    {
        QFile file(path);
        ASSERT_TRUE(file.resize(qint64(256 * kMiB)));
    }
    const TChildCost probe = RunInChild([&] {
        TImageInfo info;
        TImageError error = TImageError::None;
        const bool ok = ProbeImageFile(path, info, error);
        return ok && info.Width == 64 && info.Height == 48 && info.FrameCount == 1 ? 0 : 1;
    });
    ASSERT_TRUE(probe.Finished);
    EXPECT_EQ(probe.Result, 0);
    EXPECT_LT(probe.PeakBytes, kMaxGifProbeBytes + 16 * kMiB);
}

TEST(ImageLimits, TiffOfCountlessPagesProbesAndReadsOnePage) {
    // The longest directory chain that is counted, in a few megabytes: a page's probe and read
    // give that page, each within a small budget.
    TTestDir dir;
    const QString path = dir.Write(QStringLiteral("pages.tif"), TiffOfManyPages(kMaxTiffPages));
    const int page = 54321;
    const TChildCost probe = RunInChild([&] {
        TImageInfo info;
        TImageError error = TImageError::None;
        const bool ok = ProbeImageFrame(path, page, info, error);
        return ok && info.Width == 1 + page % 100 && info.FrameCount == kMaxTiffPages ? 0 : 1;
    });
    const TChildCost read = RunInChild([&] {
        TReadOptions options;
        options.Frame = page;
        TImageInfo info;
        TImageError error = TImageError::None;
        QImage image;
        const bool ok = ReadImageFile(path, options, image, info, error);
        return ok && image.size() == QSize(1 + page % 100, 1) ? 0 : 1;
    });
    for (const TChildCost* cost : {&probe, &read}) {
        ASSERT_TRUE(cost->Finished);
        EXPECT_EQ(cost->Result, 0);
        EXPECT_LT(cost->PeakBytes, 48 * kMiB);
    }
}

TEST(ImageLimits, OwnFormatsLargerThanTheFirstBytesProbeWithTheFileSize) {
    // The own probes see the first bytes of a file but judge its length by the file's size.
    QByteArray tga(18, '\0');
    tga[2] = 2; // true colour
    tga[12] = char(200 & 0xFF);
    tga[14] = char(200 & 0xFF);
    tga[16] = 24;
    tga += QByteArray(200 * 200 * 3, char(0x40));
    QByteArray wbmp("\x00\x00\x86\x20\x86\x20", 6); // 800 x 800
    wbmp += QByteArray(100 * 800, char(0xF0));
    // A grey PSD of 300 x 100 whose resources alone are longer than the first bytes.
    QByteArray psd;
    {
        QDataStream out(&psd, QIODevice::WriteOnly); // big-endian, as the format is
        out.writeRawData("8BPS", 4);
        out << quint16(1) << quint16(0) << quint32(0) << quint16(1) << quint32(100) << quint32(300)
            << quint16(8) << quint16(1);
        out << quint32(0) << quint32(80000);
        out.writeRawData(QByteArray(80000, '\0').constData(), 80000);
        out << quint32(0) << quint16(0); // no layers; raw rows
        out.writeRawData(QByteArray(300 * 100, char(0x80)).constData(), 300 * 100);
    }
    const struct {
        const char* Name;
        QByteArray Bytes;
        int Type;
        int Width;
    } cases[] = {{"picture.tga", tga, ioTGA, 200},
                 {"picture.wbmp", wbmp, ioWBMP, 800},
                 {"picture.psd", psd, ioUSER, 300}};
    TTestDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_GT(c.Bytes.size(), qsizetype(kProbePrefixSize));
        const QString path = dir.Write(QString::fromLatin1(c.Name), c.Bytes);
        TImageInfo info;
        TImageError error = TImageError::None;
        ASSERT_TRUE(ProbeImageFile(path, info, error));
        EXPECT_EQ(info.Type, c.Type);
        EXPECT_EQ(info.Width, c.Width);
        QImage image;
        EXPECT_TRUE(ReadImageFile(path, TReadOptions(), image, info, error));
        EXPECT_EQ(image.width(), c.Width);
    }
}

TEST(ImageLimits, ResamplingASizeQtRefusesGivesNoImage) {
    // Qt refuses an image whose row it cannot address; the resampler must say so, not write
    // into a null image, for every filter family and with or without alpha.
    const QImage small = TestPicture(4, 4);
    const QImage alpha = small.convertToFormat(QImage::Format_ARGB32);
    for (const QImage* source : {&small, &alpha}) {
        for (TResampleFilter f : {rfNone, rfProjectBW, rfProjectWB, rfLanczos3, rfFastLinear}) {
            EXPECT_TRUE(ResampleImage(*source, 100000000, 1, f).isNull()) << int(f);
        }
    }
}
