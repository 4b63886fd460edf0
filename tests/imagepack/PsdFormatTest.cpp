// Layered pictures: the merged image in every mode and depth read, raw and PackBits-coded,
// built by hand and compared with the source pictures and with ImageMagick.
#include "imagepack/PsdFormat.h"
#include "tests/imagepack/OwnFormatsTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// One fixture variant; the defaults are a 9 by 4 RGB picture with 8 bits and three channels,
// PackBits-coded, and each table entry overrides only what it tests.
struct TPsdRecipe {
    const char* Name;
    int Mode = 3; // 0 bitmap, 1 grey, 2 indexed, 3 RGB
    int Depth = 8;
    int Channels = 3;
    // 0 writes raw rows; any other value writes PackBits with a byte count for each row.
    int Compression = 1;
    int Width = 9;
    int Height = 4;
    bool Sections = false;    // non-empty resource and layer sections to skip
    bool MergedAlpha = false; // a negative layer count: the first extra channel is alpha
    // When false, the ImageMagick comparison is skipped.
    bool MagickReads = true;
};

// Alpha exists only for grey or RGB with MergedAlpha and more channels than the colours need:
// rgbAlpha (4 channels) has it, rgbExtraChannelNotAlpha (4 channels, no flag) does not, and bitmap
// or indexed pictures never do.
bool HasAlpha(const TPsdRecipe& s) {
    return s.MergedAlpha && (s.Mode == 1 || s.Mode == 3) && s.Channels > (s.Mode == 3 ? 3 : 1);
}

struct TFixture {
    QByteArray Bytes;
    QImage Expected;
};

// A run of 2 to 128 equal bytes becomes the header 257 - run (as a signed byte, 1 - run) followed
// by the byte; otherwise up to 128 differing bytes go out as the header count - 1 followed by the
// bytes. For example, "AAAB" gives 0xFE 'A' 0x00 'B'.
QByteArray PackBits(const QByteArray& in) {
    QByteArray out;
    for (qsizetype i = 0; i < in.size();) {
        qsizetype run = 1;
        while (i + run < in.size() && in[i + run] == in[i] && run < 128) {
            ++run;
        }
        if (run >= 2) {
            out.append(char(257 - run)).append(in[i]);
            i += run;
            continue;
        }
        qsizetype literal = 1;
        // A literal stops before two equal bytes so that they can start a run.
        while (i + literal < in.size() && literal < 128 &&
               !(i + literal + 1 < in.size() && in[i + literal] == in[i + literal + 1])) {
            ++literal;
        }
        out.append(char(literal - 1)).append(in.mid(i, literal));
        i += literal;
    }
    return out;
}

// Alpha of the fixtures: opaque or clear, so that no blending over white is involved.
int FixtureAlpha(int x, int y) {
    // Clear where (x + y) % 4 == 0, for example at (0, 0), (2, 2) and (1, 3).
    return (x + y) % 4 == 0 ? 0 : 255;
}

