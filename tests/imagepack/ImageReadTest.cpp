// Reading every library format from fixtures made by the libraries' own writers, compared with an
// independent decoder (Qt's readers) or with the lossless source pixels.
#include "imagepack/ImageRead.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/TestFiles.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

namespace {

// type is the expected io constant, bits is the bits per sample, samples is the samples per pixel,
// and frames is the frame count. tolerance is the largest per-channel difference allowed from
// expected, and 0 demands an exact match.
struct TCase {
    const char* name;
    QByteArray bytes;
    int type, width, height, bits, samples, frames;
    QImage expected; // frame 0 as an independent decoder or the lossless source has it
    int tolerance;
};

// Qt's own readers act as the independent decoder. A null result is caught by the test's null
// check on expected.
QImage QtDecode(const QByteArray& bytes, const char* format) {
    return QImage::fromData(bytes, format);
}

// The green channel becomes the grey value. The same image is both the grey fixture's source and
// its expected picture.
QImage Grey(const QImage& rgb) {
    QImage g(rgb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            g.scanLine(y)[x] = uint8_t(qGreen(rgb.pixel(x, y)));
        }
    }
    return g;
}

// A checkerboard of alpha 0 and 255 by (x+y) parity: (0, 0) is transparent and (1, 0) is opaque.
// The colour is kept under both, because ARGB32 is unpremultiplied.
QImage WithAlpha(const QImage& rgb) {
    QImage a = rgb.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb c = a.pixel(x, y);
            a.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), (x + y) % 2 ? 255 : 0));
        }
    }
    return a;
}

