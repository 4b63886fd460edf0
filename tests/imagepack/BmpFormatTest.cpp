// Bitmap files: every depth, the run-length codings, bit fields, both row orders and the OS/2
// headers, built by hand and compared with the picture they were built from and with Qt's reader.
#include "imagepack/BmpFormat.h"
#include "tests/imagepack/OwnFormatsTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Selects the second reader that checks the pixels: Qt's decoder, ImageMagick through
// ExpectMagickAgrees, or none when neither reads the variant.
enum class TOracle { Qt, Magick, None };

// One bitmap to build. The defaults give a 5×3, 8-bit, bottom-up, uncompressed picture with a
// 40-byte info header and a full palette, and each variant sets only the fields it changes.
struct TBmpRecipe {
    const char* Name;
    int Width = 5;
    int Height = 3;
    int Bpp = 8;
    uint32_t HeaderSize = 40;
    bool TopDown = false;
    uint32_t Compression = 0;
    uint32_t PaletteEntries = 0; // 0: 2^bpp for indexed pictures
    bool DeclareColoursUsed = false;
    uint32_t Masks[4] = {};       // written for compression 3 (and in headers of 108 bytes on)
    TOracle Oracle = TOracle::Qt; // the second opinion on the pixels
    int Tolerance = 0;            // against Qt: bit-field scaling may round differently
};

// The file's bytes together with the picture a correct reader must produce from them.
struct TFixture {
    QByteArray Bytes;
    QImage Expected;
};