// Builds every row of channel 0, then of channel 1, and so on, because the merged image is stored
// channel by channel. It then writes the header, colour mode data, resource and layer sections,
// and the pixel data, in that order.
TFixture MakePsd(const TPsdRecipe& s) {
    TFixture f;
    const bool alpha = HasAlpha(s);
    f.Expected = QImage(s.Width, s.Height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The palette is written as 768 bytes: all reds, then all greens, then all blues.
    std::vector<QRgb> palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[size_t(i)] = PatternColour(i, 11);
    }
    // Bits are rounded up to whole bytes: bitmap width 21 gives 3 bytes, and 16-bit width 9 gives
    // 18.
    const int rowBytes = (s.Width * s.Depth + 7) / 8;
    std::vector<QByteArray> rows; // channel by channel
    for (int c = 0; c < s.Channels; ++c) {
        for (int y = 0; y < s.Height; ++y) {
            QByteArray row(rowBytes, 0);
            for (int x = 0; x < s.Width; ++x) {
                // Columns pair up (x / 2), which gives PackBits runs to code.
                const QRgb colour = PatternColour(x / 2, y);
                const int a = alpha ? FixtureAlpha(x, y) : 255;
                int v = 0;
                QRgb expected = 0;
                if (s.Mode == 0) {
                    const bool black = (x + y) % 3 == 0;
                    if (black) {
                        row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
                    }
                    expected = black ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                } else if (s.Mode == 2) {
                    v = (x / 2 + 7 * y) % 256;
                    expected = palette[size_t(v)];
                } else if (s.Mode == 1) {
                    // In grey, channel 1 holds alpha; the expected pixel repeats the red part with
                    // alpha a, which is 255 when there is no alpha.
                    v = c == 1 ? FixtureAlpha(x, y) : qRed(colour);
                    expected = qRgba(qRed(colour), qRed(colour), qRed(colour), a);
                } else {
                    // Channel 3 is alpha, and any later channel is the constant 77, a channel the
                    // reader must ignore.
                    const int samples[] = {qRed(colour), qGreen(colour), qBlue(colour),
                                           FixtureAlpha(x, y), 77};
                    v = samples[std::min(c, 4)];
                    expected = qRgba(qRed(colour), qGreen(colour), qBlue(colour), a);
                }
                if (s.Mode != 0) {
                    if (s.Depth == 16) {
                        // v * 257 spans 0..65535. The 100 added below 255 tells dividing by 257
                        // apart from taking the high byte: v = 254 gives 65378, whose high byte is
                        // 255 but which divided by 257 rounds to the expected 254. 255 gets no
                        // offset, so it stays within 16 bits.
                        const int wide = v * 257 + (v < 255 ? 100 : 0);
                        row[x * 2] = char(wide >> 8);
                        row[x * 2 + 1] = char(wide & 0xFF);
                    } else {
                        row[x] = char(v);
                    }
                }
                // Expected already holds all channels, so only the pass over channel 0 writes it.
                if (c == 0) {
                    f.Expected.setPixel(x, y, expected);
                }
            }
            rows.push_back(row);
        }
    }
    TBytes b;
    // Big-endian header: signature, version 1, six zero bytes, then channels at offset 12, height
    // at 14, width at 18, depth at 22 and mode at 24, 26 bytes in all. The damage cases patch
    // these offsets.
    b.Text("8BPS").Be16(1).Fill(6, 0).Be16(s.Channels).Be32(s.Height).Be32(s.Width);
    b.Be16(s.Depth).Be16(s.Mode);
    // Colour mode data: the palette for indexed pictures, otherwise a zero length.
    if (s.Mode == 2) {
        b.Be32(768);
        for (int part = 0; part < 3; ++part) {
            for (QRgb c : palette) {
                b.U8(part == 0 ? qRed(c) : part == 1 ? qGreen(c) : qBlue(c));
            }
        }
    } else {
        b.Be32(0);
    }
    if (s.Sections) {
        // 12 = signature 4 + identifier 2 + name 2 + data length 4.
        b.Be32(12).Text("8BIM").Be16(1005).Be16(0).Be32(0); // one empty resource block
    } else {
        b.Be32(0);
    }
    // 56 = info length 4 + 48 + global mask length 4. The 48 are made up of the count 2, rectangle
    // 16, channel count 2, blend signature and mode 8, four flag bytes, and the extra length 4
    // with its 12 bytes.
    if (s.MergedAlpha) {
        // Layer count -1 and one empty layer without channels.
        b.Be32(4 + 48 + 4).Be32(48).Be16(0xFFFF);
        b.Fill(16, 0).Be16(0).Text("8BIMnorm").U8s({255, 0, 0, 0});
        b.Be32(12).Be32(0).Be32(0).U8s({0, 0, 0, 0});
        b.Be32(0);
    } else if (s.Sections) {
        // 8 = a zero layer info length plus a zero mask length.
        b.Be32(8).Be32(0).Be32(0); // empty layer and mask sections
    } else {
        b.Be32(0);
    }
    b.Be16(s.Compression);
    if (s.Compression == 0) {
        for (const QByteArray& row : rows) {
            b.Raw(row);
        }
    } else {
        // All row byte counts come first, one 16-bit count per row of each channel (12 for the
        // default), followed by the coded rows.
        std::vector<QByteArray> packed;
        for (const QByteArray& row : rows) {
            packed.push_back(PackBits(row));
            b.Be16(unsigned(packed.back().size()));
        }
        for (const QByteArray& p : packed) {
            b.Raw(p);
        }
    }
    f.Bytes = b;
    return f;
}

