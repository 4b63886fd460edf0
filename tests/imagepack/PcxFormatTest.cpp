// PCX pictures in every plane layout and DCX files of several pages, built by hand and compared
// with the source pictures and with ImageMagick.
#include "imagepack/PcxFormat.h"
#include "tests/imagepack/OwnFormatsTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Where the colours are stored: the 16-entry header table, a header table left black that must
// still read as black and white, a 256-entry table after the pixels, or no table at all, which is
// expected to read as a grey ramp.
enum class TPalette { Header, HeaderBlank, Vga, None };

struct TPcxRecipe {
    const char* Name;
    int Width = 7;
    int Height = 4;
    int Bpp = 8;
    int Planes = 1;
    TPalette Palette = TPalette::Header;
    bool Compressed = true;
    bool CrossLines = false; // runs continue from one line into the next
    // Zero bytes added to each plane's line beyond what the width needs.
    int ExtraLineBytes = 0;
    // Moves the window right; the width comes only from xmax - xmin + 1.
    int XMin = 0;
    bool MagickReads = true;
    int Version = 5;
};

struct TFixture {
    QByteArray Bytes;
    QImage Expected;
};

// A run holds at most 63 bytes because its count sits in the six bits under the 0xC0 flag; a
// single byte of 0xC0 or more is still written as a run of one, or a reader would take it for a
// count: 05 05 05 C7 becomes C3 05 C1 C7.
void EncodeRuns(const QByteArray& in, bool compressed, TBytes& out) {
    if (!compressed) {
        out.Raw(in);
        return;
    }
    for (qsizetype i = 0; i < in.size();) {
        qsizetype run = 1;
        while (i + run < in.size() && in[i + run] == in[i] && run < 63) {
            ++run;
        }
        const uchar v = uchar(in[i]);
        if (run > 1 || v >= 0xC0) {
            out.U8(0xC0 | unsigned(run)).U8(v);
        } else {
            out.U8(v);
        }
        i += run;
    }
}