std::vector<TCase> Cases() {
    std::vector<TCase> cases;
    // Neither 37 nor 23 is a multiple of 8, so the JPEG fixtures have partial 8x8 blocks at the
    // right and bottom edges.
    const QImage pic = TestPicture(37, 23);
    // The second argument matches each case's samples per pixel (3, 1 or 4). true is used for the
    // case named progressive.
    const QByteArray jpeg = WriteJpegFixture(pic, 3, false);
    // The same bytes under four extensions, each of which must probe as ioJPEG.
    for (const char* name : {"a.jpg", "a.jpeg", "a.jpe", "a.jif"}) {
        cases.push_back({name, jpeg, ioJPEG, 37, 23, 8, 3, 1, QtDecode(jpeg, "JPEG"), 2});
    }
    const QByteArray progressive = WriteJpegFixture(pic, 3, true);
    cases.push_back({"progressive.jpg", progressive, ioJPEG, 37, 23, 8, 3, 1,
                     QtDecode(progressive, "JPEG"), 2});
    const QByteArray grey = WriteJpegFixture(pic, 1, false);
    cases.push_back({"grey.jpg", grey, ioJPEG, 37, 23, 8, 1, 1, QtDecode(grey, "JPEG"), 1});
    const QByteArray cmyk = WriteJpegFixture(pic, 4, false);
    // CMYK is compared with Qt's own conversion and may differ by up to 3 per channel.
    cases.push_back({"cmyk.jpg", cmyk, ioJPEG, 37, 23, 8, 4, 1, QtDecode(cmyk, "JPEG"), 3});

    // The fourth argument is true for the fixture named "interlaced png" in the progress test.
    const QByteArray png = WritePngFixture(pic, PNG_COLOR_TYPE_RGB, 8, false);
    cases.push_back({"a.png", png, ioPNG, 37, 23, 8, 3, 1, QtDecode(png, "PNG"), 0});
    // A 16-bit RGBA file must probe as 16 bits and 4 samples, yet read into an 8-bit output format
    // that matches Qt exactly.
    const QByteArray png16 = WritePngFixture(WithAlpha(pic), PNG_COLOR_TYPE_RGBA, 16, true);
    cases.push_back({"rgba16.png", png16, ioPNG, 37, 23, 16, 4, 1, QtDecode(png16, "PNG"), 0});
    const QByteArray pngGrey = WritePngFixture(pic, PNG_COLOR_TYPE_GRAY, 8, true);
    cases.push_back({"grey.png", pngGrey, ioPNG, 37, 23, 8, 1, 1, QtDecode(pngGrey, "PNG"), 0});
    // Shrinking to 5x10 and stretching back to 20x10 leaves fewer distinct colours, so a palette
    // can hold them.
    QImage few = TestPicture(20, 10).scaled(5, 10).scaled(20, 10);
    const QByteArray pngPal = WritePngFixture(few, PNG_COLOR_TYPE_PALETTE, 8, false, 1);
    cases.push_back({"palette.png", pngPal, ioPNG, 20, 10, 8, 1, 1, QtDecode(pngPal, "PNG"), 0});

    // TIFF is lossless, so the source picture itself is the expected one and the tolerance is 0.
    const QByteArray tiff = WriteTiffFixture({{pic, COMPRESSION_NONE}});
    for (const char* name : {"a.tif", "a.tiff", "a.xif"}) {
        cases.push_back({name, tiff, ioTIFF, 37, 23, 8, 3, 1, pic, 0});
    }
    // 16 bits per sample are reduced to 8 on reading, so a difference of 1 is allowed.
    const QByteArray tiffLzw = WriteTiffFixture({{pic, COMPRESSION_LZW, 16}});
    cases.push_back({"lzw16.tif", tiffLzw, ioTIFF, 37, 23, 16, 3, 1, pic, 1});
    const QByteArray tiffGrey = WriteTiffFixture({{Grey(pic), COMPRESSION_ADOBE_DEFLATE}});
    cases.push_back({"grey.tif", tiffGrey, ioTIFF, 37, 23, 8, 1, 1, Grey(pic), 0});
    const QImage alpha = WithAlpha(pic);
    const QByteArray tiffAlpha = WriteTiffFixture({{alpha, COMPRESSION_PACKBITS}});
    cases.push_back({"alpha.tif", tiffAlpha, ioTIFF, 37, 23, 8, 4, 1, alpha, 1});

    // The first four fields place each frame on the 16x12 screen (left, top, width, height). The
    // sixth field is the delay, as the frame-delay test shows.
    const std::vector<TGifFrame> frames = {
        {0, 0, 16, 12, 1, 10}, {4, 2, 8, 6, 2, 20}, {0, 0, 5, 5, 3, 0}};
    const QByteArray gif = WriteGifFixture(16, 12, frames);
    // The GIF probes as 2 bits per sample and 3 frames, and only frame 0 is compared here.
    cases.push_back({"a.gif", gif, ioGIF, 16, 12, 2, 1, 3, QtDecode(gif, "GIF"), 0});

    const QImage small = TestPicture(19, 13, 1);
    // The .jp2 extension is the container type ioJP2, and the other three are the bare codestream
    // type ioJ2K. All are expected to decode to the source exactly.
    for (const char* ext : {"jp2", "j2k", "jpc", "j2c"}) {
        const QByteArray j = WriteJpeg2000Fixture(small, QString::fromLatin1(ext));
        cases.push_back(
            {ext, j, QByteArray(ext) == "jp2" ? ioJP2 : ioJ2K, 19, 13, 8, 3, 1, small, 0});
    }
    const QByteArray j2kGrey = WriteJpeg2000Fixture(Grey(small), QStringLiteral("jp2"));
    cases.push_back({"grey.jp2", j2kGrey, ioJP2, 19, 13, 8, 1, 1, Grey(small), 0});
    return cases;
}

} // namespace