// Takes the field under the mask and scales it to 0..255 with rounding, assuming the mask's bits
// are contiguous. Example: mask 0x07E0 gives shift 5 and max 63, so a field of 31 becomes
// (31*255+31)/63 = 125.
int ChannelOf(uint32_t pixel, uint32_t mask) {
    if (mask == 0) {
        return -1;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    const uint32_t max = mask >> shift;
    return int((uint64_t((pixel & mask) >> shift) * 255 + max / 2) / max);
}

// A value 0..255 put into a mask, rounded to the mask's precision.
uint32_t IntoMask(int value, uint32_t mask) {
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    const uint32_t max = mask >> shift;
    // Rounds to the nearest step of the mask. Example: 200 into 0x7C00 gives (200*31+127)/255 =
    // 24, shifted by 10; ChannelOf turns that back into 197, not 200.
    return uint32_t((uint64_t(value) * max + 127) / 255) << shift;
}

// Codes one row as RLE8 or RLE4: repeats become encoded runs (count, value), three or more
// distinct pixels become an absolute run (0, count, pixels), and anything shorter becomes
// single-pixel runs. Example row 0,1,2,3,7,7,7,7,7 gives 0,4,0,1,2,3 then 5,7.
void EncodeRle(const std::vector<uint8_t>& row, bool rle4, TBytes& out) {
    const int n = int(row.size());
    for (int x = 0; x < n;) {
        int run = 1;
        while (x + run < n && row[x + run] == row[x] && run < 255) {
            ++run;
        }
        // Fewer than three pixels left cannot form an absolute run, so even a single pixel is
        // coded as an encoded run.
        if (run >= 2 || n - x < 3) {
            // For RLE4 the index fills both nibbles, so the alternating nibbles of the run all
            // give the same colour.
            out.U8(run).U8(rle4 ? (row[x] << 4 | row[x]) : row[x]);
            x += run;
            continue;
        }
        // Absolute run of distinct pixels up to the next repeat.
        int count = 1;
        // The absolute run stops before a pair of equal pixels, so that pair can start an encoded
        // run, and it is capped at 255.
        while (x + count < n && count < 255 &&
               !(x + count + 1 < n && row[x + count] == row[x + count + 1])) {
            ++count;
        }
        // Absolute counts 0, 1 and 2 are the end-of-line, end-of-bitmap and delta escapes, so
        // fewer than three pixels go out one at a time.
        if (count < 3) {
            out.U8(1).U8(rle4 ? (row[x] << 4 | row[x]) : row[x]);
            x += 1;
            continue;
        }
        out.U8(0).U8(count);
        int bytes = 0;
        if (rle4) {
            // Two indexes go into each byte, high nibble first, and an odd last one is padded with
            // 0.
            for (int i = 0; i < count; i += 2, ++bytes) {
                out.U8(row[x + i] << 4 | (i + 1 < count ? row[x + i + 1] : 0));
            }
        } else {
            for (int i = 0; i < count; ++i, ++bytes) {
                out.U8(row[x + i]);
            }
        }
        // Absolute data is padded to an even number of bytes.
        if (bytes & 1) {
            out.U8(0);
        }
        x += count;
    }
}

// Builds a palette from PatternColour and the pixel values in stored row order, then codes them as
// RLE or padded rows, then writes the headers, the palette and the pixels.
TFixture MakeBmp(const TBmpRecipe& s) {
    TFixture f;
    // Only 32-bit pictures with an alpha mask carry alpha, and only then does the expected picture
    // use ARGB32.
    const bool alpha = s.Bpp == 32 && s.Masks[3] != 0;
    f.Expected = QImage(s.Width, s.Height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const bool indexed = s.Bpp <= 8;
    const uint32_t entries = s.PaletteEntries ? s.PaletteEntries : (indexed ? 1u << s.Bpp : 0);
    // The 12-byte OS/2 core header uses 3-byte BGR palette entries; the larger headers use 4
    // bytes.
    const int entrySize = s.HeaderSize == 12 ? 3 : 4;
    std::vector<QRgb> palette;
    for (uint32_t i = 0; i < entries; ++i) {
        palette.push_back(PatternColour(int(i), 7));
    }

    // Stored rows of pixel values (indexes or packed pixels).
    std::vector<std::vector<uint32_t>> rows(s.Height);
    for (int y = 0; y < s.Height; ++y) {
        // Bottom-up files store the last picture row first. With a height of 3, picture row 0 goes
        // to stored row 2.
        const int stored = s.TopDown ? y : s.Height - 1 - y;
        for (int x = 0; x < s.Width; ++x) {
            uint32_t value = 0;
            QRgb c = PatternColour(x, y, alpha);
            if (indexed) {
                // Run-length pictures get distinct pixels (absolute runs), then a repeated one.
                const bool rle = s.Compression == 1 || s.Compression == 2;
                // The modulo keeps indexes inside a short palette. For 8bit_fewColours with 6
                // entries, x=4 and y=2 give 22 % 6 = 4.
                value = uint32_t(rle ? (x < 4 ? x + y : 7 + y) : x * 3 + y * 5) % entries;
                c = palette[value];
            } else if (s.Bpp == 24) {
                // The colour's low 24 bits, written low byte first below, come out as blue, green,
                // red.
                value = c & 0xFFFFFF;
            } else if (s.Bpp == 16 || s.Bpp == 32) {
                const uint32_t* m = s.Masks;
                // The colour is packed through the masks and the expected colour is read back from
                // the packed value, so the expected picture carries the precision lost in narrow
                // masks. It is opaque when there is no alpha mask.
                value = IntoMask(qRed(c), m[0]) | IntoMask(qGreen(c), m[1]) |
                        IntoMask(qBlue(c), m[2]) | (m[3] ? IntoMask(qAlpha(c), m[3]) : 0);
                c = qRgba(ChannelOf(value, m[0]), ChannelOf(value, m[1]), ChannelOf(value, m[2]),
                          m[3] ? ChannelOf(value, m[3]) : 255);
            }
            f.Expected.setPixel(x, y, c);
            rows[stored].push_back(value);
        }
    }

    TBytes pixels;
    // Each row ends with 0,0 (end of line), and 0,1 (end of bitmap) follows the last row.
    if (s.Compression == 1 || s.Compression == 2) {
        for (const auto& row : rows) {
            EncodeRle(std::vector<uint8_t>(row.begin(), row.end()), s.Compression == 2, pixels);
            pixels.U8(0).U8(0);
        }
        pixels.U8(0).U8(1);
    } else {
        // Row bits are rounded up to a whole number of 32-bit words. Example: 5 pixels at 24 bits
        // give (120+31)/32*4 = 16 bytes.
        const int stride = (s.Width * s.Bpp + 31) / 32 * 4;
        for (const auto& row : rows) {
            QByteArray line(stride, 0);
            for (int x = 0; x < s.Width; ++x) {
                const uint32_t v = row[x];
                if (indexed) {
                    const int bit = x * s.Bpp;
                    // Indexes are packed from the high bits down. At 4 bits per pixel, x=1 lands
                    // in byte 0 with a shift of 8-4-4 = 0, the low nibble.
                    line[bit / 8] = char(uchar(line[bit / 8]) | (v << (8 - s.Bpp - bit % 8)));
                } else {
                    // Direct-colour values are written little-endian.
                    for (int i = 0; i < s.Bpp / 8; ++i) {
                        line[x * (s.Bpp / 8) + i] = char((v >> (8 * i)) & 0xFF);
                    }
                }
            }
            pixels.Raw(line);
        }
    }

    // A 40-byte header with bit-field compression is followed by three mask dwords; larger headers
    // hold the masks inside.
    const bool maskTable = s.Compression == 3 && s.HeaderSize == 40;
    // Pixel data offset: 14-byte file header, info header, masks, palette. For the default 8-bit
    // recipe this is 14+40+256*4 = 1078.
    const uint32_t headerEnd = 14 + s.HeaderSize + (maskTable ? 12 : 0) + entries * entrySize;
    TBytes b;
    b.Text("BM").Le32(headerEnd + uint32_t(pixels.Size())).Le32(0).Le32(headerEnd);
    b.Le32(s.HeaderSize);
    if (s.HeaderSize == 12) {
        // The core header has 16-bit dimensions and no signed height, so it is always written
        // bottom-up.
        b.Le16(s.Width).Le16(s.Height).Le16(1).Le16(s.Bpp);
    } else {
        // A negative height marks top-down rows.
        b.Le32(s.Width).Le32(s.TopDown ? -s.Height : s.Height).Le16(1).Le16(s.Bpp);
        b.Le32(s.Compression).Le32(uint32_t(pixels.Size())).Le32(2835).Le32(2835);
        // Colours used is written only when asked; 0 leaves the reader to assume 2^bpp.
        b.Le32(s.DeclareColoursUsed ? entries : 0).Le32(0);
        if (s.HeaderSize >= 52) {
            b.Le32(s.Masks[0]).Le32(s.Masks[1]).Le32(s.Masks[2]);
        }
        if (s.HeaderSize >= 56) {
            b.Le32(s.Masks[3]);
        }
        // Zero-fills up to the declared header size, for example 64 or 124 bytes; b.Size()
        // includes the 14-byte file header.
        b.Fill(14 + s.HeaderSize - b.Size(), 0);
        if (s.HeaderSize >= 108) { // colour space type "sRGB"
            b.PutLe32At(14 + 56, 0x73524742);
        }
        if (maskTable) {
            b.Le32(s.Masks[0]).Le32(s.Masks[1]).Le32(s.Masks[2]);
        }
    }
    // Palette entries are stored as blue, green, red, plus a zero byte when entries take 4 bytes.
    for (QRgb c : palette) {
        b.U8(qBlue(c)).U8(qGreen(c)).U8(qRed(c));
        if (entrySize == 4) {
            b.U8(0);
        }
    }
    b.Raw(pixels);
    f.Bytes = b;
    return f;
}

// 16bit_555 uses no compression with the 5-5-5 masks, so the reader must assume that layout
// itself.
const TBmpRecipe kVariants[] = {
    {.Name = "1bit", .Bpp = 1},
    {.Name = "2bit", .Bpp = 2, .Oracle = TOracle::None}, // neither reads 2-bit bitmaps
    {.Name = "4bit", .Bpp = 4},
    {.Name = "8bit", .Bpp = 8},
    {.Name = "8bit_fewColours", .Bpp = 8, .PaletteEntries = 6, .DeclareColoursUsed = true},
    {.Name = "8bit_topDown", .Bpp = 8, .TopDown = true},
    {.Name = "16bit_555", .Bpp = 16, .Masks = {0x7C00, 0x03E0, 0x001F, 0}, .Tolerance = 8},
    {.Name = "16bit_565_bitfields",
     .Bpp = 16,
     .Compression = 3,
     .Masks = {0xF800, 0x07E0, 0x001F, 0},
     .Tolerance = 8},
    {.Name = "24bit", .Bpp = 24},
    {.Name = "24bit_wide", .Width = 37, .Height = 4, .Bpp = 24},
    {.Name = "24bit_topDown", .Bpp = 24, .TopDown = true},
    {.Name = "32bit", .Bpp = 32, .Masks = {0xFF0000, 0xFF00, 0xFF, 0}},
    {.Name = "32bit_swappedMasks",
     .Bpp = 32,
     .Compression = 3,
     .Masks = {0xFF, 0xFF00, 0xFF0000, 0}},
    {.Name = "32bit_alpha_v5",
     .Bpp = 32,
     .HeaderSize = 124,
     .Compression = 3,
     .Masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {.Name = "32bit_10bitMasks_v4",
     .Bpp = 32,
     .HeaderSize = 108,
     .Compression = 3,
     .Masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0},
     .Oracle = TOracle::Magick, // Qt's reader mishandles masks wider than 8 bits
     .Tolerance = 1},
    {.Name = "rle8", .Width = 9, .Height = 4, .Bpp = 8, .Compression = 1},
    {.Name = "rle4", .Width = 9, .Height = 4, .Bpp = 4, .Compression = 2},
    {.Name = "os2_core_8bit", .Bpp = 8, .HeaderSize = 12},
    {.Name = "os2_core_24bit", .Bpp = 24, .HeaderSize = 12},
    // OS/2 2.x colour tables have 4-byte entries; ImageMagick reads them as 3-byte ones.
    {.Name = "os2_v2_4bit", .Bpp = 4, .HeaderSize = 64, .Oracle = TOracle::None},
};

class BmpVariants : public ::testing::TestWithParam<TBmpRecipe> {};

// Checks that the probe reports the recipe's size and depth, that the read matches the source
// picture exactly, and that the oracle agrees within the recipe's tolerance.
TEST_P(BmpVariants, ReadsAndProbesLikeTheSourcePicture) {
    const TBmpRecipe& s = GetParam();
    const TFixture f = MakeBmp(s);
    const TImageInfo probed = ExpectProbe(ProbeBmp, f.Bytes, ioBMP, s.Width, s.Height);
    const int depth = probed.BitsPerSample * probed.SamplesPerPixel;
    if (s.Bpp <= 8) {
        EXPECT_EQ(depth, s.Bpp);
    } else if (s.Bpp == 16) {
        // Every 16-bit recipe expects a reported depth of 15, the 5-6-5 one included.
        EXPECT_EQ(depth, 15);
    } else {
        EXPECT_EQ(depth, s.Masks[3] ? 32 : 24);
    }

    const TReadResult r = ReadWith(ReadBmp, f.Bytes);
    ASSERT_TRUE(r.Ok) << ErrorName(r.Error);
    // Only 32-bit pictures with an alpha mask read as ARGB32; all others, indexed ones included,
    // read as RGB888.
    EXPECT_EQ(r.Image.format(),
              s.Masks[3] && s.Bpp == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    EXPECT_EQ(MaxChannelDifference(r.Image, f.Expected), 0);
    if (s.Oracle == TOracle::Qt) {
        const QImage qt = DecodeWithQt(f.Bytes, "BMP");
        ASSERT_FALSE(qt.isNull());
        EXPECT_LE(MaxChannelDifference(r.Image, qt), s.Tolerance);
    } else if (s.Oracle == TOracle::Magick) {
        ExpectMagickAgrees(r.Image, f.Bytes, QStringLiteral("bmp"), 0, s.Tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Own, BmpVariants, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.Name); });

// A hand-written RLE8 stream with a delta and an early end of line: skipped pixels take colour 0.
TEST(Bmp, RleDeltaAndEndOfLineLeaveColourZero) {
    // c0 is palette index 0, the colour that skipped pixels must take.
    const QRgb c0 = qRgb(10, 20, 30), c1 = qRgb(200, 0, 0), c2 = qRgb(0, 200, 0);
    TBytes b;
    // The pixels start after three 4-byte palette entries.
    b.Text("BM").Le32(0).Le32(0).Le32(14 + 40 + 12);
    // A 4×3, 8-bit, bottom-up RLE8 picture that declares 3 colours used.
    b.Le32(40).Le32(4).Le32(3).Le16(1).Le16(8).Le32(1).Le32(0).Le32(0).Le32(0).Le32(3).Le32(0);
    for (QRgb c : {c0, c1, c2}) {
        b.U8(qBlue(c)).U8(qGreen(c)).U8(qRed(c)).U8(0);
    }
    b.U8s({2, 1, 0, 0}); // bottom row: two pixels of colour 1, end of line
    b.U8s({4, 2, 0, 0}); // middle row: four pixels of colour 2
    b.U8s({0, 2, 3, 0}); // delta: 3 right on the top row
    b.U8s({1, 2, 0, 1}); // one pixel of colour 2, end of bitmap
    const TReadResult r = ReadWith(ReadBmp, b);
    ASSERT_TRUE(r.Ok) << ErrorName(r.Error);
    // QImage row 2 is the file's first (bottom) row.
    QImage expected(4, 3, QImage::Format_RGB32);
    expected.fill(c0);
    expected.setPixel(0, 2, c1);
    expected.setPixel(1, 2, c1);
    for (int x = 0; x < 4; ++x) {
        expected.setPixel(x, 1, c2);
    }
    // The delta moved from column 0 of the top row to column 3.
    expected.setPixel(3, 0, c2);
    EXPECT_EQ(MaxChannelDifference(r.Image, expected), 0);
    // Qt leaves skipped pixels black: compare the coded ones only.
    const QImage qt = DecodeWithQt(b, "BMP");
    ASSERT_FALSE(qt.isNull());
    for (QPoint p : {QPoint(0, 2), QPoint(1, 2), QPoint(3, 0), QPoint(0, 1), QPoint(3, 1)}) {
        EXPECT_EQ(qt.pixel(p) & 0xFFFFFF, r.Image.pixel(p) & 0xFFFFFF);
    }
}

// A 32-bit alpha mask whose every value is 0 is taken for an unused byte.
TEST(Bmp, AllZeroAlphaMeansOpaque) {
    TBmpRecipe s{.Name = "zeroAlpha",
                 .Bpp = 32,
                 .HeaderSize = 124,
                 .Compression = 3,
                 .Masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}};
    TFixture f = MakeBmp(s);
    // The pixels fill the last 5*3*4 bytes, since 32-bit rows need no padding. Byte 3 of each
    // pixel sits under the 0xFF000000 mask.
    const qsizetype pixels = f.Bytes.size() - 5 * 3 * 4;
    for (qsizetype i = pixels + 3; i < f.Bytes.size(); i += 4) {
        f.Bytes[i] = 0;
    }
    const TReadResult r = ReadWith(ReadBmp, f.Bytes);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Image.format(), QImage::Format_RGB888);
    EXPECT_FALSE(r.Info.HasAlpha);
    // The alpha the fixture was built with is dropped before comparing.
    EXPECT_EQ(MaxChannelDifference(r.Image, f.Expected.convertToFormat(QImage::Format_RGB32)), 0);
}

struct TDamage {
    const char* Name;
    QByteArray Bytes;
    TImageError Expected;
};

// Each case damages a valid file at standard header offsets: 14 header size, 18 width, 22 height,
// 28 bit depth, 30 compression, 46 colours used.
std::vector<TDamage> DamagedBitmaps() {
    const QByteArray good = MakeBmp({.Name = "", .Bpp = 8}).Bytes;
    const QByteArray rle = MakeBmp({.Name = "", .Width = 9, .Height = 4, .Compression = 1}).Bytes;
    // Start of the RLE data, after the full 256-entry palette.
    const qsizetype rleStart = 14 + 40 + 256 * 4;
    std::vector<TDamage> list;
    list.push_back({"truncatedInfoHeader", good.left(30), TImageError::Damaged});
    list.push_back({"truncatedPalette", good.left(14 + 40 + 100), TImageError::Damaged});
    list.push_back({"truncatedPixels", good.left(good.size() - 1), TImageError::Damaged});
    QByteArray huge = good;
    huge.replace(18, 8, TBytes().Le32(100000).Le32(100000).Bytes());
    list.push_back({"hugeDimensions", huge, TImageError::TooLarge});
    QByteArray bigRows = good;
    // 2000×2000 is accepted as a size but needs far more pixel bytes than the file holds.
    bigRows.replace(18, 8, TBytes().Le32(2000).Le32(2000).Bytes());
    list.push_back({"dimensionsBeyondData", bigRows, TImageError::Damaged});
    QByteArray negativeWidth = good;
    negativeWidth.replace(18, 4, TBytes().Le32(uint32_t(-5)).Bytes());
    list.push_back({"negativeWidth", negativeWidth, TImageError::Damaged});
    QByteArray minHeight = good;
    minHeight.replace(22, 4, TBytes().Le32(0x80000000u).Bytes());
    // This is the most negative 32-bit height, whose negation does not fit in 32 bits.
    list.push_back({"mostNegativeHeight", minHeight, TImageError::TooLarge});
    QByteArray badDepth = good;
    badDepth[28] = 7;
    list.push_back({"depth7", badDepth, TImageError::Damaged});
    QByteArray jpeg = good;
    jpeg[30] = 4;
    list.push_back({"embeddedJpeg", jpeg, TImageError::Unsupported});
    QByteArray rle8On24 = MakeBmp({.Name = "", .Bpp = 24}).Bytes;
    rle8On24[30] = 1;
    list.push_back({"rle8With24Bits", rle8On24, TImageError::Damaged});
    QByteArray fewColours = MakeBmp({.Name = "", .Bpp = 8}).Bytes;
    fewColours.replace(46, 4, TBytes().Le32(3).Bytes()); // 3 colours, indexes reach 14
    list.push_back({"indexBeyondPalette", fewColours, TImageError::Damaged});
    QByteArray belowLastRow = rle;
    // The final 0,1 becomes a run of two pixels that starts after the last row's end of line.
    belowLastRow.replace(belowLastRow.size() - 2, 2, TBytes().U8s({2, 5}).Bytes());
    list.push_back({"rleRunBelowLastRow", belowLastRow, TImageError::Damaged});
    QByteArray farDelta = rle;
    // The first row opens with a delta of 1 right and 50 up, beyond the 4 rows.
    farDelta.replace(rleStart, 4, TBytes().U8s({0, 2, 1, 50}).Bytes());
    list.push_back({"rleDeltaPastImage", farDelta, TImageError::Damaged});
    QByteArray absolute = rle;
    // The first row's absolute run is changed to claim 250 pixels in a 9-pixel row.
    absolute.replace(rleStart, 2, TBytes().U8s({0, 250}).Bytes());
    list.push_back({"rleAbsolutePastData", absolute, TImageError::Damaged});
    // Cuts the file six bytes into the first row's codes.
    list.push_back({"rleTruncated", rle.left(rleStart + 6), TImageError::Damaged});
    QByteArray hugeHeader = good;
    hugeHeader.replace(14, 4, TBytes().Le32(4000).Bytes());
    list.push_back({"headerLongerThanFile", hugeHeader, TImageError::Damaged});
    return list;
}

// Each damaged file must still probe as a bitmap, yet reading must fail with no image and with the
// listed error.
TEST(Bmp, DamagedFilesGiveErrors) {
    for (const TDamage& d : DamagedBitmaps()) {
        SCOPED_TRACE(d.Name);
        bool recognised = false;
        ProbeWith(ProbeBmp, d.Bytes, &recognised);
        EXPECT_TRUE(recognised);
        const TReadResult r = ReadWith(ReadBmp, d.Bytes, 0, 1u << 24);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Image.isNull());
        EXPECT_EQ(ErrorName(r.Error), ErrorName(d.Expected));
    }
}

// Empty input, the bare magic, another two-letter signature and a run of 'B's must be neither
// claimed nor read, and the error must be Unknown.
TEST(Bmp, OtherBytesAreNotClaimed) {
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("BM"), QByteArray("BA\x28\0\0\0", 6), QByteArray(64, 'B')}) {
        bool recognised = true;
        ProbeWith(ProbeBmp, bytes, &recognised);
        EXPECT_FALSE(recognised);
        const TReadResult r = ReadWith(ReadBmp, bytes);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(ErrorName(r.Error), "Unknown");
    }
}

} // namespace
