/*
 * These tests cover thumbnails. FitWithin gives the size that fits a box without enlarging, and
 * ThumbnailOf resamples a picture to that size. MakeThumbnail reads a file and returns the
 * thumbnail with the source picture's info, or an error for an unreadable file. EncodeJpeg writes
 * a picture as JPEG, and the result must read back close to the original.
 */
#include "imagepack/Thumbnail.h"
#include "imagepack/ImageRead.h"
#include "imagepack/JpegCodec.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <png.h>

TEST(Thumbnail, FitsTheBoxWithoutEnlarging) {
    struct {
        QSize image, thumb;
    } const cases[] = {{{121, 90}, {120, 89}},  {{100, 100}, {90, 90}},    {{120, 90}, {120, 90}},
                       {{50, 20}, {50, 20}},    {{4000, 3000}, {120, 90}}, {{3000, 4000}, {67, 90}},
                       {{10000, 10}, {120, 1}}, {{5, 1000}, {1, 90}}};
    // Both sides are scaled by one factor and rounded down, keeping at least 1 pixel. 121 x 90
    // gives 90 * 120 / 121 = 89.3, hence 89, and 3000 x 4000 gives 67.5, hence 67. 10000 x 10
    // gives 0.12, kept as 1.
    for (const auto& c : cases) {
        EXPECT_EQ(FitWithin(c.image, QSize(120, 90)), c.thumb)
            << c.image.width() << "x" << c.image.height();
        // Only pictures of up to 100,000 pixels are built and resampled, so the larger cases check
        // FitWithin alone.
        if (qint64(c.image.width()) * c.image.height() <= 100000) {
            QImage img(c.image, QImage::Format_RGB888);
            img.fill(Qt::gray);
            EXPECT_EQ(ThumbnailOf(img, QSize(120, 90), rfLanczos3).size(), c.thumb);
        }
    }
}

TEST(Thumbnail, LargeJpegGoesThroughReducedDecoding) {
    const QImage pic = TestPicture(1600, 1200);
    const QByteArray jpeg = WriteJpegFixture(pic, 3, false);
    TTestDir dir;
    const QString path = dir.Write(QStringLiteral("big.jpg"), jpeg);
    QImage thumb;
    TImageInfo info;
    TImageError error;
    ASSERT_TRUE(MakeThumbnail(path, QSize(120, 90), rfLanczos3, thumb, info, error));
    EXPECT_EQ(thumb.size(), QSize(120, 90));
    // info reports the full source size even though the thumbnail comes from reduced decoding.
    EXPECT_EQ(info.Width, 1600);
    EXPECT_EQ(info.Height, 1200);
    // 1600 x 1200 is exactly 4:3, so the 120 x 90 reference needs no aspect correction. A mean
    // difference of up to 4 leaves room for JPEG loss and the reduced decode.
    const QImage reference = pic.scaled(120, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LE(MeanChannelDifference(thumb, reference), 4.0);
}

TEST(Thumbnail, OtherFormatsAndUnreadableFiles) {
    TTestDir dir;
    const QString png =
        dir.Write(QStringLiteral("p.png"),
                  WritePngFixture(TestPicture(300, 100), PNG_COLOR_TYPE_RGB, 8, false));
    QImage thumb;
    TImageInfo info;
    TImageError error;
    ASSERT_TRUE(MakeThumbnail(png, QSize(120, 90), rfFastLinear, thumb, info, error));
    // 300 x 100 is limited by width: the factor 120 / 300 gives 40 rows.
    EXPECT_EQ(thumb.size(), QSize(120, 40));
    const QString junk = dir.Write(QStringLiteral("j.png"), "not an image");
    // A file that is no image fails, leaves thumb null and reports Unknown.
    EXPECT_FALSE(MakeThumbnail(junk, QSize(120, 90), rfFastLinear, thumb, info, error));
    EXPECT_TRUE(thumb.isNull());
    EXPECT_EQ(error, TImageError::Unknown);
}

TEST(Thumbnail, EncodedJpegReadsBackAsTheSamePicture) {
    QImage pic(120, 90, QImage::Format_RGB888);
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 120; ++x) {
            pic.setPixel(x, y, qRgb(x * 2, y * 2, 255 - x - y));
        }
    }
    const QByteArray jpeg = EncodeJpeg(pic, 90);
    // Quality 30 must give fewer bytes than quality 90.
    EXPECT_LT(EncodeJpeg(pic, 30).size(), jpeg.size());
    ASSERT_GT(jpeg.size(), 100);
    const QImage qt = QImage::fromData(jpeg, "JPEG");
    ASSERT_EQ(qt.size(), pic.size());
    EXPECT_LE(MeanChannelDifference(qt, pic), 1.5);
    QImage ours;
    TImageInfo info;
    TImageError error;
    ASSERT_TRUE(ReadImageData(reinterpret_cast<const uint8_t*>(jpeg.constData()),
                              size_t(jpeg.size()), TReadOptions(), ours, info, error));
    // The reader must decode the same bytes to within 2 of what Qt decodes.
    EXPECT_LE(MaxChannelDifference(ours, qt), 2);
    // Transparent areas are flattened onto white.
    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const QImage flat = QImage::fromData(EncodeJpeg(clear, 95), "JPEG");
    // The transparent picture must come back near white; 250 leaves room for JPEG loss.
    EXPECT_GE(qRed(flat.pixel(5, 5)), 250);
    // A null picture encodes to no bytes.
    EXPECT_TRUE(EncodeJpeg(QImage(), 90).isEmpty());
}
