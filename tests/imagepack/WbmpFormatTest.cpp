// Wireless bitmaps, built by hand and compared with the source pictures and with ImageMagick.
#include "imagepack/WbmpFormat.h"
#include "tests/imagepack/OwnFormatsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// One hand-built file together with the picture it must decode to, pixel for pixel.
struct TFixture {
    QByteArray Bytes;
    QImage Expected;
};

// Writes v as a WBMP multi-byte integer: 7 bits per byte, most significant group first, with 0x80
// set on every byte except the last. The loop counts how many groups are needed, capped at 5 (35
// bits, enough for any uint32_t). Example: 200 >> 7 is 1, so two groups are needed: 0x81 (group 1
// with the continuation bit), then 0x48 (200 - 128 = 72).
void PutMultiByte(TBytes& b, uint32_t v) {
    int groups = 1;
    while (groups < 5 && (v >> (7 * groups)) != 0) {
        ++groups;
    }
    for (int g = groups - 1; g >= 0; --g) {
        b.U8(((v >> (7 * g)) & 0x7F) | (g > 0 ? 0x80 : 0));
    }
}

// The header is a zero type byte, a zero fixed-header byte, then the width and the height. Each
// row follows, padded to whole bytes, with the leftmost pixel in the most significant bit and a
// set bit meaning white. The (x + 2y) % 3 pattern shifts from row to row, so a wrong row stride or
// bit order breaks the comparison.
TFixture MakeWbmp(int width, int height) {
    TFixture f;
    f.Expected = QImage(width, height, QImage::Format_RGB32);
    TBytes b;
    b.U8(0).U8(0);
    PutMultiByte(b, uint32_t(width));
    PutMultiByte(b, uint32_t(height));
    for (int y = 0; y < height; ++y) {
        // A width of 9 gives (9 + 7) / 8 = 2 bytes per row, and the 7 unused trailing bits stay
        // zero.
        QByteArray row((width + 7) / 8, 0);
        for (int x = 0; x < width; ++x) {
            const bool white = (x + 2 * y) % 3 != 0;
            if (white) {
                row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
            }
            f.Expected.setPixel(x, y, white ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
        b.Raw(row);
    }
    f.Bytes = b;
    return f;
}

TEST(Wbmp, ReadsAndProbesLikeTheSourcePicture) {
    // The sizes cover an exact byte width, one pixel past a byte, a single pixel, and a width
    // (200) and a height (130) that need two-byte header integers.
    for (QSize size : {QSize(8, 2), QSize(9, 3), QSize(1, 1), QSize(200, 5), QSize(17, 130)}) {
        SCOPED_TRACE(size.width());
        const TFixture f = MakeWbmp(size.width(), size.height());
        bool recognised = false;
        const TImageInfo probed = ProbeWith(ProbeWbmp, f.Bytes, &recognised);
        ASSERT_TRUE(recognised);
        EXPECT_EQ(probed.Type, ioWBMP);
        EXPECT_EQ(probed.Width, size.width());
        EXPECT_EQ(probed.Height, size.height());
        // The picture must be one bit per pixel, however the probe splits that between samples and
        // bits.
        EXPECT_EQ(probed.BitsPerSample * probed.SamplesPerPixel, 1);
        const TReadResult r = ReadWith(ReadWbmp, f.Bytes);
        ASSERT_TRUE(r.Ok) << ErrorName(r.Error);
        EXPECT_EQ(MaxChannelDifference(r.Image, f.Expected), 0);
        ExpectMagickAgrees(r.Image, f.Bytes, QStringLiteral("wbmp"));
    }
}

// Without a signature, a file whose length does not match its header is not claimed.
TEST(Wbmp, ImplausibleFilesAreNotClaimed) {
    // Each case breaks one rule: one byte short, one byte extra, type 1, the extension bit in the
    // fixed-header byte, a zero width, a five-group width, an empty file, and a file with only the
    // two header bytes.
    const QByteArray good = MakeWbmp(9, 3).Bytes;
    QByteArray type1 = good;
    type1[0] = 1;
    QByteArray extension = good;
    extension[1] = char(0x80);
    const QByteArray cases[] = {
        good.left(good.size() - 1),
        good + QByteArray(1, '\0'),
        type1,
        extension,
        QByteArray("\0\0\0\x03", 4),               // width 0
        QByteArray("\0\0\xFF\xFF\xFF\xFF\x7F", 7), // width beyond four groups
        QByteArray(),
        QByteArray(2, '\0'),
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // This starts true, so the probe itself must clear it.
        bool recognised = true;
        ProbeWith(ProbeWbmp, cases[i], &recognised);
        EXPECT_FALSE(recognised);
        const TReadResult r = ReadWith(ReadWbmp, cases[i]);
        EXPECT_FALSE(r.Ok);
        // An unclaimed file is reported as Unknown, not as a failed decode.
        EXPECT_EQ(ErrorName(r.Error), "Unknown");
    }
}

TEST(Wbmp, SizeLimitHolds) {
    const TFixture f = MakeWbmp(100, 100);
    // The 100 x 100 picture exceeds the limit passed here, so the read must stop with TooLarge.
    const TReadResult r = ReadWith(ReadWbmp, f.Bytes, 0, 5000);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(ErrorName(r.Error), "TooLarge");
}

} // namespace