TEST(ImageRead, EveryLibraryFormatProbesAndReadsLikeAnIndependentDecoder) {
    TTestDir dir;
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        ASSERT_FALSE(c.expected.isNull());
        QString name = QString::fromLatin1(c.name);
        // Cases named by a bare extension, such as "jp2", get "a." in front so the file has a real
        // extension.
        if (!name.contains(QLatin1Char('.'))) {
            name = QStringLiteral("a.") + name;
        }
        const QString path = dir.Write(name, c.bytes);

        TImageInfo info;
        TImageError error = TImageError::None;
        ASSERT_TRUE(ProbeImageFile(path, info, error));
        EXPECT_EQ(info.Type, c.type);
        EXPECT_EQ(info.Width, c.width);
        EXPECT_EQ(info.Height, c.height);
        EXPECT_EQ(info.BitsPerSample, c.bits);
        EXPECT_EQ(info.SamplesPerPixel, c.samples);
        EXPECT_EQ(info.FrameCount, c.frames);

        QImage image;
        TImageInfo readInfo;
        ASSERT_TRUE(ReadImageFile(path, TReadOptions(), image, readInfo, error));
        EXPECT_EQ(readInfo.Type, c.type);
        // The reader returns only these two formats, whatever the file stores.
        EXPECT_TRUE(image.format() == QImage::Format_RGB888 ||
                    image.format() == QImage::Format_ARGB32);
        // The result must be non-negative and within the case's tolerance.
        const int diff = MaxChannelDifference(image, c.expected);
        EXPECT_GE(diff, 0);
        EXPECT_LE(diff, c.tolerance);

        // A decrypted stream in memory reads the same.
        QImage fromMemory;
        // The same bytes read from memory must equal the file read exactly: QImage's operator==
        // compares the format as well as the pixels.
        ASSERT_TRUE(ReadImageData(reinterpret_cast<const uint8_t*>(c.bytes.constData()),
                                  size_t(c.bytes.size()), TReadOptions(), fromMemory, readInfo,
                                  error));
        EXPECT_EQ(fromMemory, image);
    }
}

TEST(ImageRead, GifFramesAndDelaysMatchQtsAnimation) {
    // The last frame ends at 10+6 = 16 and 5+7 = 12, exactly on the screen's edges.
    const std::vector<TGifFrame> frames = {
        {0, 0, 16, 12, 1, 10}, {4, 2, 8, 6, 2, 20, 2}, {1, 1, 5, 5, 3, 0}, {10, 5, 6, 7, 0, 7}};
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        const QByteArray gif = WriteGifFixture(16, 12, frames, interlaced);
        TImageInfo info;
        TImageError error;
        ASSERT_TRUE(ProbeImageData(reinterpret_cast<const uint8_t*>(gif.constData()),
                                   size_t(gif.size()), info, error));
        EXPECT_EQ(info.FrameCount, 4);
        // The delays are the frames' sixth fields, in order, including a delay of 0.
        EXPECT_EQ(info.FrameDelays, (std::vector<int>{10, 20, 0, 7}));

        QBuffer buffer;
        buffer.setData(gif);
        // QImageReader returns the next composited frame on each read(), so the loop must call it
        // exactly once per frame, in order.
        QImageReader qt(&buffer, "GIF");
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE(f);
            const QImage expected = qt.read();
            ASSERT_FALSE(expected.isNull());
            TReadOptions options;
            // Frame is zero-based, and each read starts from the bytes again with no state kept
            // between reads.
            options.Frame = f;
            QImage image;
            ASSERT_TRUE(ReadImageData(reinterpret_cast<const uint8_t*>(gif.constData()),
                                      size_t(gif.size()), options, image, info, error));
            EXPECT_EQ(MaxChannelDifference(image, expected), 0);
        }
        TReadOptions beyond;
        // Frame 4 is past the last of the four frames, so the read must fail.
        beyond.Frame = 4;
        QImage image;
        EXPECT_FALSE(ReadImageData(reinterpret_cast<const uint8_t*>(gif.constData()),
                                   size_t(gif.size()), beyond, image, info, error));
    }
}

