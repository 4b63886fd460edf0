// Targa pictures: colour-mapped, true colour and grey, raw and run-length coded, all four
// origins, built by hand and compared with the source pictures and with ImageMagick.
#include "imagepack/TgaFormat.h"
#include "tests/imagepack/OwnFormatsTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// TTgaRecipe describes one Targa file. The designated initialisers in kVariants set only what
// differs from a 7 x 4 picture of uncompressed 24-bit pixels stored bottom-up, left to right.
struct TTgaRecipe {
    const char* Name;
    int ImageType = 2; // 1 mapped, 2 true colour, 3 grey; +8 run-length
    int PixelBits = 24;
    int AlphaBits = 0;
    int MapEntryBits = 24;
    int MapFirst = 0;
    int MapLength = 16;
    bool TopDown = false;
    bool RightToLeft = false;
    int IdLength = 0;
    int Width = 7;
    int Height = 4;
    // When false, the test judges the read picture only against the source picture and skips the
    // comparison with ImageMagick.
    bool MagickReads = true;
};

// TFixture pairs the file's bytes with the picture a reader must produce from them.
struct TFixture {
    QByteArray Bytes;
    QImage Expected;
};

// Scale5 widens a 5-bit channel to 8 bits, rounding to nearest: 31 gives (7905 + 15) / 31 = 255
// and 16 gives 4095 / 31 = 132.
int Scale5(int v) {
    return (v * 255 + 15) / 31;
}

// Encodes a colour in 15, 16, 24 or 32 bits; returns the colour as a reader sees it back.
QRgb PutColour(QRgb c, int bits, bool alpha, QByteArray& out) {
    // 15- and 16-bit pixels keep the top 5 bits of each channel, with red in bits 10-14, green in
    // 5-9 and blue in 0-4, stored low byte first. Bit 15 is set only for 16-bit pixels that are
    // opaque. For example, opaque red at 16 bits is 0x7C00 | 0x8000, stored as 00 FC.
    if (bits == 15 || bits == 16) {
        const int r = qRed(c) >> 3, g = qGreen(c) >> 3, b = qBlue(c) >> 3;
        const bool opaque = !alpha || qAlpha(c) >= 128;
        const unsigned v = unsigned(r << 10 | g << 5 | b) | (bits == 16 && opaque ? 0x8000u : 0);
        out.append(char(v & 0xFF)).append(char(v >> 8));
        return qRgba(Scale5(r), Scale5(g), Scale5(b), alpha ? (opaque ? 255 : 0) : 255);
    }
    // Wider pixels are stored blue, green, red, plus alpha at 32 bits. Without alpha the returned
    // colour is forced opaque, because a reader gives opaque pixels then.
    out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
    if (bits == 32) {
        out.append(char(qAlpha(c)));
    }
    return alpha ? c : (c | 0xFF000000u);
}

