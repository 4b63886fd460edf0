// Icons and cursors: bitmap entries of every depth with their AND masks, PNG entries, several
// images in one file (the largest first), compared with the source pictures and with Qt's reader.
#include "imagepack/IcoFormat.h"
#include "tests/imagepack/OwnFormatsTestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One entry to build: a square of Size pixels at Bpp bits per pixel, where 1, 4 and 8 use a
// palette, 24 and 32 store colour directly and 0 stores the picture as PNG.
struct TEntryRecipe {
    int Size = 16; // width and height
    int Bpp = 4;   // 0 for a PNG entry
};

struct TIconFile {
    QByteArray Bytes;
    std::vector<QImage> Expected; // in directory order
};

// Builds the picture an entry must decode to. For palette depths it also fills palette with 2^Bpp
// colours and indexes with each pixel's palette index in row-major order, which EntryBytes then
// packs. At 4 bits, pixel (3, 1) takes index (3 + 2 * 1) % 16 = 5.
QImage EntryPicture(const TEntryRecipe& e, std::vector<QRgb>& palette, std::vector<int>& indexes) {
    QImage image(e.Size, e.Size, QImage::Format_ARGB32);
    const int entries = e.Bpp > 0 && e.Bpp <= 8 ? 1 << e.Bpp : 0;
    palette.clear();
    for (int i = 0; i < entries; ++i) {
        palette.push_back(PatternColour(i, 3) | 0xFF000000u);
    }
    indexes.clear();
    for (int y = 0; y < e.Size; ++y) {
        for (int x = 0; x < e.Size; ++x) {
            QRgb c = PatternColour(x, y, e.Bpp == 32 || e.Bpp == 0);
            if (entries > 0) {
                indexes.push_back((x + 2 * y) % entries);
                c = palette[indexes.back()];
            }
            // Only palette and 24-bit entries get these holes, because their alpha can come only
            // from the AND mask; 32-bit and PNG entries carry alpha in their own pixels.
            if (e.Bpp != 32 && e.Bpp != 0 && (x + y) % 3 == 0) {
                c = qRgba(qRed(c), qGreen(c), qBlue(c), 0); // transparent through the mask
            }
            image.setPixel(x, y, c);
        }
    }
    return image;
}

// A PNG entry is the picture saved as PNG. A bitmap entry is a 40-byte info header, the palette as
// blue-green-red-zero quads, the colour rows bottom-up, then the 1-bit AND mask rows, each row
// padded to a multiple of 4 bytes.
QByteArray EntryBytes(const TEntryRecipe& e, const QImage& picture,
                      const std::vector<QRgb>& palette, const std::vector<int>& indexes) {
    if (e.Bpp == 0) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return png;
    }
    TBytes b;
    // The height is doubled because the header covers the colour rows and the mask rows stacked;
    // then come one plane, the depth, and zeros for no compression and an unstated image size.
    b.Le32(40).Le32(e.Size).Le32(e.Size * 2).Le16(1).Le16(e.Bpp).Le32(0).Le32(0);
    b.Le32(0).Le32(0).Le32(0).Le32(0);
    for (QRgb c : palette) {
        b.U8(qBlue(c)).U8(qGreen(c)).U8(qRed(c)).U8(0);
    }
    // Rows round up to whole 32-bit words: 16 pixels at 24 bits are 384 bits, so (384 + 31) / 32 *
    // 4 = 48 bytes.
    const int stride = (e.Size * e.Bpp + 31) / 32 * 4;
    for (int y = e.Size - 1; y >= 0; --y) {
        QByteArray line(stride, 0);
        for (int x = 0; x < e.Size; ++x) {
            const QRgb c = picture.pixel(x, y);
            if (e.Bpp <= 8) {
                const int bit = x * e.Bpp;
                // Pixels pack from the high bits down: at 4 bits, x = 0 shifts its index by 4 into
                // the high nibble and x = 1 by 0 into the low one.
                line[bit / 8] =
                    char(uchar(line[bit / 8]) | (indexes[y * e.Size + x] << (8 - e.Bpp - bit % 8)));
            } else {
                const int n = e.Bpp / 8;
                line[x * n] = char(qBlue(c));
                line[x * n + 1] = char(qGreen(c));
                line[x * n + 2] = char(qRed(c));
                if (n == 4) {
                    line[x * n + 3] = char(qAlpha(c));
                }
            }
        }
        b.Raw(line);
    }
    const int maskStride = (e.Size + 31) / 32 * 4;
    for (int y = e.Size - 1; y >= 0; --y) {
        QByteArray line(maskStride, 0);
        for (int x = 0; x < e.Size; ++x) {
            // A set bit marks a transparent pixel, highest bit first; 32-bit entries leave the
            // mask empty, so only their own alpha counts.
            if (e.Bpp != 32 && qAlpha(picture.pixel(x, y)) == 0) {
                line[x / 8] = char(uchar(line[x / 8]) | (0x80 >> (x % 8)));
            }
        }
        b.Raw(line);
    }
    return b;
}