namespace {

// The same TIFF in 16 x 16 tiles, through libtiff's own copying tool.
QByteArray TiledTiff(const QByteArray& tiff) {
    TTestDir dir;
    const QString in = dir.Write(QStringLiteral("strips.tif"), tiff);
    const QString out = dir.Path(QStringLiteral("tiles.tif"));
    QProcess p;
    // tiffcp is looked up on the PATH. Its output is 16x16 tiles, and a width of 40 leaves partial
    // tiles at the right. Failure gives empty bytes, which the test's empty check catches.
    p.start(QStringLiteral("tiffcp"),
            {QStringLiteral("-t"), QStringLiteral("-w"), QStringLiteral("16"), QStringLiteral("-l"),
             QStringLiteral("16"), in, out});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        return {};
    }
    return ReadFileBytes(out);
}

} // namespace

// The readers' row loops report progress to the hook: increasing percentages that end at 100, and
// a picture identical to the one read without a hook.
TEST(ImageRead, ReadsReportIncreasingProgressEndingAt100) {
    // 180 rows give the row loops enough steps to report several distinct percentages.
    const QImage picture = TestPicture(40, 180, 3);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"jpeg", WriteJpegFixture(picture, 3, false)},
        {"progressive jpeg", WriteJpegFixture(picture, 3, true)},
        {"png", WritePngFixture(picture, PNG_COLOR_TYPE_RGB, 8, false)},
        {"interlaced png", WritePngFixture(picture, PNG_COLOR_TYPE_RGB, 8, true)},
        {"tiff in strips", WriteTiffFixture({{picture, COMPRESSION_LZW}})},
        {"tiff in tiles", TiledTiff(WriteTiffFixture({{picture, COMPRESSION_LZW}}))},
        {"gif frames", WriteGifFixture(16, 12,
                                       {{0, 0, 16, 12, 1, 5},
                                        {2, 2, 6, 5, 2, 5, 2},
                                        {4, 3, 9, 8, 3, 5, 3},
                                        {1, 1, 3, 3, 2, 5}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        TReadOptions plain;
        // The GIF case reads its last frame, 3, so progress covers the later frames too.
        plain.Frame = QByteArray(c.name).startsWith("gif") ? 3 : 0;
        QImage expected, image;
        TImageInfo info;
        TImageError error;
        // Reading without a hook first gives the reference, so the hook must not change the
        // picture.
        ASSERT_TRUE(ReadImageData(reinterpret_cast<const uint8_t*>(c.bytes.constData()),
                                  size_t(c.bytes.size()), plain, expected, info, error));
        std::vector<int> reported;
        TReadOptions options = plain;
        // The hook only records, so every reported value is kept in call order.
        options.Progress = [&reported](int percent) { reported.push_back(percent); };
        ASSERT_TRUE(ReadImageData(reinterpret_cast<const uint8_t*>(c.bytes.constData()),
                                  size_t(c.bytes.size()), options, image, info, error));
        EXPECT_EQ(image, expected);
        ASSERT_GE(reported.size(), 3u) << "a multi-row read reports along the way";
        // Sorted with no equal neighbours means strictly increasing: the same percentage reported
        // twice fails.
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
        EXPECT_EQ(std::adjacent_find(reported.begin(), reported.end()), reported.end());
        EXPECT_GE(reported.front(), 0);
        EXPECT_EQ(reported.back(), 100);
    }
}

TEST(ImageRead, EveryTiffPageReads) {
    // The three pages differ in size and compression, so a read that takes the wrong page fails on
    // size or pixels.
    const QImage a = TestPicture(20, 10), b = TestPicture(15, 7, 1), c = TestPicture(9, 9, 2);
    const QByteArray tiff = WriteTiffFixture(
        {{a, COMPRESSION_NONE}, {b, COMPRESSION_LZW}, {c, COMPRESSION_ADOBE_DEFLATE}});
    TTestDir dir;
    const QString path = dir.Write(QStringLiteral("pages.tif"), tiff);
    TImageInfo info;
    TImageError error;
    ASSERT_TRUE(ProbeImageFile(path, info, error));
    EXPECT_EQ(info.FrameCount, 3);
    const QImage expected[3] = {a, b, c};
    for (int page = 0; page < 3; ++page) {
        TReadOptions options;
        options.Frame = page;
        QImage image;
        ASSERT_TRUE(ReadImageFile(path, options, image, info, error));
        // All three compressions are lossless, so every page must match exactly.
        EXPECT_EQ(MaxChannelDifference(image, expected[page]), 0) << page;
        // info describes the page just read, not the first page.
        EXPECT_EQ(info.Width, expected[page].width());
    }
    // After the loop, info holds the last page read, which is compressed with deflate, so the text
    // names that page's compression.
    EXPECT_EQ(ImageFileTypeText(info), QStringLiteral("TIFF Bitmap (TIF) deflate"));
    // Each page's own header parameters, without decoding.
    for (int page = 0; page < 3; ++page) {
        // Probing a page reports that page's own size while still giving the file's page count of
        // 3.
        ASSERT_TRUE(ProbeImageFrame(path, page, info, error));
        EXPECT_EQ(QSize(info.Width, info.Height), expected[page].size());
        EXPECT_EQ(info.FrameCount, 3);
    }
    // Page 3 is past the last of the three pages, so probing it must fail.
    EXPECT_FALSE(ProbeImageFrame(path, 3, info, error));
}

TEST(ImageRead, MetafileRendersItsDrawing) {
    const QByteArray wmf = WriteWmfFixture(200, 100);
    TTestDir dir;
    const QString path = dir.Write(QStringLiteral("drawing.wmf"), wmf);
    TImageInfo info;
    TImageError error;
    ASSERT_TRUE(ProbeImageFile(path, info, error));
    EXPECT_EQ(info.Type, ioWMF);
    EXPECT_EQ(info.Width, 200);
    EXPECT_EQ(info.Height, 100);
    QImage image;
    ASSERT_TRUE(ReadImageFile(path, TReadOptions(), image, info, error));
    // The metafile must render at the size the probe reported, 200x100.
    ASSERT_EQ(image.size(), QSize(200, 100));
    // The centre must be red and both corners white, so the drawing is placed and scaled onto the
    // canvas.
    EXPECT_EQ(image.pixel(100, 50), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(190, 90), qRgb(255, 255, 255));
}

TEST(ImageRead, JpegDecodesReducedWhenAskedForASmallSize) {
    const QImage pic = TestPicture(800, 600);
    const QByteArray jpeg = WriteJpegFixture(pic, 3, false);
    struct {
        int minW, minH, w, h;
    } const cases[] = {{240, 180, 300, 225}, {100, 75, 100, 75}, {1, 1, 100, 75},
                       {800, 600, 800, 600}, {0, 0, 800, 600},   {401, 10, 500, 375}};
    for (const auto& c : cases) {
        TReadOptions options;
        options.MinWidth = c.minW;
        options.MinHeight = c.minH;
        QImage image;
        TImageInfo info;
        TImageError error;
        ASSERT_TRUE(ReadImageData(reinterpret_cast<const uint8_t*>(jpeg.constData()),
                                  size_t(jpeg.size()), options, image, info, error));
        EXPECT_EQ(image.size(), QSize(c.w, c.h)) << c.minW << "x" << c.minH;
        // Width reports the file's size even when the decoded image is smaller.
        EXPECT_EQ(info.Width, 800); // the file's own size
        // The reduced picture looks like the full one reduced (the checks of the test picture
        // are one DCT block wide, so a 1/8 decode is their plain average).
        const QImage reference =
            pic.scaled(c.w, c.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The reduced decode is compared with Qt's smooth scaling by mean difference only.
        EXPECT_LE(MeanChannelDifference(image, reference), 10.0);
    }
}

// A JPEG whose data run out before its picture does is damaged, whether the file was cut short or
// its header claims more pixels than the data hold: neither is shown grey-filled, full size or
// reduced.
TEST(ImageRead, JpegsShortOfTheirPixelsAreDamaged) {
    const QImage pic = TestPicture(160, 120);
    const QByteArray baseline = WriteJpegFixture(pic, 3, false);
    const QByteArray progressive = WriteJpegFixture(pic, 3, true);
    const struct {
        const char* Name;
        QByteArray Bytes;
        bool Whole;
    } cases[] = {
        {"whole", baseline, true},
        {"whole progressive", progressive, true},
        {"cut short", baseline.left(baseline.size() * 2 / 3), false},
        {"cut short progressive", progressive.left(progressive.size() * 2 / 3), false},
        {"four times taller", WithJpegSize(baseline, 160, 480), false},
        {"twice as wide", WithJpegSize(baseline, 320, 120), false},
        {"taller progressive", WithJpegSize(progressive, 160, 480), false},
        {"one block row more", WithJpegSize(baseline, 160, 136), false},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.Bytes.isEmpty()) << c.Name;
        // A minimum side of 20 asks for a reduced decode: 1/8 would give 20x15, short in height,
        // so the 160x120 picture decodes at 2/8 (40x30). Damage must be caught on that path too.
        for (const int minSide : {0, 20}) {
            TReadOptions options;
            options.MinWidth = options.MinHeight = minSide;
            QImage image;
            TImageInfo info;
            TImageError error = TImageError::None;
            const bool read = ReadImageData(reinterpret_cast<const uint8_t*>(c.Bytes.constData()),
                                            size_t(c.Bytes.size()), options, image, info, error);
            // A damaged file gives false, Damaged and a null image together. No partial picture
            // comes back.
            EXPECT_EQ(read, c.Whole) << c.Name << " " << minSide;
            EXPECT_EQ(error, c.Whole ? TImageError::None : TImageError::Damaged)
                << c.Name << " " << minSide;
            EXPECT_EQ(image.isNull(), !c.Whole) << c.Name << " " << minSide;
        }
    }
}

TEST(ImageRead, DetectionIsByContentNotByName) {
    const QByteArray png = WritePngFixture(TestPicture(8, 8), PNG_COLOR_TYPE_RGB, 8, false);
    TTestDir dir;
    // The ".jpg" name is wrong on purpose. The PNG signature must decide the type.
    const QString path = dir.Write(QStringLiteral("really-a-png.jpg"), png);
    TImageInfo info;
    TImageError error;
    ASSERT_TRUE(ProbeImageFile(path, info, error));
    EXPECT_EQ(info.Type, ioPNG);
    EXPECT_EQ(ImageFormatText(info.Type), QStringLiteral("png"));
}

// Batches reserve memory by the header before decoding.
TEST(ImageRead, DecodedSizeComesFromTheHeaderAndIsZeroForNoPicture) {
    TTestDir dir;
    const QString png =
        dir.Write(QStringLiteral("a.png"),
                  WritePngFixture(TestPicture(30, 20), PNG_COLOR_TYPE_RGB, 8, false));
    // 30·20·4 = 2400 bytes: four bytes per pixel, although the file holds RGB.
    EXPECT_EQ(DecodedImageBytes(png), 30u * 20u * 4u);
    // A file that is not a picture and a path that does not exist both give 0, not an error.
    EXPECT_EQ(DecodedImageBytes(dir.Write(QStringLiteral("b.jpg"), "not a picture")), 0u);
    EXPECT_EQ(DecodedImageBytes(dir.Path(QStringLiteral("missing.jpg"))), 0u);
}

TEST(ImageRead, CameraRawDevelopsThroughLibRaw) {
    const QByteArray dng = WriteDngFixture(64, 48);
    TTestDir dir;
    const QString path = dir.Write(QStringLiteral("shot.dng"), dng);
    TImageInfo info;
    TImageError error;
    ASSERT_TRUE(ProbeImageFile(path, info, error));
    EXPECT_EQ(info.Type, ioRAW);
    EXPECT_EQ(info.Width, 64);
    EXPECT_EQ(info.Height, 48);
    QImage image;
    ASSERT_TRUE(ReadImageFile(path, TReadOptions(), image, info, error));
    ASSERT_EQ(image.size(), QSize(64, 48));
    // Both samples are on the middle row, one near the left and one near the right. Green must
    // rise by more than 40 across them.
    const QRgb dark = image.pixel(10, 24), bright = image.pixel(54, 24);
    EXPECT_LT(qGreen(dark) + 40, qGreen(bright));
    for (const QRgb p : {dark, bright}) { // a neutral scene stays neutral
        // Red and blue must stay within 6 of green, so white balance and colour conversion do not
        // tint a grey scene.
        EXPECT_LE(std::abs(qRed(p) - qGreen(p)), 6);
        EXPECT_LE(std::abs(qBlue(p) - qGreen(p)), 6);
    }
}

// A picture named like a camera file that the camera reader refuses is read by the reader of
// its contents, and the read says so with no error left behind from the first attempt.
TEST(ImageRead, APlainTiffNamedLikeACameraFileReadsWithoutError) {
    const QByteArray tiff = WriteTiffFixture({{TestPicture(40, 30), COMPRESSION_NONE}});
    QImage image;
    TImageInfo info;
    // error starts as Damaged, so the check below proves the successful read sets it back to None
    // after the camera reader's refusal.
    TImageError error = TImageError::Damaged;
    ASSERT_TRUE(ReadImageData(reinterpret_cast<const uint8_t*>(tiff.constData()),
                              size_t(tiff.size()), TReadOptions(), image, info, error,
                              QStringLiteral("photo.dng")));
    // The type reported is the TIFF reader's, not one taken from the ".dng" name.
    EXPECT_EQ(info.Type, ioTIFF);
    EXPECT_EQ(image.size(), QSize(40, 30));
    EXPECT_EQ(error, TImageError::None);
}

// The dispatcher hands files that no library reads to our own readers: a file is recognised by
// its contents whatever its name, and decodes to the picture it was written from.
namespace {

QImage OwnFormatPicture() {
    QImage img(13, 7, QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // Red, green and blue differ across all 13x7 pixels, and blue (x·y·7)&255 wraps: at
            // (12, 6) it is 504&255 = 248. The odd width makes BMP rows padded (39 bytes to 40).
            img.setPixelColor(x, y, QColor(x * 19, y * 35, (x * y * 7) & 255));
        }
    }
    return img;
}

// Bits written as '0' and '1', packed most significant bit first.
QByteArray PackBits(const std::string& bits) {
    // The length is rounded up: 159 bits take 20 bytes. The unused low bits of the last byte stay
    // 0.
    QByteArray bytes(qsizetype((bits.size() + 7) / 8), '\0');
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1') {
            // Bit i goes to byte i/8 with mask 0x80 >> (i%8), most significant bit first. For
            // example, "101" becomes 0xA0.
            bytes[qsizetype(i / 8)] = char(uchar(bytes[qsizetype(i / 8)]) | (0x80 >> (i % 8)));
        }
    }
    return bytes;
}

} // namespace

