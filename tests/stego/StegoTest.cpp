// The embedding engine: where each stream bit goes (channel 0 is Qt's byte 0 of a pixel, red),
// the keyed shuffle and its undoing, the signature and the wipe.
#include "stego/Stego.h"

#include "crypto/AESCTR.h"
#include "crypto/SecretBytes.h"
#include "tests/stego/StegoTestImages.h"
#include "tests/support/TestFiles.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Bit `plane` of colour byte `c` (0 red, 1 green, 2 blue) of pixel (x, y), read through QColor so
// that the channel order does not come from the engine's own byte arithmetic.
int Bit(const QImage& img, int x, int y, int c, int plane) {
    const QColor px = img.pixelColor(x, y);
    const int value = c == 0 ? px.red() : c == 1 ? px.green() : px.blue();
    return (value >> plane) & 1;
}

void SetBit(QImage& img, int x, int y, int c, int plane, int bit) {
    QColor px = img.pixelColor(x, y);
    int value = c == 0 ? px.red() : c == 1 ? px.green() : px.blue();
    value = (value & ~(1 << plane)) | (bit << plane);
    c == 0 ? px.setRed(value) : c == 1 ? px.setGreen(value) : px.setBlue(value);
    img.setPixelColor(x, y, px);
}

// The stream layout written out literally: stream bit k lies in plane k div (3WH), channel
// k mod 3, pixel (k div 3) mod (WH).
QImage ModelWrite(QImage img, const QByteArray& stream) {
    const int w = img.width();
    const int64_t pixels = int64_t(w) * img.height();
    for (int64_t k = 0; k < 8 * stream.size(); ++k) {
        const int bit = (uint8_t(stream[qsizetype(k / 8)]) >> (k % 8)) & 1;
        const int64_t p = (k / 3) % pixels;
        SetBit(img, int(p % w), int(p / w), int(k % 3), int(k / (3 * pixels)), bit);
    }
    return img;
}

void KeyWith(const char* password, const QImage& carrier) {
    StegoKeyCipher(TSecretBytes(password, std::strlen(password)), StegoSignature(carrier));
}

} // namespace

TEST(Stego, ByteLayoutOfFourPixelRow) {
    QImage img = PatternCarrier(4, 1, 7);
    const QImage before = img.copy();
    StegoReset(img);
    const uint8_t bytes[] = {0x01, 0xFF};
    StegoWrite(img, bytes, 2);

    // plane 0: pixel 0 red 1, green 0, blue 0; pixel 1 all 0; pixel 2 red 0, green 0, blue 1;
    // pixel 3 all 1; plane 1: pixel 0 all 1 and pixel 1 red 1.
    const int plane0[4][3] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 1, 1}};
    for (int x = 0; x < 4; ++x) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(Bit(img, x, 0, c, 0), plane0[x][c]) << x << "," << c;
        }
    }
    for (const auto& [x, c] : {std::pair{0, 0}, {0, 1}, {0, 2}, {1, 0}}) {
        EXPECT_EQ(Bit(img, x, 0, c, 1), 1) << x << "," << c;
    }
    // Qt keeps red first: the first stream bit is bit 0 of the pixel's first byte.
    EXPECT_EQ(img.constBits()[0] & 1, 1);
    EXPECT_EQ(img.constBits()[2] & 1, 0);
    // Nothing else changed.
    QImage expected = before.copy();
    for (int x = 0; x < 4; ++x) {
        for (int c = 0; c < 3; ++c) {
            SetBit(expected, x, 0, c, 0, plane0[x][c]);
        }
    }
    for (const auto& [x, c] : {std::pair{0, 0}, {0, 1}, {0, 2}, {1, 0}}) {
        SetBit(expected, x, 0, c, 1, 1);
    }
    EXPECT_EQ(img, expected);
}