TFixture MakeTga(const TTgaRecipe& s) {
    TFixture f;
    // The low three bits give the kind, so run-length types 9, 10 and 11 share the pixel layout of
    // 1, 2 and 3.
    const int kind = s.ImageType & 7;
    const bool alpha = s.AlphaBits > 0;
    f.Expected = QImage(s.Width, s.Height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QByteArray map;
    std::vector<QRgb> mapColours;
    // Map entries go through PutColour too, so mapColours holds each entry as a reader will see it
    // at the map's entry size.
    if (kind == 1) {
        for (int i = 0; i < s.MapLength; ++i) {
            mapColours.push_back(PutColour(PatternColour(i, 9, alpha), s.MapEntryBits, alpha, map));
        }
    }
    // Bits are rounded up to whole bytes: 8 gives 1, 15 and 16 give 2, 24 gives 3.
    const int pixelBytes = (s.PixelBits + 7) / 8;
    std::vector<QByteArray> stored; // pixels in stored order
    for (int sy = 0; sy < s.Height; ++sy) {
        // The pixels are stored bottom row first unless TopDown is set: with Height 4, stored row
        // 0 is picture row 3. RightToLeft likewise flips x, so the expected picture is always
        // filled in picture coordinates.
        const int y = s.TopDown ? sy : s.Height - 1 - sy;
        for (int sx = 0; sx < s.Width; ++sx) {
            const int x = s.RightToLeft ? s.Width - 1 - sx : sx;
            QByteArray p;
            QRgb c = PatternColour(x / 2, y, alpha); // pairs of equal pixels make runs
            if (kind == 1) {
                // Stored indexes count from the map's first entry, so with MapFirst 4, map entry 0
                // is stored as 4. A second byte follows only for 16-bit indexes.
                const int index = (x / 2 + y) % s.MapLength;
                const int value = index + s.MapFirst;
                p.append(char(value & 0xFF));
                if (pixelBytes == 2) {
                    p.append(char(value >> 8));
                }
                c = mapColours[size_t(index)];
            } else if (kind == 3) {
                const int grey = qRed(c);
                p.append(char(grey));
                if (s.PixelBits == 16) {
                    p.append(char(qAlpha(c)));
                }
                c = qRgba(grey, grey, grey, s.PixelBits == 16 && alpha ? qAlpha(c) : 255);
            } else {
                c = PutColour(c, s.PixelBits, alpha, p);
            }
            f.Expected.setPixel(x, y, c);
            stored.push_back(p);
        }
    }
    QByteArray pixels;
    // Types 1 to 3 store pixels raw; 9 and above are run-length coded.
    if (s.ImageType < 9) {
        for (const QByteArray& p : stored) {
            pixels.append(p);
        }
    } else {
        // Packets run across rows on purpose.
        for (size_t i = 0; i < stored.size();) {
            // A run packet is 0x80 | (run - 1) followed by one pixel, so 2 equal pixels give 0x81
            // and the pixel. The cap of 128 is the largest count the 7 bits hold.
            size_t run = 1;
            while (i + run < stored.size() && stored[i + run] == stored[i] && run < 128) {
                ++run;
            }
            if (run > 1) {
                pixels.append(char(0x80 | (run - 1))).append(stored[i]);
                i += run;
                continue;
            }
            // A raw packet grows until two equal neighbours begin a run, or until 128 pixels. For
            // pixels A B C C it stops at 2, writing 0x01, A, B, and a run packet 0x81, C follows.
            size_t raw = 1;
            while (i + raw < stored.size() && raw < 128 &&
                   !(i + raw + 1 < stored.size() && stored[i + raw] == stored[i + raw + 1])) {
                ++raw;
            }
            pixels.append(char(raw - 1));
            for (size_t k = 0; k < raw; ++k) {
                pixels.append(stored[i + k]);
            }
            i += raw;
        }
    }
    TBytes b;
    // The header takes 18 bytes: id length, map type (1 only when mapped), image type, first map
    // entry, map length, entry bits, a zero x and y origin, width, height and pixel bits. The
    // descriptor byte follows, with the alpha bits in its low nibble, bit 4 for right-to-left and
    // bit 5 for top-down.
    b.U8(s.IdLength).U8(kind == 1 ? 1 : 0).U8(s.ImageType);
    b.Le16(kind == 1 ? s.MapFirst : 0).Le16(kind == 1 ? s.MapLength : 0);
    b.U8(kind == 1 ? s.MapEntryBits : 0);
    b.Le16(0).Le16(0).Le16(s.Width).Le16(s.Height).U8(s.PixelBits);
    b.U8(s.AlphaBits | (s.RightToLeft ? 0x10 : 0) | (s.TopDown ? 0x20 : 0));
    // The id, the map and the pixels follow the header in that order, so pixel data starts at 18 +
    // IdLength + the map size.
    b.Fill(s.IdLength, 'i');
    b.Raw(map).Raw(pixels);
    f.Bytes = b;
    return f;
}

const TTgaRecipe kVariants[] = {
    {.Name = "mapped8", .ImageType = 1, .PixelBits = 8},
    {.Name = "mappedFirstEntry4", .ImageType = 1, .PixelBits = 8, .MapFirst = 4},
    {.Name = "mapped16bitEntries", .ImageType = 1, .PixelBits = 8, .MapEntryBits = 16},
    {.Name = "mapped32bitAlphaEntries",
     .ImageType = 1,
     .PixelBits = 8,
     .AlphaBits = 8,
     .MapEntryBits = 32},
    {.Name = "rgb15", .PixelBits = 15},
    {.Name = "rgb16", .PixelBits = 16},
    {.Name = "rgb16Alpha", .PixelBits = 16, .AlphaBits = 1},
    {.Name = "rgb24", .PixelBits = 24},
    {.Name = "rgb32Alpha", .PixelBits = 32, .AlphaBits = 8},
    {.Name = "grey8", .ImageType = 3, .PixelBits = 8},
    // ImageMagick takes 16-bit grey pixels for 5-bit colour: the source picture judges.
    {.Name = "grey16Alpha", .ImageType = 3, .PixelBits = 16, .AlphaBits = 8, .MagickReads = false},
    {.Name = "rleMapped", .ImageType = 9, .PixelBits = 8},
    {.Name = "rle24", .ImageType = 10, .PixelBits = 24},
    {.Name = "rle32Alpha", .ImageType = 10, .PixelBits = 32, .AlphaBits = 8},
    {.Name = "rle16", .ImageType = 10, .PixelBits = 16},
    {.Name = "rleGrey", .ImageType = 11, .PixelBits = 8},
    {.Name = "rleLong", .ImageType = 10, .PixelBits = 24, .Width = 300, .Height = 5},
    {.Name = "topDown", .TopDown = true},
    {.Name = "rightToLeft", .RightToLeft = true},
    {.Name = "topRight", .TopDown = true, .RightToLeft = true},
    {.Name = "rleTopDown", .ImageType = 10, .TopDown = true},
    {.Name = "withImageId", .IdLength = 5},
};

class TgaVariants : public ::testing::TestWithParam<TTgaRecipe> {};

TEST_P(TgaVariants, ReadsAndProbesLikeTheSourcePicture) {
    const TTgaRecipe& s = GetParam();
    const TFixture f = MakeTga(s);
    const TImageInfo probed = ExpectProbe(ProbeTga, f.Bytes, ioTGA, s.Width, s.Height);
    EXPECT_EQ(probed.HasAlpha, s.AlphaBits > 0);
    const int depth = probed.BitsPerSample * probed.SamplesPerPixel;
    if ((s.ImageType & 7) == 2) {
        // For true colour the probe reports 15 for any 15- or 16-bit pixel, and otherwise 24 or 32
        // depending on alpha. Mapped and grey pictures report their stored pixel bits.
        EXPECT_EQ(depth, s.PixelBits <= 16 ? 15 : (s.AlphaBits ? 32 : 24));
    } else {
        EXPECT_EQ(depth, s.PixelBits);
    }
    const TReadResult r = ReadWith(ReadTga, f.Bytes);
    ASSERT_TRUE(r.Ok) << ErrorName(r.Error);
    EXPECT_EQ(r.Image.hasAlphaChannel(), s.AlphaBits > 0);
    // Both TFixture pictures are built from what PutColour returns, so an exact match checks the
    // reader's 5-bit widening and alpha handling too.
    EXPECT_EQ(MaxChannelDifference(r.Image, f.Expected), 0);
    if (!s.MagickReads) {
        return;
    }
    ExpectMagickAgrees(r.Image, f.Bytes, QStringLiteral("tga"), 0, 1);
}

INSTANTIATE_TEST_SUITE_P(Own, TgaVariants, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Tga, DamagedFilesGiveErrors) {
    const QByteArray rle = MakeTga({.Name = "", .ImageType = 10, .Width = 40, .Height = 6}).Bytes;
    const QByteArray mapped = MakeTga({.Name = "", .ImageType = 1, .PixelBits = 8}).Bytes;
    // In the mapped fixture the first pixel index sits after the 18 header bytes and 16 map
    // entries of 3 bytes each, at offset 66.
    const qsizetype mappedPixels = 18 + 16 * 3;
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        TImageError Expected;
        uint64_t MaxPixels = 0;
    };
    std::vector<TCase> list;
    list.push_back({"rleTruncated", rle.left(rle.size() - 2), TImageError::Damaged});
    QByteArray shortImage = MakeTga({.Name = "", .ImageType = 10, .Width = 2, .Height = 1}).Bytes;
    // Byte 18 is the first packet header of the 2-pixel picture, and 0x85 announces 5 + 1 = 6
    // equal pixels.
    shortImage[18] = char(0x85); // a run of 6 pixels in a picture of 2
    list.push_back({"rlePacketPastEnd", shortImage, TImageError::Damaged});
    QByteArray belowFirst =
        MakeTga({.Name = "", .ImageType = 1, .PixelBits = 8, .MapFirst = 4}).Bytes;
    // With MapFirst 4 the stored indexes start at 4, so an index of 2 points before the map. The
    // offset stays 66 because the map still has 16 entries.
    belowFirst[mappedPixels] = 2;
    list.push_back({"indexBelowFirstEntry", belowFirst, TImageError::Damaged});
    QByteArray beyond = mapped;
    // 200 lies far beyond the 16 entries that start at 0.
    beyond[mappedPixels] = char(200);
    list.push_back({"indexBeyondMap", beyond, TImageError::Damaged});
    // The 40 x 6 picture has 240 pixels, more than the limit of 100.
    list.push_back({"tooManyPixels", rle, TImageError::TooLarge, 100});
    for (const TCase& c : list) {
        SCOPED_TRACE(c.Name);
        // These files keep a plausible header, so the probe must still claim them while the read
        // fails with the listed error.
        bool recognised = false;
        ProbeWith(ProbeTga, c.Bytes, &recognised);
        EXPECT_TRUE(recognised);
        const TReadResult r = ReadWith(ReadTga, c.Bytes, 0, c.MaxPixels);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Image.isNull());
        EXPECT_EQ(ErrorName(r.Error), ErrorName(c.Expected));
    }
}