TEST(ImageRead, QtWrittenFilesReadThroughTheDispatcher) {
    TTestDir dir;
    struct Case {
        const char* qtFormat;
        const char* name; // a misleading extension on purpose for one case
        int type;
        QImage::Format convert;
    } cases[] = {
        {"BMP", "a.bmp", ioBMP, QImage::Format_RGB888},
        {"PPM", "b.ppm", ioPXM, QImage::Format_RGB888},
        {"PGM", "c.pgm", ioPXM, QImage::Format_Grayscale8},
        {"BMP", "d.jpg", ioBMP, QImage::Format_RGB888},
    };
    for (const Case& c : cases) {
        // Each case writes its own format from the same picture, converted to grey for PGM.
        const QImage source = OwnFormatPicture().convertToFormat(c.convert);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        // The QBuffer wraps bytes, so save() fills bytes directly.
        ASSERT_TRUE(source.save(&buf, c.qtFormat)) << c.qtFormat;
        const QString path = dir.Write(c.name, bytes);

        TImageInfo info;
        TImageError error = TImageError::None;
        // The BMP saved as "d.jpg" must still probe as ioBMP.
        ASSERT_TRUE(ProbeImageFile(path, info, error)) << c.name;
        EXPECT_EQ(info.Type, c.type) << c.name;
        EXPECT_EQ(info.Width, 13);
        EXPECT_EQ(info.Height, 7);

        QImage read;
        ASSERT_TRUE(ReadImageFile(path, TReadOptions(), read, info, error)) << c.name;
        // Both sides are compared as RGB888, so the reader's own output format does not matter,
        // only the colours.
        EXPECT_EQ(read.convertToFormat(QImage::Format_RGB888),
                  source.convertToFormat(QImage::Format_RGB888))
            << c.name;
    }
}