TEST(Stego, PlaneRolloverAfterThreeBitsPerPixel) {
    // 5 x 3: rows of 15 colour bytes padded to 16, so the row stepping is exercised too.
    QImage img(5, 3, QImage::Format_RGB888);
    img.fill(Qt::black);
    ASSERT_GT(img.bytesPerLine(), 15);
    // 45 zero bits fill plane 0; bit 45 is the next one.
    QByteArray stream(6, '\0');
    stream[5] = char(1 << (45 % 8));
    StegoReset(img);
    StegoWrite(img, stream.constData(), int32_t(stream.size()));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(2, 0, 0));
    EXPECT_EQ(StegoCursor.PlaneMask, 2);
    EXPECT_EQ(StegoCursor.Y, 0);
    EXPECT_EQ(StegoCursor.X, 1);
    EXPECT_EQ(StegoCursor.Channel, 0);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            if (x || y) {
                EXPECT_EQ(img.pixelColor(x, y), QColor(0, 0, 0)) << x << "," << y;
            }
        }
    }
}

TEST(Stego, WritesMatchTheLayoutAndReadBack) {
    // Sizes with rows that are and are not multiples of eight colour bytes; the streams run into
    // plane 3 or further, and the 1 x 1 picture through every plane and past plane 7.
    const struct {
        int W, H;
        qsizetype Bytes;
    } cases[] = {{1, 1, 12}, {3, 5, 30}, {7, 2, 40}, {13, 11, 200}, {64, 3, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
        const QImage start = PatternCarrier(c.W, c.H, 3);
        QByteArray stream = PatternBytes(c.Bytes, 9);
        QImage img = start.copy();
        StegoReset(img);
        // Pieces of odd sizes give the same picture as one write.
        StegoWrite(img, stream.constData(), 5);
        StegoWrite(img, stream.constData() + 5, 7);
        StegoWrite(img, stream.constData() + 12, int32_t(c.Bytes - 12));
        const int64_t bitsInPlanes = 8 * 3 * int64_t(c.W) * c.H; // planes 0..7 hold all of it
        if (8 * c.Bytes <= bitsInPlanes) {
            EXPECT_EQ(img, ModelWrite(start, stream));
        }
        QByteArray back(c.Bytes, '\0');
        StegoReset(img);
        StegoRead(img, back.data(), int32_t(back.size()));
        if (8 * c.Bytes <= bitsInPlanes) {
            EXPECT_EQ(back, stream);
        } else {
            // Past plane 7 a write changes nothing and a read gives zero bits.
            EXPECT_EQ(back.left(3), stream.left(3));
            EXPECT_EQ(back.mid(3), QByteArray(c.Bytes - 3, '\0'));
        }
    }
}

TEST(Stego, UnshuffleUndoesShuffleAndPrefixesAgree) {
    const struct { int W, H; } sizes[] = {{1, 1}, {40, 30}, {17, 46}, {200, 150}};
    for (const auto& s : sizes) {
        const QImage start = PatternCarrier(s.W, s.H, 5);
        const int32_t pixels = s.W * s.H;
        for (int32_t n : {1, 781, 782, pixels}) {
            n = std::min(n, pixels);
            SCOPED_TRACE(testing::Message() << s.W << "x" << s.H << " n=" << n);
            QImage img = start.copy();
            KeyWith("secret", img);
            StegoShuffle(img, 0, n);
            const QImage once = img.copy();
            StegoUnshuffle(img, 0, n);
            EXPECT_EQ(img, start);
            StegoShuffle(img, 0, n);
            EXPECT_EQ(img, once);
            StegoUnshuffle(img, 0, n);
            EXPECT_EQ(img, start);
        }
    }
    // Positions 0 to 781 hold the same pixels after 782 and after 5000 steps.
    QImage a = PatternCarrier(100, 80, 6);
    QImage b = a.copy();
    KeyWith("secret", a);
    StegoShuffle(a, 0, 782);
    KeyWith("secret", b);
    StegoShuffle(b, 0, 5000);
    EXPECT_EQ(CarrierBytes(a).left(3 * 782), CarrierBytes(b).left(3 * 782));
    EXPECT_NE(CarrierBytes(a), CarrierBytes(b));
}

TEST(Stego, ShuffleIsTheFisherYatesOfTheSingleDraws) {
    // The batched, prefetching shuffle against the plain loop of one draw per step.
    const int w = 37, h = 29, n = 1000;
    QImage img = PatternCarrier(w, h, 8);
    std::vector<int> order(size_t(w * h));
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = int(i);
    }
    KeyWith("pw", img);
    for (int i = 0; i < n; ++i) {
        const int j = i + int(AesCtrRandomBelow(w * h - i));
        std::swap(order[size_t(i)], order[size_t(j)]);
    }
    const QImage start = img.copy();
    KeyWith("pw", img);
    StegoShuffle(img, 0, n);
    for (int p = 0; p < w * h; ++p) {
        const int from = order[size_t(p)];
        ASSERT_EQ(img.pixel(p % w, p / w), start.pixel(from % w, from / w)) << p;
    }
    StegoUnshuffle(img, 0, n);
    // The keystream is back where keying left it.
    KeyWith("pw", img);
    const uint32_t first = AesCtrRandomBelow(1000);
    AesCtrRandomBelowBack(1000);
    StegoShuffle(img, 0, n);
    StegoUnshuffle(img, 0, n);
    EXPECT_EQ(AesCtrRandomBelow(1000), first);
}