// Without a signature, a header that is cut short or makes no sense is not Targa at all.
TEST(Tga, ImplausibleHeadersAreNotClaimed) {
    const QByteArray good = MakeTga({.Name = ""}).Bytes;
    // with(offset, bytes) copies the good file and overwrites bytes.size() bytes from offset
    // onwards.
    auto with = [&](int offset, std::initializer_list<unsigned> bytes) {
        QByteArray b = good;
        b.replace(offset, qsizetype(bytes.size()), TBytes().U8s(bytes).Bytes());
        return b;
    };
    const QByteArray cases[] = {
        good.left(17),
        good.left(good.size() - 1), // raw pixels missing
        with(1, {2}),               // colour map type 2
        with(2, {4}),               // image type 4
        with(2, {1}),               // mapped without a map
        with(16, {12}),             // 12 bits per pixel
        with(17, {0xC0}),           // interleaving
        with(12, {0, 0}),           // width 0
        with(3, {1, 0}),            // map fields in a file without a map
        with(17, {4}),              // 24-bit pixels with alpha bits
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // recognised starts true so that the probe must clear it. The read then reports Unknown,
        // not Damaged, because the file is not taken for Targa.
        bool recognised = true;
        ProbeWith(ProbeTga, cases[i], &recognised);
        EXPECT_FALSE(recognised);
        EXPECT_EQ(ErrorName(ReadWith(ReadTga, cases[i]).Error), "Unknown");
    }
}

} // namespace