const TPsdRecipe kVariants[] = {
    {.Name = "rgbRle"},
    {.Name = "rgbRaw", .Compression = 0},
    {.Name = "rgbSections", .Sections = true},
    {.Name = "rgbAlpha", .Channels = 4, .MergedAlpha = true},
    {.Name = "rgbExtraChannelNotAlpha", .Channels = 4},
    {.Name = "rgbAlphaAndSpotChannel", .Channels = 5, .MergedAlpha = true},
    {.Name = "rgb16", .Depth = 16},
    {.Name = "rgb16Raw", .Depth = 16, .Compression = 0},
    {.Name = "grey", .Mode = 1, .Channels = 1},
    {.Name = "greyAlpha", .Mode = 1, .Channels = 2, .MergedAlpha = true},
    {.Name = "grey16", .Mode = 1, .Depth = 16, .Channels = 1},
    // ImageMagick refuses indexed files, its own included.
    {.Name = "indexed", .Mode = 2, .Channels = 1, .MagickReads = false},
    {.Name = "indexedRaw", .Mode = 2, .Channels = 1, .Compression = 0, .MagickReads = false},
    {.Name = "bitmap", .Mode = 0, .Depth = 1, .Channels = 1, .Width = 21},
    {.Name = "long", .Width = 400, .Height = 3},
};

class PsdVariants : public ::testing::TestWithParam<TPsdRecipe> {};

// The probe must count the colour channels plus alpha; reading must match Expected exactly, and
// then ImageMagick must agree exactly.
TEST_P(PsdVariants, ReadsAndProbesLikeTheSourcePicture) {
    const TPsdRecipe& s = GetParam();
    const TFixture f = MakePsd(s);
    const TImageInfo probed = ExpectProbe(ProbePsd, f.Bytes, ioUSER, s.Width, s.Height);
    EXPECT_EQ(probed.BitsPerSample, s.Depth);
    const bool alpha = HasAlpha(s);
    EXPECT_EQ(probed.SamplesPerPixel, (s.Mode == 3 ? 3 : 1) + (alpha ? 1 : 0));
    const TReadResult r = ReadWith(ReadPsd, f.Bytes);
    ASSERT_TRUE(r.Ok) << ErrorName(r.Error);
    EXPECT_EQ(r.Image.hasAlphaChannel(), alpha);
    EXPECT_EQ(MaxChannelDifference(r.Image, f.Expected), 0);
    if (!s.MagickReads) {
        return;
    }
    ExpectMagickAgrees(r.Image, f.Bytes, QStringLiteral("psd"), 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Own, PsdVariants, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.Name); });

// Partly transparent pixels of the merged image are stored blended over white.
TEST(Psd, PartialAlphaIsUnblendedFromWhite) {
    // A raw 3 by 1 RGBA picture, so the file ends with four channel planes of 3 bytes each.
    TPsdRecipe s{
        .Name = "", .Channels = 4, .Compression = 0, .Width = 3, .Height = 1, .MergedAlpha = true};
    TFixture f = MakePsd(s);
    // Pixel 1: colour (200, 100, 0) at alpha 128, blended over white.
    const int a = 128;
    // 200 * 128 / 255 + 127 = 227; 100 gives 177 and 0 gives 127.
    const int stored[3] = {200 * a / 255 + 255 - a, 100 * a / 255 + 255 - a, 0 * a / 255 + 255 - a};
    const qsizetype start = f.Bytes.size() - 4 * 3;
    for (int c = 0; c < 3; ++c) {
        // Byte 1 of each colour plane is pixel 1; the alpha plane's byte 1 then gets a.
        f.Bytes[start + c * 3 + 1] = char(stored[c]);
    }
    f.Bytes[start + 3 * 3 + 1] = char(a);
    const TReadResult r = ReadWith(ReadPsd, f.Bytes);
    ASSERT_TRUE(r.Ok);
    const QRgb p = r.Image.pixel(1, 0);
    EXPECT_EQ(qAlpha(p), a);
    // A tolerance of 2 absorbs the integer rounding of blending and unblending.
    EXPECT_NEAR(qRed(p), 200, 2);
    EXPECT_NEAR(qGreen(p), 100, 2);
    EXPECT_NEAR(qBlue(p), 0, 2);
    ExpectMagickAgrees(r.Image, f.Bytes, QStringLiteral("psd"), 0, 1);
}

