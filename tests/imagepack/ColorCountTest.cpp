#include "imagepack/ColorCount.h"

#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TestFiles.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// A picture with many colours, some of them repeated.
QImage ManyColors(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = uchar((x * 7 + y) & 0xFF);
            p[1] = uchar((y * 13) & 0xFF);
            p[2] = uchar((x ^ y) & 0xF0);
        }
    }
    return image;
}

// ImageMagick's count of the colours of an 8-bit binary PPM of `image`.
qint64 MagickCount(const TTestDir& dir, const QImage& image) {
    const QString path = dir.Path("count.ppm");
    if (!image.convertToFormat(QImage::Format_RGB888).save(path, "PPM")) {
        return -1;
    }
    bool ok = false;
    const QByteArray out = RunTool("identify", {"-format", "%k", path}, &ok);
    return ok ? out.trimmed().toLongLong() : -1;
}

TEST(ColorCount, WholeAndCroppedAgreeWithImageMagick) {
    if (!ToolAvailable("identify")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    TTestDir dir;
    const struct {
        QImage Image;
        QRect Area;
    } cases[] = {
        {ManyColors(300, 200), QRect()},
        {ManyColors(300, 200), QRect(17, 9, 120, 77)},
        {ManyColors(1500, 1200), QRect()}, // shared out over several workers
        {ManyColors(1500, 1200), QRect(100, 50, 1, 1000)},
        {TestPicture(256, 192, 4), QRect()},
        {TestPicture(256, 192, 4), QRect(0, 0, 64, 64)},
    };
    for (const auto& c : cases) {
        const QImage expected = c.Area.isNull() ? c.Image : c.Image.copy(c.Area);
        const qint64 reference = MagickCount(dir, expected);
        ASSERT_GT(reference, 0);
        EXPECT_EQ(qint64(CountColors(c.Image, c.Area)), reference)
            << c.Image.width() << "x" << c.Image.height() << " area " << c.Area.width() << "x"
            << c.Area.height();
    }
}

TEST(ColorCount, FormatsAlphaAndEdges) {
    const QImage rgb = ManyColors(64, 48);
    const uint64_t colors = CountColors(rgb);
    // Alpha is ignored: the same colours with different opacities count once each.
    QImage argb = rgb.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            line[x] = (line[x] & 0xFFFFFF) | (uint32_t((x * 37) & 0xFF) << 24);
        }
    }
    EXPECT_EQ(CountColors(argb), colors);
    EXPECT_EQ(CountColors(rgb.convertToFormat(QImage::Format_RGB32)), colors);
    // A bitonal picture with both colours counts 2; one of them alone counts 1.
    QImage mono(40, 20, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    mono.setPixel(3, 4, 1);
    EXPECT_EQ(CountColors(mono), 2u);
    EXPECT_EQ(CountColors(mono, QRect(10, 10, 5, 5)), 1u);
    // Grey: 256 levels.
    QImage grey(256, 2, QImage::Format_Grayscale8);
    for (int x = 0; x < 256; ++x) {
        grey.setPixel(x, 0, qRgb(x, x, x));
        grey.setPixel(x, 1, qRgb(x, x, x));
    }
    EXPECT_EQ(CountColors(grey), 256u);
    // An area partly outside is clipped; one wholly outside, and a null picture, count nothing.
    EXPECT_EQ(CountColors(rgb, QRect(60, 40, 100, 100)), CountColors(rgb.copy(60, 40, 4, 8)));
    EXPECT_EQ(CountColors(rgb, QRect(100, 100, 5, 5)), 0u);
    EXPECT_EQ(CountColors(QImage()), 0u);
}

} // namespace
