#include "imagepack/Resample.h"
#include "tests/imagepack/ImageFixtures.h"

#include <gtest/gtest.h>

namespace {

const TResampleFilter kAllFilters[] = {
    rfNone,    rfTriangle, rfHermite,    rfBell,     rfBSpline, rfLanczos3,  rfMitchell,
    rfNearest, rfLinear,   rfFastLinear, rfBilinear, rfBicubic, rfProjectBW, rfProjectWB};

// The reference picture of the Lanczos-3 values below.
QImage ReferencePicture() {
    QImage img(9, 7, QImage::Format_RGB888);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            uint8_t* p = img.scanLine(y) + 3 * x;
            p[0] = uint8_t((x * 37 + y * 71 + x * y * 13) % 256);
            p[1] = uint8_t((x * x * 9 + y * 31) % 256);
            p[2] = (x + y) % 3 == 0 ? 255 : 0;
        }
    }
    return img;
}

// Separable Lanczos-3 in double precision with edge pixels repeated, pixel centres aligned and
// the kernel widened by the reduction factor, computed once by an independent script.
const int kReduced4x3[] = {82,  20,  86, 120, 104, 84, 125, 129, 86, 108, 136, 81,
                           131, 99,  83, 110, 165, 86, 106, 107, 84, 142, 133, 88,
                           108, 187, 93, 112, 130, 83, 164, 128, 87, 127, 181, 78};
const int kEnlarged13x10[] = {
    0,   0,   255, 14,  1,   139, 40,  11,  0,   61,  32,  0,   82,  61,  198, 117, 91,  241, 161,
    142, 6,   180, 243, 0,   233, 176, 112, 215, 66,  255, 32,  163, 77,  0,   147, 0,   34,  50,
    0,   33,  15,  136, 45,  18,  8,   85,  28,  0,   142, 48,  159, 201, 72,  185, 155, 122, 48,
    55,  159, 0,   65,  122, 106, 144, 70,  200, 177, 91,  102, 123, 183, 0,   115, 154, 42,  150,
    67,  192, 82,  39,  0,   130, 42,  0,   158, 52,  127, 140, 73,  236, 193, 93,  59,  153, 157,
    0,   36,  181, 69,  67,  30,  232, 88,  0,   139, 73,  125, 0,   128, 236, 16,  193, 190, 162,
    226, 90,  239, 127, 61,  0,   200, 64,  160, 176, 74,  238, 26,  94,  36,  31,  115, 0,   99,
    177, 82,  137, 202, 254, 211, 71,  111, 130, 28,  0,   0,   144, 8,   39,  249, 227, 116, 207,
    176, 147, 112, 0,   228, 83,  210, 154, 86,  182, 59,  96,  53,  41,  117, 0,   130, 133, 101,
    136, 209, 232, 49,  255, 111, 88,  104, 0,   118, 69,  23,  124, 154, 218, 180, 106, 163, 126,
    109, 14,  35,  152, 0,   168, 103, 231, 68,  106, 42,  43,  116, 0,   161, 136, 90,  188, 167,
    230, 93,  188, 126, 13,  165, 0,   82,  80,  23,  127, 116, 202, 136, 165, 191, 227, 25,  0,
    189, 55,  0,   96,  184, 131, 18,  125, 0,   66,  128, 0,   160, 136, 77,  208, 155, 253, 94,
    221, 109, 38,  153, 0,   138, 6,   14,  226, 39,  224, 158, 161, 187, 46,  187, 0,   95,  75,
    0,   190, 98,  133, 238, 203, 255, 51,  147, 0,   160, 151, 121, 194, 157, 234, 84,  175, 91,
    79,  255, 0,   184, 191, 34,  247, 19,  230, 151, 56,  156, 132, 185, 0,   166, 208, 0,   56,
    96,  188, 89,  120, 191, 197, 224, 51,  143, 171, 110, 146, 171, 177, 118, 190, 130, 72,  208,
    0,   70,  178, 30,  140, 107, 175, 203, 66,  173, 158, 100, 7,   146, 202, 0,   171, 233, 135,
    123, 119, 193, 95,  143, 80,  98,  249, 0,   189, 188, 255, 66,  183, 114, 35,  216, 0,   153,
    233, 0,   55,  72,  221, 0,   0,   222, 105, 76,  0,   241, 128, 0,   184, 214, 143, 82,  249,
    255, 200, 135, 44,  170, 159, 0,   46,  255, 15};