// Lays out the 6-byte header (reserved 0, kind, entry count), one 16-byte directory entry per
// recipe, then the entry data in recipe order.
TIconFile MakeIcon(int kind, const std::vector<TEntryRecipe>& entries) {
    TIconFile f;
    std::vector<QByteArray> blobs;
    for (const TEntryRecipe& e : entries) {
        std::vector<QRgb> palette;
        std::vector<int> indexes;
        const QImage picture = EntryPicture(e, palette, indexes);
        f.Expected.push_back(picture);
        blobs.push_back(EntryBytes(e, picture, palette, indexes));
    }
    TBytes b;
    b.Le16(0).Le16(kind).Le16(uint32_t(entries.size()));
    // The first entry's data starts right after the directory, at 22 for one entry, which is the
    // entryStart the damage test patches from.
    uint32_t offset = 6 + 16 * uint32_t(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const TEntryRecipe& e = entries[i];
        // A one-byte size cannot hold 256, so 0 stands for it; the colour count is 2^Bpp only up
        // to 4 bits, so 8-bit entries write 0.
        b.U8(e.Size >= 256 ? 0 : e.Size).U8(e.Size >= 256 ? 0 : e.Size);
        b.U8(e.Bpp > 0 && e.Bpp <= 4 ? 1 << e.Bpp : 0).U8(0);
        if (kind == 2) {
            b.Le16(3).Le16(5); // hot spot
        } else {
            b.Le16(1).Le16(e.Bpp == 0 ? 32 : e.Bpp);
        }
        b.Le32(uint32_t(blobs[i].size())).Le32(offset);
        offset += uint32_t(blobs[i].size());
    }
    for (const QByteArray& blob : blobs) {
        b.Raw(blob);
    }
    f.Bytes = b;
    return f;
}

// FrameOrder[frame] is the directory index a reader must return as that frame: the chosen entry
// comes first and the rest keep directory order, so {16,4}, {32,32}, {24,0} reads as entries 1, 0,
// 2.
struct TIconVariant {
    const char* Name;
    int Kind; // 1 icon, 2 cursor
    std::vector<TEntryRecipe> Entries;
    std::vector<int> FrameOrder; // directory index of each frame
    bool QtReads = true; // Qt ignores the AND mask of 24-bit images: ImageMagick judges those
};

const TIconVariant kVariants[] = {
    {"1bit", 1, {{8, 1}}, {0}},
    {"4bit", 1, {{16, 4}}, {0}},
    {"8bit", 1, {{16, 8}}, {0}},
    {"24bit", 1, {{16, 24}}, {0}, false},
    {"32bitAlpha", 1, {{32, 32}}, {0}},
    {"png", 1, {{24, 0}}, {0}},
    {"png256", 1, {{256, 0}}, {0}},
    {"largestFirst", 1, {{16, 4}, {32, 32}, {24, 0}}, {1, 0, 2}},
    {"deepestAmongEqual", 1, {{16, 4}, {16, 32}, {16, 8}}, {1, 0, 2}},
    {"cursor", 2, {{32, 1}}, {0}},
    {"cursorTwoSizes", 2, {{16, 8}, {32, 24}}, {1, 0}, false},
};