// A raw fax page has no signature: it is recognised by decoding, and named as a fax.
TEST(ImageRead, RawFaxPagesReadThroughTheDispatcher) {
    // Three end-of-line codes, each followed by a white line of 1728 (make-up 1728, then 0),
    // then the end of the page.
    std::string bits;
    for (int i = 0; i < 3; ++i) {
        // Each line is 12 + 9 + 8 = 29 bits, so the three lines take 87 bits.
        bits += "000000000001"
                "010011011"
                "00110101";
    }
    for (int i = 0; i < 6; ++i) {
        // The six codes add 72 bits, for 159 bits in all.
        bits += "000000000001";
    }
    const QByteArray bytes = PackBits(bits);
    TTestDir dir;
    // The extension is not used to recognise the page. Recognition depends on the content
    // decoding.
    const QString path = dir.Write(QStringLiteral("page.g3n"), bytes);
    TImageInfo info;
    TImageError error = TImageError::None;
    ASSERT_TRUE(ProbeImageFile(path, info, error));
    EXPECT_EQ(info.Type, ioUSER);
    EXPECT_EQ(info.Width, 1728);
    EXPECT_EQ(info.Height, 3);
    // "MH" names the one-dimensional coding the probe found.
    EXPECT_EQ(ImageFileTypeText(info), QStringLiteral("Group 3 Fax (FAX) MH"));
    QImage read;
    ASSERT_TRUE(ReadImageFile(path, TReadOptions(), read, info, error));
    EXPECT_EQ(read.size(), QSize(1728, 3));
    EXPECT_EQ(read.pixel(100, 1), qRgb(255, 255, 255));

    TImageInfo psd;
    // Only the type is set here, so the type text of ioUSER depends on other probe fields: the fax
    // above and this bare info differ.
    psd.Type = ioUSER;
    EXPECT_EQ(ImageFileTypeText(psd), QStringLiteral("Photoshop (PSD)"));
}