void ExpectNear(const QImage& image, const int* expected, int tolerance) {
    ASSERT_EQ(image.format(), QImage::Format_RGB888);
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* p = image.constScanLine(y);
        for (int i = 0; i < image.width() * 3; ++i) {
            worst = std::max(worst, std::abs(p[i] - expected[y * image.width() * 3 + i]));
        }
    }
    EXPECT_LE(worst, tolerance);
}

} // namespace

TEST(Resample, Lanczos3MatchesReferenceValues) {
    const QImage pic = ReferencePicture();
    const QImage reduced = ResampleImage(pic, 4, 3, rfLanczos3);
    ASSERT_EQ(reduced.size(), QSize(4, 3));
    ExpectNear(reduced, kReduced4x3, 2);
    const QImage enlarged = ResampleImage(pic, 13, 10, rfLanczos3);
    ASSERT_EQ(enlarged.size(), QSize(13, 10));
    ExpectNear(enlarged, kEnlarged13x10, 2);
}

TEST(Resample, EveryFilterKeepsAConstantImageConstant) {
    for (const QRgb colour : {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(17, 200, 93)}) {
        QImage flat(31, 17, QImage::Format_RGB888);
        flat.fill(colour);
        for (TResampleFilter f : kAllFilters) {
            for (const QSize size : {QSize(7, 5), QSize(31, 17), QSize(80, 3), QSize(1, 1)}) {
                const QImage out = ResampleImage(flat, size.width(), size.height(), f);
                ASSERT_EQ(out.size(), size);
                QImage expected(size, QImage::Format_RGB888);
                expected.fill(colour);
                EXPECT_EQ(MaxChannelDifference(out, expected), 0) << int(f);
            }
        }
    }
}

TEST(Resample, SameSizeIsTheIdentity) {
    const QImage pic = TestPicture(23, 11);
    QImage withAlpha = pic.convertToFormat(QImage::Format_ARGB32);
    withAlpha.setPixel(3, 3, qRgba(10, 20, 30, 40));
    for (TResampleFilter f : kAllFilters) {
        EXPECT_EQ(ResampleImage(pic, 23, 11, f), pic) << int(f);
        EXPECT_EQ(ResampleImage(withAlpha, 23, 11, f), withAlpha) << int(f);
    }
}

TEST(Resample, ProjectionKeepsThinLinesWhenReducing) {
    QImage white(40, 40, QImage::Format_RGB888);
    white.fill(Qt::white);
    for (int y = 0; y < 40; ++y) {
        white.setPixel(13, y, qRgb(0, 0, 0));
    }
    const QImage bw = ResampleImage(white, 10, 10, rfProjectBW);
    EXPECT_EQ(bw.pixel(3, 5), qRgb(0, 0, 0));
    EXPECT_EQ(bw.pixel(5, 5), qRgb(255, 255, 255));
    const QImage wb = ResampleImage(white, 10, 10, rfProjectWB);
    EXPECT_EQ(wb.pixel(3, 5), qRgb(255, 255, 255));
}

TEST(Resample, TransparentPixelsDoNotBleedColour) {
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(qRgba(255, 0, 0, 0)); // invisible red
    for (int y = 0; y < 8; ++y) {
        for (int x = 4; x < 8; ++x) {
            img.setPixel(x, y, qRgba(0, 0, 255, 255));
        }
    }
    const QImage out = ResampleImage(img, 4, 4, rfLanczos3);
    ASSERT_EQ(out.format(), QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const QRgb p = out.pixel(x, y);
            if (qAlpha(p) > 0) {
                EXPECT_LE(qRed(p), 2) << x << "," << y;
            }
        }
    }
}

TEST(Resample, SettingsMapToFilters) {
    EXPECT_EQ(FilterFromSetting(0, rfBell), rfNone);
    EXPECT_EQ(FilterFromSetting(1, rfBell), rfFastLinear);
    EXPECT_EQ(FilterFromSetting(2, rfBell), rfLanczos3);
    EXPECT_EQ(FilterFromSetting(3, rfBell), rfBell);
    EXPECT_EQ(FilterFromSetting(-1, rfMitchell), rfMitchell);
}