TEST(Stego, SignatureLengthsAndBitOrder) {
    const struct {
        int W, H, Chars;
    } cases[] = {{40, 40, 15}, {300, 200, 15}, {3, 100, 1}, {100, 3, 1}, {2, 2, 0}, {1, 9, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(StegoSignature(PatternCarrier(c.W, c.H)).size(), c.Chars) << c.W << "x" << c.H;
    }
    QImage img(40, 40, QImage::Format_RGB888);
    img.fill(Qt::black);
    EXPECT_EQ(StegoSignature(img), QByteArray(15, '\0'));
    // Bit 3 of green at (5, 5) is bit 3*5+1 = 16 of the string: bit 0 of the third character.
    img.setPixelColor(5, 5, QColor(0, 8, 0));
    QByteArray expected(15, '\0');
    expected[2] = 1;
    EXPECT_EQ(StegoSignature(img), expected);
    // Red of (0, 0) is the first bit, blue of (2, 2) the ninth; bits off the diagonal count not.
    img.fill(Qt::black);
    img.setPixelColor(0, 0, QColor(8, 0, 0));
    img.setPixelColor(2, 2, QColor(0, 0, 0xF8));
    img.setPixelColor(1, 0, QColor(255, 255, 255));
    expected.fill('\0');
    expected[0] = 1;
    expected[1] = 1;
    EXPECT_EQ(StegoSignature(img), expected);
}

TEST(Stego, WipeClearsOnlyTheLowestBit) {
    QImage img = PatternCarrier(45, 41, 4);
    const QImage before = img.copy();
    const QByteArray signature = StegoSignature(img);
    StegoWipe(img);
    const QByteArray a = CarrierBytes(before), b = CarrierBytes(img);
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        ASSERT_EQ(uint8_t(b[i]), uint8_t(a[i]) & 0xFE) << i;
    }
    EXPECT_EQ(StegoSignature(img), signature);
}

TEST(Stego, CarrierChecksCapacityAndShuffleLength) {
    EXPECT_FALSE(StegoCarrierUsable(QImage()));
    EXPECT_FALSE(StegoCarrierUsable(QImage(4, 4, QImage::Format_RGB32)));
    EXPECT_TRUE(StegoCarrierUsable(QImage(4, 4, QImage::Format_RGB888)));
    // Colours survive the conversion, alpha or not.
    QImage argb(2, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(200, 100, 50, 0));
    argb.setPixel(1, 0, qRgba(1, 2, 3, 255));
    const QImage carrier = StegoCarrierOf(argb);
    ASSERT_EQ(carrier.format(), QImage::Format_RGB888);
    EXPECT_EQ(CarrierBytes(carrier), QByteArray("\xC8\x64\x32\x01\x02\x03", 6));

    const struct {
        int W, H;
        int64_t Capacity;
    } caps[] = {{9, 29, 0}, {2, 131, 1}, {40, 30, 1057}, {4000, 3000, 13499707}};
    for (const auto& c : caps) {
        EXPECT_EQ(StegoCapacity(QImage(c.W, c.H, QImage::Format_RGB888)), c.Capacity);
    }
    const QImage img(40, 30, QImage::Format_RGB888);
    EXPECT_EQ(StegoShuffleLength(img, 293), 782);
    EXPECT_EQ(StegoShuffleLength(img, 294), 784);
    EXPECT_EQ(StegoShuffleLength(img, 1000), 1200);
    EXPECT_EQ(StegoShuffleLength(QImage(20, 20, QImage::Format_RGB888), 293), 400);
}