// A fax page longer than the bytes a probe usually reads still tells its full height.
TEST(ImageRead, LongRawFaxPagesProbeToTheirFullHeight) {
    // Lines of single pixels (white 1 is 000111, black 1 is 010): about 1 KB each.
    std::string line = "000000000001";
    for (int x = 0; x < 1728; x += 2) {
        line += "000111"
                "010";
    }
    std::string bits;
    // This page has no end-of-page codes, so its height is the 150 lines themselves.
    for (int y = 0; y < 150; ++y) {
        bits += line;
    }
    const QByteArray bytes = PackBits(bits);
    // 7788·150 bits is 146,025 bytes, more than 128 KiB, so the page runs past that many bytes.
    ASSERT_GT(bytes.size(), 128 * 1024);
    TTestDir dir;
    const QString path = dir.Write(QStringLiteral("long.fax"), bytes);
    TImageInfo info;
    TImageError error = TImageError::None;
    ASSERT_TRUE(ProbeImageFile(path, info, error));
    EXPECT_EQ(info.Width, 1728);
    EXPECT_EQ(info.Height, 150);
    QImage read;
    ASSERT_TRUE(ReadImageFile(path, TReadOptions(), read, info, error));
    EXPECT_EQ(read.size(), QSize(1728, 150));
    // Pixels alternate from x = 0, white first, so the last row begins with a white pixel and then
    // a black one.
    EXPECT_EQ(read.pixel(0, 149), qRgb(255, 255, 255));
    EXPECT_EQ(read.pixel(1, 149), qRgb(0, 0, 0));
}