TFixture MakePcx(const TPcxRecipe& s) {
    TFixture f;
    // Only 8-bit pictures of 3 or 4 planes are true colour; every other layout is indexed with
    // 2^(Bpp * Planes) entries, 16 for four planes of one bit.
    const bool trueColour = s.Bpp == 8 && s.Planes >= 3;
    const bool alpha = s.Planes == 4 && s.Bpp == 8;
    f.Expected = QImage(s.Width, s.Height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int indexBits = s.Bpp * s.Planes;
    std::vector<QRgb> palette(trueColour ? 0 : size_t(1) << indexBits);
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = PatternColour(int(i), 5);
        // Without a palette, index i is expected as grey (i, i, i).
        if (s.Palette == TPalette::None) {
            palette[i] = qRgb(int(i), int(i), int(i));
        }
    }
    // Only the expectation changes here; the header table is written black below.
    if (s.Palette == TPalette::HeaderBlank) {
        palette[0] = qRgb(0, 0, 0);
        palette[1] = qRgb(255, 255, 255);
    }
    // Bits per plane line rounded up to bytes: width 7 at 1 bit gives 1, width 9 at 8 bits with 3
    // extra gives 12.
    const int bytesPerLine = (s.Width * s.Bpp + 7) / 8 + s.ExtraLineBytes;
    QByteArray stream;
    for (int y = 0; y < s.Height; ++y) {
        // One line holds every plane in turn, each bytesPerLine long.
        QByteArray line(bytesPerLine * s.Planes, 0);
        for (int x = 0; x < s.Width; ++x) {
            QRgb c = PatternColour(x / 2, y, alpha); // pairs of equal pixels make runs
            if (trueColour) {
                const int samples[4] = {qRed(c), qGreen(c), qBlue(c), qAlpha(c)};
                for (int p = 0; p < s.Planes; ++p) {
                    line[p * bytesPerLine + x] = char(samples[p]);
                }
            } else {
                // Pixel pairs share an index and each line starts three entries further, wrapping
                // at the palette size.
                const unsigned index = unsigned(x / 2 + 3 * y) % palette.size();
                c = palette[index];
                const unsigned mask = (1u << s.Bpp) - 1;
                for (int p = 0; p < s.Planes; ++p) {
                    // The index is split across planes, plane p taking bits p*Bpp up; pixels are
                    // packed from the high bit, so at 2 bits pixel 3 lands at shift 0.
                    const unsigned part = (index >> (p * s.Bpp)) & mask;
                    const int bit = x * s.Bpp;
                    char& byte = line[p * bytesPerLine + bit / 8];
                    byte = char(uchar(byte) | (part << (8 - s.Bpp - bit % 8)));
                }
            }
            f.Expected.setPixel(x, y, c);
        }
        stream.append(line);
    }
    TBytes pixels;
    // Encoding the whole stream at once lets a run cross a line end; otherwise every line is
    // encoded on its own.
    if (s.CrossLines) {
        EncodeRuns(stream, s.Compressed, pixels);
    } else {
        const qsizetype lineBytes = qsizetype(bytesPerLine) * s.Planes;
        for (int y = 0; y < s.Height; ++y) {
            EncodeRuns(stream.mid(y * lineBytes, lineBytes), s.Compressed, pixels);
        }
    }

    TBytes b;
    b.U8(0x0A).U8(s.Version).U8(s.Compressed ? 1 : 0).U8(s.Bpp);
    // The window is xmin, ymin 2, xmax, ymax, so the height is ymax - 2 + 1; then 150 by 150 dpi.
    b.Le16(s.XMin).Le16(2).Le16(s.XMin + s.Width - 1).Le16(2 + s.Height - 1).Le16(150).Le16(150);
    // The 16-entry table fills header bytes 16 to 63.
    for (int i = 0; i < 16; ++i) {
        const QRgb c = s.Palette == TPalette::Header && size_t(i) < palette.size()
                           ? palette[size_t(i)]
                           : qRgb(0, 0, 0);
        b.U8(qRed(c)).U8(qGreen(c)).U8(qBlue(c));
    }
    // Byte 64 is reserved, 65 the plane count, 66 and 67 the bytes per line; the damage tests
    // patch these offsets, and the header is padded to 128 bytes.
    b.U8(0).U8(s.Planes).Le16(bytesPerLine).Le16(1).Le16(0).Le16(0);
    b.Fill(128 - b.Size(), 0);
    b.Raw(pixels);
    // The 0x0C marker and the 256 RGB entries follow the pixel data.
    if (s.Palette == TPalette::Vga) {
        b.U8(0x0C);
        for (QRgb c : palette) {
            b.U8(qRed(c)).U8(qGreen(c)).U8(qBlue(c));
        }
    }
    f.Bytes = b;
    return f;
}

const TPcxRecipe kVariants[] = {
    // ImageMagick reads two-colour pictures inverted (0 white), against the header's palette
    // and other readers; the source picture alone judges them.
    {.Name = "mono", .Bpp = 1, .MagickReads = false},
    {.Name = "monoBlankPalette", .Bpp = 1, .Palette = TPalette::HeaderBlank, .MagickReads = false},
    {.Name = "cga2bit", .Bpp = 2, .MagickReads = false}, // CGA palettes are read differently
    {.Name = "ega4Planes", .Bpp = 1, .Planes = 4},
    {.Name = "ega3Planes", .Bpp = 1, .Planes = 3},
    {.Name = "4bit", .Bpp = 4},
    {.Name = "8bitVga", .Bpp = 8, .Palette = TPalette::Vga},
    // ImageMagick refuses 8-bit pictures without the 256-colour table.
    {.Name = "8bitGrey",
     .Width = 40,
     .Height = 30,
     .Bpp = 8,
     .Palette = TPalette::None,
     .MagickReads = false},
    {.Name = "24bit", .Planes = 3},
    {.Name = "32bitAlpha", .Planes = 4},
    {.Name = "24bitRaw", .Planes = 3, .Compressed = false},
    {.Name = "runsAcrossLines", .Planes = 3, .CrossLines = true},
    {.Name = "paddedLines", .Width = 9, .Planes = 3, .ExtraLineBytes = 3},
    {.Name = "window", .Bpp = 8, .Palette = TPalette::Vga, .XMin = 20},
    {.Name = "wide", .Width = 300, .Height = 3, .Planes = 3},
};

class PcxVariants : public ::testing::TestWithParam<TPcxRecipe> {};

