// Portable bitmaps, grey maps and pixel maps, text and binary, with comments and any maximum
// value, built by hand and compared with the source pictures and with Qt's reader.
#include "imagepack/PnmFormat.h"
#include "tests/imagepack/OwnFormatsTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// One fixture variant; the defaults describe a 7 by 3 binary pixel map with maximum 255, and each
// table entry overrides only what it tests.
struct TPnmRecipe {
    const char* Name;
    int Kind = 6; // P1..P6
    // Not written for bitmaps (kinds 1 and 4); above 255, binary samples take two bytes each, high
    // byte first.
    int MaxValue = 255;
    int Width = 7;
    int Height = 3;
    // Adds two comment lines after the magic number and a comment after the width, so the height
    // starts on the next line.
    bool Comments = false;
    bool PackedBits = false; // P1 digits without separators
    // When false, the test checks the result against ImageMagick instead of Qt.
    bool QtReads = true;
};

struct TFixture {
    QByteArray Bytes;
    QImage Expected;
};

// Writes header and body together while filling Expected with what a correct reader must produce.
// Kinds 1 and 4 are bitmaps, kinds 3 and 6 carry three samples per pixel, and kinds up to 3 are
// text.
TFixture MakePnm(const TPnmRecipe& s) {
    TFixture f;
    f.Expected = QImage(s.Width, s.Height, QImage::Format_RGB32);
    const bool bitmap = s.Kind == 1 || s.Kind == 4;
    const int samples = (s.Kind == 3 || s.Kind == 6) ? 3 : 1;
    QByteArray header = QByteArray("P") + QByteArray::number(s.Kind) + "\n";
    if (s.Comments) {
        header += "# made by hand\n#\n";
    }
    header += QByteArray::number(s.Width) + (s.Comments ? " # width\n" : " ");
    header += QByteArray::number(s.Height) + "\n";
    if (!bitmap) {
        header += QByteArray::number(s.MaxValue) + "\n";
    }
    QByteArray body;
    // Binary bitmap rows are padded to whole bytes: width 13 gives (13 + 7) / 8 = 2 bytes, and the
    // last three bits stay zero.
    const int rowBytes = (s.Width + 7) / 8;
    for (int y = 0; y < s.Height; ++y) {
        QByteArray packed(rowBytes, 0);
        for (int x = 0; x < s.Width; ++x) {
            const QRgb c = PatternColour(x, y);
            if (bitmap) {
                // Bitmaps use their own pattern, black where (2x + y) % 3 == 0, for example at (0,
                // 0), (1, 1) and (3, 0).
                const bool black = (x * 2 + y) % 3 == 0;
                f.Expected.setPixel(x, y, black ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
                if (s.Kind == 4) {
                    if (black) {
                        // Most significant bit first: x = 9 sets 0x80 >> 1 = 0x40 in byte 1.
                        packed[x / 8] = char(uchar(packed[x / 8]) | (0x80 >> (x % 8)));
                    }
                } else {
                    body += black ? "1" : "0";
                    if (!s.PackedBits) {
                        // Without PackedBits, digits are separated by spaces and each row ends in
                        // a newline; with it, the whole raster is one run of digits.
                        body += x + 1 < s.Width ? " " : "\n";
                    }
                }
                continue;
            }
            int channel[3] = {qRed(c), qGreen(c), qBlue(c)};
            int shown[3] = {};
            for (int i = 0; i < samples; ++i) {
                // Scaling down truncates: channel 200 at maximum 15 gives 3000 / 255 = 11.
                const int v = channel[i] * s.MaxValue / 255;
                // The expected pixel rescales with rounding: (11 * 255 + 7) / 15 = 187. At maximum
                // 255 this equals the channel exactly.
                shown[i] = int((int64_t(v) * 255 + s.MaxValue / 2) / s.MaxValue);
                if (s.Kind <= 3) {
                    // Text samples are separated by spaces; only the last sample of a row is
                    // followed by a newline.
                    body +=
                        QByteArray::number(v) + ((x + 1 < s.Width || i + 1 < samples) ? " " : "\n");
                } else if (s.MaxValue > 255) {
                    // For example, with maximum 65535 and channel 200, v = 51400 = 0xC8C8, written
                    // as 0xC8 then 0xC8.
                    body.append(char(v >> 8)).append(char(v & 0xFF));
                } else {
                    body.append(char(v));
                }
            }
            // Grey kinds keep only the red channel and repeat it in all three.
            f.Expected.setPixel(x, y,
                                samples == 3 ? qRgb(shown[0], shown[1], shown[2])
                                             : qRgb(shown[0], shown[0], shown[0]));
        }
        if (s.Kind == 4) {
            body += packed;
        }
    }
    f.Bytes = header + body;
    return f;
}

// p4 at width 13 crosses a byte boundary with padding; the maxima cover values below 255, at 255
// and above it, giving one- and two-byte binary samples.
const TPnmRecipe kVariants[] = {
    {.Name = "p1", .Kind = 1},
    {.Name = "p1Packed", .Kind = 1, .PackedBits = true, .QtReads = false}, // Qt needs separators
    {.Name = "p2", .Kind = 2},
    {.Name = "p2Max15", .Kind = 2, .MaxValue = 15},
    {.Name = "p3", .Kind = 3, .Comments = true},
    {.Name = "p3Max1000", .Kind = 3, .MaxValue = 1000},
    {.Name = "p4", .Kind = 4, .Width = 13},
    {.Name = "p5", .Kind = 5},
    {.Name = "p5Max65535", .Kind = 5, .MaxValue = 65535},
    {.Name = "p6", .Kind = 6, .Comments = true},
    {.Name = "p6Max7", .Kind = 6, .MaxValue = 7},
    {.Name = "p6Max4095", .Kind = 6, .MaxValue = 4095},
    {.Name = "p6Wide", .Kind = 6, .Width = 333, .Height = 2},
};

class PnmVariants : public ::testing::TestWithParam<TPnmRecipe> {};

// The probe must report 1 bit per sample for bitmaps, 16 above maximum 255 and 8 otherwise. The
// reader must match Expected exactly, while Qt's result may differ by one level.
TEST_P(PnmVariants, ReadsAndProbesLikeTheSourcePicture) {
    const TPnmRecipe& s = GetParam();
    const TFixture f = MakePnm(s);
    const TImageInfo probed = ExpectProbe(ProbePnm, f.Bytes, ioPXM, s.Width, s.Height);
    const bool bitmap = s.Kind == 1 || s.Kind == 4;
    EXPECT_EQ(probed.BitsPerSample, bitmap ? 1 : (s.MaxValue > 255 ? 16 : 8));
    EXPECT_EQ(probed.SamplesPerPixel, (s.Kind == 3 || s.Kind == 6) ? 3 : 1);
    const TReadResult r = ReadWith(ReadPnm, f.Bytes);
    ASSERT_TRUE(r.Ok) << ErrorName(r.Error);
    EXPECT_EQ(MaxChannelDifference(r.Image, f.Expected), 0);
    const char* format = bitmap ? "PBM" : (s.Kind == 2 || s.Kind == 5) ? "PGM" : "PPM";
    if (s.QtReads) {
        const QImage qt = DecodeWithQt(f.Bytes, format);
        ASSERT_FALSE(qt.isNull());
        EXPECT_LE(MaxChannelDifference(r.Image, qt), 1);
    } else {
        ExpectMagickAgrees(r.Image, f.Bytes, QString::fromLatin1(format).toLower(), 0, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Own, PnmVariants, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every case must still be recognised by the probe, yet fail to read, give a null image and return
// the expected error; only huge dimensions give TooLarge.
TEST(Pnm, DamagedFilesGiveErrors) {
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        TImageError Expected;
    };
    // Default recipes: a 7 by 3 binary pixel map and its text form, both cut short below.
    const QByteArray p6 = MakePnm({.Name = ""}).Bytes;
    const QByteArray p3 = MakePnm({.Name = "", .Kind = 3}).Bytes;
    const TCase cases[] = {
        {"noHeight", "P6\n7\n", TImageError::Damaged},
        {"noMaxValue", "P5 2 2\n", TImageError::Damaged},
        {"zeroWidth", "P5 0 2 255\n\0\0", TImageError::Damaged},
        {"maxValueZero", "P5 1 1 0\n\0", TImageError::Damaged},
        {"maxValueTooLarge", "P5 1 1 65536\n\0\0", TImageError::Damaged},
        {"hugeNumber", "P5 99999999999999999999 1 255\n", TImageError::Damaged},
        {"hugeDimensions", "P6 100000 100000 255\n", TImageError::TooLarge},
        {"noSeparatorAfterHeader", "P5 1 1 255", TImageError::Damaged},
        {"truncatedBinary", p6.left(p6.size() - 1), TImageError::Damaged},
        {"truncatedText", p3.left(p3.size() - 10), TImageError::Damaged},
        {"sampleAboveMax", "P2 2 1 10\n3 11\n", TImageError::Damaged},
        {"binarySampleAboveMax", QByteArray("P5 2 1 10\n\x03\x0B", 12), TImageError::Damaged},
        {"letterInText", "P2 2 1 10\n3 x\n", TImageError::Damaged},
        {"bitNotBinary", "P1 2 1\n1 2\n", TImageError::Damaged},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts false, so the probe has to set it.
        bool recognised = false;
        ProbeWith(ProbePnm, c.Bytes, &recognised);
        EXPECT_TRUE(recognised);
        const TReadResult r = ReadWith(ReadPnm, c.Bytes, 0, 1u << 24);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Image.isNull());
        EXPECT_EQ(ErrorName(r.Error), ErrorName(c.Expected));
    }
    // Magic digits outside 1..6, a letter after the digit, a wrong first letter and a lone P must
    // all be rejected.
    for (const QByteArray& other : {QByteArray("P7 1 1"), QByteArray("P0 1 1"), QByteArray("P6x"),
                                    QByteArray("Q6 1 1 255\n"), QByteArray("P")}) {
        // Starts true, so the probe has to clear it.
        bool recognised = true;
        ProbeWith(ProbePnm, other, &recognised);
        EXPECT_FALSE(recognised);
    }
}

} // namespace