class IcoVariants : public ::testing::TestWithParam<TIconVariant> {};

TEST_P(IcoVariants, FramesMatchTheirSourcePictures) {
    const TIconVariant& v = GetParam();
    const TIconFile f = MakeIcon(v.Kind, v.Entries);
    const TProbeFunction probe = v.Kind == 1 ? ProbeIco : ProbeCur;
    const TReadFunction read = v.Kind == 1 ? ReadIco : ReadCur;
    const int type = v.Kind == 1 ? ioICO : ioCUR;
    bool recognised = false;
    const TImageInfo probed = ProbeWith(probe, f.Bytes, &recognised);
    ASSERT_TRUE(recognised);
    EXPECT_EQ(probed.Type, type);
    EXPECT_EQ(probed.FrameCount, int(v.Entries.size()));
    // The probe reports the entry FrameOrder puts first, not directory entry 0; a PNG entry counts
    // as 32 bits.
    const TEntryRecipe& first = v.Entries[size_t(v.FrameOrder[0])];
    EXPECT_EQ(probed.Width, first.Size);
    EXPECT_EQ(probed.Height, first.Size);
    EXPECT_EQ(probed.BitsPerSample * probed.SamplesPerPixel, first.Bpp == 0 ? 32 : first.Bpp);
    // The other probe does not take the file.
    ProbeWith(v.Kind == 1 ? ProbeCur : ProbeIco, f.Bytes, &recognised);
    EXPECT_FALSE(recognised);

    for (size_t frame = 0; frame < v.FrameOrder.size(); ++frame) {
        SCOPED_TRACE(frame);
        const int index = v.FrameOrder[frame];
        const TReadResult r = ReadWith(read, f.Bytes, int(frame));
        ASSERT_TRUE(r.Ok) << ErrorName(r.Error);
        EXPECT_EQ(r.Info.Type, type);
        EXPECT_EQ(r.Info.FrameCount, int(v.Entries.size()));
        EXPECT_EQ(r.Image.format(), QImage::Format_ARGB32);
        EXPECT_EQ(MaxChannelDifference(r.Image, f.Expected[size_t(index)]), 0);
        if (v.QtReads) {
            // Qt's reader is asked for the directory index, not the frame number.
            const QImage qt = DecodeWithQt(f.Bytes, v.Kind == 1 ? "ICO" : "CUR", index);
            ASSERT_FALSE(qt.isNull());
            EXPECT_EQ(MaxChannelDifference(r.Image, qt), 0);
        } else {
            ExpectMagickAgrees(r.Image, f.Bytes, QString::fromLatin1(v.Kind == 1 ? "ico" : "cur"),
                               index);
        }
    }
    EXPECT_EQ(ErrorName(ReadWith(read, f.Bytes, int(v.Entries.size())).Error), "Unsupported");
}