TEST(Psd, DamagedAndUnsupportedFilesGiveErrors) {
    const QByteArray rle = MakePsd({.Name = ""}).Bytes;
    const QByteArray raw = MakePsd({.Name = "", .Compression = 0}).Bytes;
    // 40 = header 26 + the lengths of colour mode data, resources and layers (4 each) +
    // compression 2, which is where the row byte counts of the default coded file start.
    const qsizetype counts = 26 + 4 + 4 + 4 + 2;
    // Takes a copy and overwrites bytes at the offset.
    auto with = [](QByteArray b, qsizetype offset, const QByteArray& bytes) {
        b.replace(offset, bytes.size(), bytes);
        return b;
    };
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        TImageError Expected;
    };
    // runPastRow puts 0x81, a run of 128, at the start of the first coded row, which holds only 9
    // bytes; heightBeyondData claims more rows than the data holds. The other offsets are those of
    // the header fields.
    const TCase cases[] = {
        {"truncatedHeader", rle.left(20), TImageError::Damaged},
        {"truncatedSections", rle.left(30), TImageError::Damaged},
        {"truncatedRaw", raw.left(raw.size() - 1), TImageError::Damaged},
        {"truncatedRle", rle.left(rle.size() - 1), TImageError::Damaged},
        {"rowCountTooLong", with(rle, counts, TBytes().Be16(5000)), TImageError::Damaged},
        {"runPastRow", with(rle, counts + 2 * 12, TBytes().U8s({0x81, 0x00})),
         TImageError::Damaged},
        {"hugeDimensions", with(rle, 14, TBytes().Be32(300000).Be32(300000)),
         TImageError::TooLarge},
        {"heightBeyondData", with(rle, 14, TBytes().Be32(3000)), TImageError::Damaged},
        {"sectionPastEnd", with(rle, 26, TBytes().Be32(0x7FFFFFFF)), TImageError::Damaged},
        {"noChannels", with(rle, 12, TBytes().Be16(0)), TImageError::Damaged},
        {"rgbWithOneChannel", with(rle, 12, TBytes().Be16(1)), TImageError::Damaged},
        {"indexedWithoutColours", with(rle, 24, TBytes().Be16(2)), TImageError::Damaged},
        {"depth32", with(rle, 22, TBytes().Be16(32)), TImageError::Unsupported},
        {"cmyk", with(rle, 24, TBytes().Be16(4)), TImageError::Unsupported},
        {"zip", with(rle, counts - 2, TBytes().Be16(2)), TImageError::Unsupported},
        {"largeDocument", with(rle, 4, TBytes().Be16(2)), TImageError::Unsupported},
        {"version3", with(rle, 4, TBytes().Be16(3)), TImageError::Damaged},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts false, so the probe has to set it.
        bool recognised = false;
        ProbeWith(ProbePsd, c.Bytes, &recognised);
        EXPECT_TRUE(recognised);
        const TReadResult r = ReadWith(ReadPsd, c.Bytes, 0, 1u << 24);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Image.isNull());
        EXPECT_EQ(ErrorName(r.Error), ErrorName(c.Expected));
    }
    bool recognised = true;
    // A signature cut to three bytes must not be recognised.
    ProbeWith(ProbePsd, QByteArray("8BP"), &recognised);
    EXPECT_FALSE(recognised);
}

} // namespace