TEST_P(PcxVariants, ReadsAndProbesLikeTheSourcePicture) {
    const TPcxRecipe& s = GetParam();
    const TFixture f = MakePcx(s);
    // The probe must report the total bits per pixel, however they are split into planes.
    const TImageInfo probed = ExpectProbe(ProbePcx, f.Bytes, ioPCX, s.Width, s.Height);
    EXPECT_EQ(probed.BitsPerSample * probed.SamplesPerPixel, s.Bpp * s.Planes);
    const TReadResult r = ReadWith(ReadPcx, f.Bytes);
    ASSERT_TRUE(r.Ok) << ErrorName(r.Error);
    // The reader must give the source picture exactly; ImageMagick is checked with the default
    // tolerance 0.
    EXPECT_EQ(MaxChannelDifference(r.Image, f.Expected), 0);
    if (s.MagickReads) {
        ExpectMagickAgrees(r.Image, f.Bytes, QStringLiteral("pcx"));
    }
}

INSTANTIATE_TEST_SUITE_P(Own, PcxVariants, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.Name); });

QByteArray MakeDcx(const std::vector<QByteArray>& pages) {
    TBytes b;
    b.Le32(0x3ADE68B1);
    // The table holds one offset per page plus a zero end, so the first page starts after 4 + 4 *
    // (n + 1) bytes: 20 for three pages.
    uint32_t offset = 4 + 4 * uint32_t(pages.size() + 1);
    for (const QByteArray& page : pages) {
        b.Le32(offset);
        offset += uint32_t(page.size());
    }
    b.Le32(0);
    for (const QByteArray& page : pages) {
        b.Raw(page);
    }
    return b;
}

TEST(Dcx, EveryPageIsAFrame) {
    const std::vector<TFixture> pages = {
        MakePcx({.Name = "", .Width = 11, .Planes = 3}),
        MakePcx({.Name = "", .Width = 6, .Height = 9, .Bpp = 8, .Palette = TPalette::Vga}),
        MakePcx({.Name = "", .Bpp = 1})};
    const QByteArray dcx = MakeDcx({pages[0].Bytes, pages[1].Bytes, pages[2].Bytes});
    bool recognised = false;
    const TImageInfo probed = ProbeWith(ProbeDcx, dcx, &recognised);
    ASSERT_TRUE(recognised);
    EXPECT_EQ(probed.Type, ioDCX);
    EXPECT_EQ(probed.FrameCount, 3);
    // The probe describes the first page: width 11 and 24 bits.
    EXPECT_EQ(probed.Width, 11);
    EXPECT_EQ(probed.BitsPerSample * probed.SamplesPerPixel, 24);
    // The PCX probe must not claim a DCX file.
    ProbeWith(ProbePcx, dcx, &recognised);
    EXPECT_FALSE(recognised);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const TReadResult r = ReadWith(ReadDcx, dcx, frame);
        ASSERT_TRUE(r.Ok) << ErrorName(r.Error);
        EXPECT_EQ(r.Info.Type, ioDCX);
        EXPECT_EQ(r.Info.FrameCount, 3);
        EXPECT_EQ(MaxChannelDifference(r.Image, pages[size_t(frame)].Expected), 0);
        if (frame < 2) { // the third page is two-colour: see the PCX variants
            ExpectMagickAgrees(r.Image, dcx, QStringLiteral("dcx"), frame);
        }
    }
    // Frame 3 is past the three pages.
    EXPECT_EQ(ErrorName(ReadWith(ReadDcx, dcx, 3).Error), "Unsupported");
}

struct TDamage {
    const char* Name;
    QByteArray Bytes;
    TImageError Expected;
};