INSTANTIATE_TEST_SUITE_P(Own, IcoVariants, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TDamage {
    const char* Name;
    QByteArray Bytes;
    TImageError Expected;
};

// The 16-pixel 8-bit entry holds a 40-byte header, 1024 bytes of palette, 256 of pixels and 64 of
// mask, so the first two cuts land inside the palette and inside the pixels.
TEST(Ico, DamagedFilesGiveErrors) {
    const QByteArray bmp = MakeIcon(1, {{16, 8}}).Bytes;
    const QByteArray png = MakeIcon(1, {{24, 0}}).Bytes;
    const qsizetype entryStart = 6 + 16;
    std::vector<TDamage> list;
    list.push_back({"truncatedPalette", bmp.left(entryStart + 40 + 100), TImageError::Damaged});
    list.push_back(
        {"truncatedPixels", bmp.left(entryStart + 40 + 1024 + 100), TImageError::Damaged});
    list.push_back({"missingMask", bmp.left(bmp.size() - 10), TImageError::Damaged});
    QByteArray depth = bmp;
    // Byte 14 of the info header is the low byte of the bit depth.
    depth[entryStart + 14] = 3;
    list.push_back({"depth3", depth, TImageError::Damaged});
    QByteArray hugePng = png;
    // A PNG's width and height sit 16 bytes in, after the 8-byte signature and the IHDR chunk's
    // length and type.
    hugePng.replace(entryStart + 16, 8, TBytes().Be32(100000).Be32(100000).Bytes());
    list.push_back({"hugePngDimensions", hugePng, TImageError::TooLarge});
    QByteArray brokenPng = png;
    // The IHDR chunk ends 33 bytes in, so these 20 bytes overwrite the chunk that follows it.
    brokenPng.replace(entryStart + 40, 20, QByteArray(20, 'x'));
    list.push_back({"brokenPngData", brokenPng, TImageError::Damaged});
    QByteArray pngSize = png;
    pngSize.replace(entryStart + 16, 4, TBytes().Be32(25).Bytes()); // header says 25, data 24
    list.push_back({"pngSizeMismatch", pngSize, TImageError::Damaged});
    QByteArray hugeBmp = bmp;
    // Width 30000 and header height 60000, which is 30000 rows once halved for the mask.
    hugeBmp.replace(entryStart + 4, 8, TBytes().Le32(30000).Le32(60000).Bytes());
    list.push_back({"hugeBitmapDimensions", hugeBmp, TImageError::TooLarge});
    QByteArray secondFar = MakeIcon(1, {{16, 8}, {8, 4}}).Bytes;
    // Byte 12 of the second directory entry, at 6 + 16, is its data offset, moved far past the end
    // of the file.
    secondFar.replace(6 + 16 + 12, 4, TBytes().Le32(0x7FFFFFF0).Bytes());
    list.push_back({"secondEntryOutside", secondFar, TImageError::None});
    for (const TDamage& d : list) {
        SCOPED_TRACE(d.Name);
        bool recognised = false;
        const TImageInfo info = ProbeWith(ProbeIco, d.Bytes, &recognised);
        EXPECT_TRUE(recognised);
        const TReadResult r = ReadWith(ReadIco, d.Bytes, 0, 1u << 24);
        EXPECT_EQ(ErrorName(r.Error), ErrorName(d.Expected));
        EXPECT_EQ(r.Ok, d.Expected == TImageError::None);
        if (d.Expected == TImageError::None) {
            // The good image is frame 0; the entry that points outside the file fails alone.
            EXPECT_EQ(ErrorName(ReadWith(ReadIco, d.Bytes, 1).Error), "Damaged");
            EXPECT_EQ(info.FrameCount, 2);
        }
    }
}

// Bytes close to an icon are neither recognised by the probe nor read: reading them gives Unknown
// rather than Damaged.
TEST(Ico, OtherBytesAreNotClaimed) {
    const QByteArray good = MakeIcon(1, {{16, 8}}).Bytes;
    QByteArray noEntries = good;
    noEntries[4] = 0;
    QByteArray shortDirectory = good.left(6 + 10);
    QByteArray firstNotAnImage = good;
    // The first entry's data now begins with 77, neither the 40-byte header size nor a PNG
    // signature.
    firstNotAnImage.replace(6 + 16, 4, TBytes().Le32(77).Bytes());
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray(6, '\0'), noEntries, shortDirectory, firstNotAnImage}) {
        bool recognised = true;
        ProbeWith(ProbeIco, bytes, &recognised);
        EXPECT_FALSE(recognised);
        EXPECT_EQ(ErrorName(ReadWith(ReadIco, bytes).Error), "Unknown");
    }
}

} // namespace