TEST(Pcx, DamagedFilesGiveErrors) {
    const QByteArray good = MakePcx({.Name = "", .Planes = 3}).Bytes;
    const QByteArray raw = MakePcx({.Name = "", .Planes = 3, .Compressed = false}).Bytes;
    std::vector<TDamage> list;
    list.push_back({"truncatedHeader", good.left(60), TImageError::Damaged});
    list.push_back({"truncatedRuns", good.left(good.size() - 3), TImageError::Damaged});
    list.push_back({"truncatedRaw", raw.left(raw.size() - 1), TImageError::Damaged});
    QByteArray inverted = good;
    // Offset 4 is xmin; 100 is beyond xmax 6.
    inverted.replace(4, 2, TBytes().Le16(100).Bytes()); // xmin beyond xmax
    list.push_back({"xmaxBelowXmin", inverted, TImageError::Damaged});
    QByteArray narrow = good;
    // Three bytes are fewer than the 7 that a line of 7 pixels at 8 bits needs.
    narrow.replace(66, 2, TBytes().Le16(3).Bytes());
    list.push_back({"bytesPerLineTooSmall", narrow, TImageError::Damaged});
    QByteArray huge = good;
    // xmax and ymax of 65534 make a 65535 by 65533 window, beyond the 1 << 24 pixel limit passed
    // below.
    huge.replace(8, 4, TBytes().Le16(65534).Le16(65534).Bytes());
    huge.replace(66, 2, TBytes().Le16(65535).Bytes());
    list.push_back({"hugeDimensions", huge, TImageError::TooLarge});
    QByteArray tall = good;
    // ymax 3000 asks for 2999 lines, far more than the data holds.
    tall.replace(10, 2, TBytes().Le16(3000).Bytes());
    list.push_back({"heightBeyondData", tall, TImageError::Damaged});
    QByteArray overrun =
        MakePcx({.Name = "", .Width = 4, .Height = 1, .Planes = 1, .Palette = TPalette::Vga}).Bytes;
    // Byte 128 is the first after the header; 0xC8 is a run of 8.
    overrun[128] = char(0xC8); // first run: 8 bytes for a line of 4
    list.push_back({"runPastLastLine", overrun, TImageError::Damaged});
    QByteArray planes = good;
    planes[65] = 5;
    list.push_back({"fivePlanes", planes, TImageError::Unsupported});
    QByteArray twoBytePlanes = good;
    twoBytePlanes[65] = 2;
    list.push_back({"8bitTwoPlanes", twoBytePlanes, TImageError::Unsupported});
    QByteArray noPlanes = good;
    noPlanes[65] = 0;
    list.push_back({"zeroPlanes", noPlanes, TImageError::Damaged});
    for (const TDamage& d : list) {
        SCOPED_TRACE(d.Name);
        bool recognised = false;
        ProbeWith(ProbePcx, d.Bytes, &recognised);
        EXPECT_TRUE(recognised);
        const TReadResult r = ReadWith(ReadPcx, d.Bytes, 0, 1u << 24);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Image.isNull());
        EXPECT_EQ(ErrorName(r.Error), ErrorName(d.Expected));
    }
    for (const QByteArray& other :
         {QByteArray(), QByteArray("\x0A\x01\x01\x08", 4), QByteArray("\x0A\x05\x02\x08", 4),
          QByteArray("\x0A\x05\x01\x03", 4), QByteArray(200, '\x0B')}) {
        bool recognised = true;
        ProbeWith(ProbePcx, other, &recognised);
        EXPECT_FALSE(recognised);
    }
}

TEST(Dcx, DamagedFilesGiveErrors) {
    const QByteArray page = MakePcx({.Name = "", .Planes = 3}).Bytes;
    const QByteArray good = MakeDcx({page, page});
    QByteArray outside = good;
    // Offset 8 holds the second page's start, far beyond the file.
    outside.replace(8, 4, TBytes().Le32(0x7FFFFFFF).Bytes());
    QByteArray notPcx = good;
    notPcx.replace(4, 4, TBytes().Le32(2).Bytes()); // points into the table
    const QByteArray empty = TBytes().Le32(0x3ADE68B1).Le32(0);
    const QByteArray cut = good.left(good.size() - 10); // the second page loses its end
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        int Frame;
        TImageError Expected;
    };
    for (const TCase& c : {TCase{"pageOutside", outside, 1, TImageError::Damaged},
                           TCase{"pageNotPcx", notPcx, 0, TImageError::Damaged},
                           TCase{"noPages", empty, 0, TImageError::Damaged},
                           TCase{"truncatedLastPage", cut, 1, TImageError::Damaged},
                           TCase{"firstPageStillReads", cut, 0, TImageError::None}}) {
        SCOPED_TRACE(c.Name);
        bool recognised = false;
        ProbeWith(ProbeDcx, c.Bytes, &recognised);
        EXPECT_TRUE(recognised);
        const TReadResult r = ReadWith(ReadDcx, c.Bytes, c.Frame);
        // Ok exactly when no error is expected.
        EXPECT_EQ(r.Ok, c.Expected == TImageError::None);
        EXPECT_EQ(ErrorName(r.Error), ErrorName(c.Expected));
    }
}

} // namespace
