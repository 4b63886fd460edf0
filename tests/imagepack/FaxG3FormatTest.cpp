// Raw Group 3 fax pages: written by a small encoder here and by libtiff's fax coder, and checked
// against libtiff's fax2tiff as an independent decoder.
#include "imagepack/FaxG3Format.h"
#include "imagepack/FaxG3Codes.h"
#include "imagepack/OwnFormats.h"
#include "tests/imagepack/OwnFormatsTestSupport.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <tiffio.h>
#include <vector>

namespace {

// A page: one row of pixels per line, true for black.
using TPage = std::vector<std::vector<bool>>;

// Builds a repeatable test page. The row pattern follows y % 7: all white, all black, 700-pixel
// bands and alternating single pixels. Rows with remainders 4 to 6 get random runs from a
// generator seeded with `seed`, so the same seed always gives the same page. At width 1728 the
// band row is black 0–699, white 700–1399 and black 1400–1727, which needs make-up codes as well
// as terminating codes.
TPage MakePage(int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    TPage page(size_t(height), std::vector<bool>(size_t(width), false));
    for (int y = 0; y < height; ++y) {
        std::vector<bool>& row = page[size_t(y)];
        switch (y % 7) {
        case 0: // all white
            break;
        case 1: // all black
            row.assign(row.size(), true);
            break;
        case 2: // long runs, starting black
            for (int x = 0; x < width; ++x) {
                row[size_t(x)] = (x / 700) % 2 == 0;
            }
            break;
        case 3: // single pixels
            for (int x = 0; x < width; ++x) {
                row[size_t(x)] = x % 2 == 1;
            }
            break;
        default: { // text-like runs of every length; similar to the line above
            bool black = random() % 2 == 0;
            int x = 0;
            while (x < width) {
                // A run is 1 to 400 pixels about one time in four and 1 to 40 otherwise. Colours
                // alternate from a random start. The last run may pass the width and is clipped by
                // the std::min below.
                const int run = int(random() % (random() % 4 == 0 ? 400 : 40)) + 1;
                for (int i = x; i < std::min(width, x + run); ++i) {
                    row[size_t(i)] = black;
                }
                x += run;
                black = !black;
            }
            break;
        }
        }
    }
    return page;
}

// Reference picture of a page: black for true and white for false, in RGB888 so it compares
// channel by channel with what the reader gives. It needs at least one row, since the width is
// taken from page[0].
QImage PageImage(const TPage& page) {
    QImage image(int(page[0].size()), int(page.size()), QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, page[size_t(y)][size_t(x)] ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return image;
}

// Collects bits as text and packs them into bytes, most or least significant bit first.
class TBitWriter {
public:
    void Put(const std::string& bits) { bits_ += bits; }
    // An end-of-line code; with `aligned`, fill zeros first so that it ends on a byte boundary.
    void PutEol(bool aligned) {
        // Pads with zeros until the 12-bit code will end exactly on a byte boundary. With 5 bits
        // already written, 5 + 12 = 17, so 7 zeros are added and the code ends at bit 24.
        while (aligned && (bits_.size() + 12) % 8 != 0) {
            bits_ += '0';
        }
        bits_ += "000000000001";
    }
    const std::string& Bits() const { return bits_; }
    // Bit i goes into byte i / 8, at bit 7 - i % 8 for most-significant-first or at bit i % 8 for
    // least-significant-first. A last partial byte is padded with zero bits. For example, "1"
    // followed by seven zeros gives 0x80 in one order and 0x01 in the other.
    QByteArray Bytes(bool lsbFirst) const {
        QByteArray out(qsizetype((bits_.size() + 7) / 8), '\0');
        for (size_t i = 0; i < bits_.size(); ++i) {
            if (bits_[i] == '1') {
                const int shift = lsbFirst ? int(i % 8) : 7 - int(i % 8);
                out[qsizetype(i / 8)] = char(uchar(out[qsizetype(i / 8)]) | (1u << shift));
            }
        }
        return out;
    }

private:
    std::string bits_;
};

// Linear search of a code table by run length. A missing run records a non-fatal test failure and
// returns an empty code, so the encoding still goes on.
const char* CodeFor(const TFaxCode* codes, size_t count, int run) {
    for (size_t i = 0; i < count; ++i) {
        if (codes[i].Run == run) {
            return codes[i].Bits;
        }
    }
    ADD_FAILURE() << "no code for " << run;
    return "";
}

// Splits a run into codes. First come as many 2560 extended make-up codes as a run over 2560
// needs. Next comes one make-up code for the multiple of 64, taken from the colour's own table up
// to 1728 and from the shared extended table above that. Last comes a terminating code for the
// remaining 0 to 63. So 700 gives make-up 640 and terminating 60, white 2432 gives extended 2432
// and terminating 0, and 2600 gives extended 2560 and terminating 40.
void PutRun(TBitWriter& w, bool black, int run) {
    const TFaxCode* codes = black ? kFaxBlackCodes : kFaxWhiteCodes;
    const size_t count = black ? kFaxBlackCodeCount : kFaxWhiteCodeCount;
    while (run > 2560) {
        w.Put(CodeFor(kFaxExtendedMakeupCodes, kFaxExtendedMakeupCodeCount, 2560));
        run -= 2560;
    }
    if (run >= 64) {
        const int makeup = run / 64 * 64;
        w.Put(makeup <= 1728
                  ? CodeFor(codes, count, makeup)
                  : CodeFor(kFaxExtendedMakeupCodes, kFaxExtendedMakeupCodeCount, makeup));
        run -= makeup;
    }
    w.Put(CodeFor(codes, count, run));
}

// One-dimensional coding of a row: runs of alternating colour, white first.
void PutRow(TBitWriter& w, const std::vector<bool>& row) {
    // Every line starts with a white run. A row that begins black first emits a white run of 0:
    // `end` stays at x, the run is empty and the colour flips.
    bool black = false;
    size_t x = 0;
    while (x < row.size()) {
        size_t end = x;
        while (end < row.size() && row[end] == black) {
            ++end;
        }
        PutRun(w, black, int(end - x));
        x = end;
        black = !black;
    }
    // An empty row still gets a white run of 0, so every line has at least one code.
    if (x == 0) {
        PutRun(w, false, 0);
    }
}

// Aligned pads before each line's end-of-line code so the code ends on a byte boundary. LsbFirst
// packs bits least significant first. Rtc appends the six end-of-line codes that close a page.
struct TEncodeOptions {
    bool Aligned = false;
    bool LsbFirst = false;
    bool Rtc = true;
};

// Each row is preceded by its own end-of-line code. The closing end-of-line codes are never
// padded, even when Aligned is set.
QByteArray EncodeMh(const TPage& page, TEncodeOptions o = {}) {
    TBitWriter w;
    for (const std::vector<bool>& row : page) {
        w.PutEol(o.Aligned);
        PutRow(w, row);
    }
    for (int i = 0; o.Rtc && i < 6; ++i) {
        w.PutEol(false);
    }
    return w.Bytes(o.LsbFirst);
}

// libtiff's fax coder, asked for raw Group 3 data of a page: the one strip of a TIFF it writes.
QByteArray EncodeWithLibtiff(const TPage& page, bool twoDimensional, bool lsbFirst,
                             const TTestDir& dir) {
    // Writes a real one-strip TIFF, then reads back that strip's raw bytes: the fax code stream
    // with no TIFF structure around it. An empty result means libtiff could not open the file.
    const QString path = dir.Path(QStringLiteral("libtiff.tif"));
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) {
        return {};
    }
    const int width = int(page[0].size());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.size()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Min-is-white makes a set bit black, which matches the page's true-for-black rows as they are
    // packed below.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // The fill order decides the bit order of the coded strip, so the raw bytes come out in the
    // bit order under test.
    TIFFSetField(tif, TIFFTAG_FILLORDER, lsbFirst ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
    // One strip holds every row, so strip 0 alone is the whole page.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(page.size()));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, twoDimensional ? GROUP3OPT_2DENCODING : 0);
    // One packed 1-bit scanline, most significant bit first. A width of 1728 needs 216 bytes.
    std::vector<uint8_t> line(size_t((width + 7) / 8));
    for (size_t y = 0; y < page.size(); ++y) {
        std::fill(line.begin(), line.end(), 0);
        for (int x = 0; x < width; ++x) {
            if (page[y][size_t(x)]) {
                line[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            }
        }
        TIFFWriteScanline(tif, line.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
    tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tif) {
        return {};
    }
    const tmsize_t size = TIFFRawStripSize(tif, 0);
    QByteArray raw(qsizetype(size), '\0');
    TIFFReadRawStrip(tif, 0, raw.data(), size);
    TIFFClose(tif);
    return raw;
}

// fax2tiff's decoding of raw fax data; null when it fails. `available` is false when the program
// is missing.
QImage DecodeWithFax2tiff(const QByteArray& raw, const QStringList& options, bool* available) {
    *available = !QStandardPaths::findExecutable(QStringLiteral("fax2tiff")).isEmpty();
    if (!*available) {
        return {};
    }
    TTestDir dir;
    const QString in = dir.Write(QStringLiteral("page.g3"), raw);
    const QString out = dir.Path(QStringLiteral("page.tif"));
    QProcess process;
    process.start(QStringLiteral("fax2tiff"), options + QStringList{QStringLiteral("-o"), out, in});
    // A run longer than 60 seconds, or a non-zero exit code, counts as a failed decode and gives a
    // null image.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return {};
    }
    TIFF* tif = TIFFOpen(out.toLocal8Bit().constData(), "r");
    if (!tif) {
        return {};
    }
    uint32_t width = 0, height = 0;
    // Starts as min-is-white and keeps that value unless the output file's tag sets another. With
    // min-is-black, the set bits are white instead.
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    QImage image(int(width), int(height), QImage::Format_RGB888);
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
            TIFFClose(tif);
            return {};
        }
        for (uint32_t x = 0; x < width; ++x) {
            // Pixel x is bit 7 - x % 8 of byte x / 8; for example, x = 10 is bit 5 of byte 1.
            const bool set = (line[x / 8] >> (7 - x % 8)) & 1;
            const bool black = photometric == PHOTOMETRIC_MINISWHITE ? set : !set;
            image.setPixel(int(x), int(y), black ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    TIFFClose(tif);
    return image;
}

void ExpectFax2tiffAgrees(const QImage& ours, const QByteArray& raw, const QStringList& options) {
    bool available = false;
    const QImage theirs = DecodeWithFax2tiff(raw, options, &available);
    if (!available) {
        GTEST_SKIP() << "fax2tiff is not installed; install libtiff-tools to compare with it";
    }
    ASSERT_FALSE(theirs.isNull());
    // fax2tiff turns the end-of-line codes that end a page into lines of their own.
    ASSERT_GE(theirs.height(), ours.height());
    // Up to six extra lines are allowed, one for each code of a full end-of-page sequence. The
    // comparison is cut to our height, so only the rows both decoders share are compared.
    EXPECT_LE(theirs.height(), ours.height() + 6);
    EXPECT_EQ(MaxChannelDifference(ours, theirs.copy(0, 0, theirs.width(), ours.height())), 0);
}

// Each colour's codes are checked together with the shared extended make-up codes, since both
// kinds can appear where a run of that colour is expected.
TEST(FaxG3, CodeTablesArePrefixFree) {
    // Two code words of one colour where one begins the other could never be told apart.
    for (bool black : {false, true}) {
        std::vector<std::string> words;
        const TFaxCode* codes = black ? kFaxBlackCodes : kFaxWhiteCodes;
        const size_t count = black ? kFaxBlackCodeCount : kFaxWhiteCodeCount;
        for (size_t i = 0; i < count; ++i) {
            words.push_back(codes[i].Bits);
        }
        for (size_t i = 0; i < kFaxExtendedMakeupCodeCount; ++i) {
            words.push_back(kFaxExtendedMakeupCodes[i].Bits);
        }
        // The expected 64 + 27 + 13 = 104 words check the sizes of the tables as well as their
        // content.
        EXPECT_EQ(words.size(), 64u + 27u + 13u);
        for (size_t i = 0; i < words.size(); ++i) {
            for (size_t j = 0; j < words.size(); ++j) {
                if (i != j) {
                    // rfind(words[i], 0) == 0 holds only when words[j] begins with words[i].
                    // Because every ordered pair is checked, two equal words fail as well.
                    EXPECT_NE(words[j].rfind(words[i], 0), 0u) << words[i] << " " << words[j];
                }
            }
        }
    }
}

TEST(FaxG3, OneDimensionalPagesReadAsFax2tiffDecodesThem) {
    struct TCase {
        int Width;
        TEncodeOptions Options;
    };
    // The cases cover widths 1728, 2048 and 2432, both bit orders, aligned and unaligned
    // end-of-line codes, and one page without the closing end-of-line codes. Each page is seeded
    // with its width.
    const TCase cases[] = {
        {1728, {false, false, true}}, {1728, {true, false, true}},  {1728, {false, true, true}},
        {1728, {true, true, false}},  {2048, {false, false, true}}, {2432, {true, false, true}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << " aligned " << c.Options.Aligned << " lsb "
                                        << c.Options.LsbFirst << " rtc " << c.Options.Rtc);
        const TPage page = MakePage(c.Width, 40, uint32_t(c.Width));
        const QByteArray raw = EncodeMh(page, c.Options);
        const TImageInfo probed = ExpectProbe(ProbeFaxG3, raw, ioUSER, c.Width, 40);
        EXPECT_EQ(probed.BitsPerSample * probed.SamplesPerPixel, 1);
        EXPECT_EQ(probed.Compression, QLatin1String(kFaxCoding1D));
        const TReadResult r = ReadWith(ReadFaxG3, raw);
        ASSERT_TRUE(r.Ok) << ErrorName(r.Error);
        EXPECT_EQ(r.Image.format(), QImage::Format_RGB888);
        // The reader must report 204 by 196 dpi, although the data from this encoder hold nothing
        // but codes.
        EXPECT_EQ(r.Info.DpiX, 204);
        EXPECT_EQ(r.Info.DpiY, 196);
        EXPECT_EQ(MaxChannelDifference(r.Image, PageImage(page)), 0);
        // Raw data say nothing of their coding, so fax2tiff is told the bit order, one-dimensional
        // coding and the width, plus -A when the end-of-line codes are byte-aligned.
        QStringList options{c.Options.LsbFirst ? QStringLiteral("-L") : QStringLiteral("-M"),
                            QStringLiteral("-1"), QStringLiteral("-X"), QString::number(c.Width)};
        if (c.Options.Aligned) {
            options << QStringLiteral("-A");
        }
        ExpectFax2tiffAgrees(r.Image, raw, options);
    }
}

TEST(FaxG3, PagesOfLibtiffsFaxCoderRead) {
    TTestDir dir;
    for (int variant = 0; variant < 4; ++variant) {
        // Variants 1 and 3 are two-dimensional; variants 2 and 3 pack the least significant bit
        // first.
        const bool twoDimensional = variant % 2 == 1;
        const bool lsbFirst = variant >= 2;
        SCOPED_TRACE(testing::Message() << "2D " << twoDimensional << " lsb " << lsbFirst);
        const TPage page = MakePage(1728, 57, twoDimensional ? 11 : 12);
        const QByteArray raw = EncodeWithLibtiff(page, twoDimensional, lsbFirst, dir);
        ASSERT_FALSE(raw.isEmpty());
        const TImageInfo probed = ExpectProbe(ProbeFaxG3, raw, ioUSER, 1728, 57);
        EXPECT_EQ(probed.Compression, QLatin1String(twoDimensional ? kFaxCoding2D : kFaxCoding1D));
        const TReadResult r = ReadWith(ReadFaxG3, raw);
        ASSERT_TRUE(r.Ok) << ErrorName(r.Error);
        EXPECT_EQ(MaxChannelDifference(r.Image, PageImage(page)), 0);
        // Cut in half, the page keeps the lines before the cut.
        const TReadResult half = ReadWith(ReadFaxG3, raw.left(raw.size() / 2));
        ASSERT_TRUE(half.Ok) << ErrorName(half.Error);
        // Half the bytes must give more than 10 and fewer than all 57 lines, and those lines must
        // match the top of the page.
        EXPECT_GT(half.Image.height(), 10);
        EXPECT_LT(half.Image.height(), 57);
        EXPECT_EQ(
            MaxChannelDifference(half.Image, PageImage(page).copy(0, 0, 1728, half.Image.height())),
            0);
        ExpectFax2tiffAgrees(r.Image, raw,
                             {lsbFirst ? QStringLiteral("-L") : QStringLiteral("-M"),
                              twoDimensional ? QStringLiteral("-2") : QStringLiteral("-1")});
    }
}

// Bits of a page as text, so damage can be placed at a line.
QByteArray WithBits(const std::vector<std::string>& lines) {
    // Joins the bit strings exactly as given, adding no end-of-line codes, and packs them most
    // significant bit first.
    TBitWriter w;
    for (const std::string& l : lines) {
        w.Put(l.c_str());
    }
    return w.Bytes(false);
}

// One line's run codes without its end-of-line code, so that cases can cut or splice lines.
std::string LineBits(const std::vector<bool>& row) {
    TBitWriter w;
    PutRow(w, row);
    return w.Bits();
}

TEST(FaxG3, DamagedPagesKeepTheLinesBeforeTheDamage) {
    const TPage page = MakePage(1728, 6, 5);
    std::vector<std::string> good;
    for (const std::vector<bool>& row : page) {
        // Each good line is its end-of-line code followed by its run codes. So good[i].substr(0,
        // 40) keeps the 12-bit code plus 28 bits of line i.
        good.push_back("000000000001" + LineBits(row));
    }
    const std::string eol = "000000000001";
    const std::string white1728 = LineBits(std::vector<bool>(1728, false));
    const std::string white1000 = LineBits(std::vector<bool>(1000, false));
    const std::string white2048 = LineBits(std::vector<bool>(2048, false));
    // The first n good lines, followed by `tail`.
    auto first = [&](size_t n, std::vector<std::string> tail) {
        std::vector<std::string> v(good.begin(), good.begin() + std::ptrdiff_t(n));
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    struct TCase {
        const char* Name;
        std::vector<std::string> Bits;
        TImageError Error; // None: read, with Lines lines
        int Lines;
    };
    const TCase cases[] = {
        {"clean", first(6, {eol, eol}), TImageError::None, 6},
        {"no end of page", first(6, {}), TImageError::None, 6},
        {"truncated in line 5", first(4, {good[4].substr(0, 40)}), TImageError::None, 4},
        {"noise after line 4", first(4, {eol, "0000000111111100000001"}), TImageError::None, 4},
        // White 1700, then black 64 goes past the edge.
        {"run past the width", first(3, {eol, "011000", "00010101", "0000001111", "0000110111"}),
         TImageError::None, 3},
        {"junk after a full line", first(4, {"0111"}), TImageError::None, 4},
        {"narrower line", first(5, {eol, white1000}), TImageError::None, 5},
        {"wider standard line", first(5, {eol, white2048}), TImageError::None, 5},
        {"lines without end-of-line codes", first(3, {white1728, white1728}), TImageError::None, 3},
        {"truncated in line 1", {good[5].substr(0, 40)}, TImageError::Damaged, 0},
        {"bad first line", {eol, "0000000111111"}, TImageError::Damaged, 0},
        {"first line of no fax width",
         {eol, white1000, eol, white1000, eol, white1000},
         TImageError::Damaged,
         0},
        {"two lines then noise", first(2, {eol, "00000001111"}), TImageError::Damaged, 0},
        {"no end-of-line code first",
         {white1728, eol, white1728, eol, white1728, eol, eol},
         TImageError::Unknown,
         0},
        {"short first code", {"00000000001", white1728}, TImageError::Unknown, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray bytes = WithBits(c.Bits);
        const TReadResult r = ReadWith(ReadFaxG3, bytes);
        bool recognised = false;
        ProbeWith(ProbeFaxG3, bytes, &recognised);
        // A read that succeeds must also be claimed by the probe, and a refused page must not be
        // claimed, so probe and reader agree on every case.
        if (c.Error == TImageError::None) {
            ASSERT_TRUE(r.Ok) << ErrorName(r.Error);
            EXPECT_TRUE(recognised);
            ASSERT_EQ(r.Image.height(), c.Lines);
            EXPECT_EQ(r.Info.Height, c.Lines);
            const QImage expected = PageImage(page).copy(0, 0, 1728, c.Lines);
            EXPECT_EQ(MaxChannelDifference(r.Image, expected), 0);
        } else {
            EXPECT_FALSE(r.Ok);
            EXPECT_FALSE(recognised);
            EXPECT_TRUE(r.Image.isNull());
            EXPECT_EQ(ErrorName(r.Error), ErrorName(c.Error));
        }
    }
}

TEST(FaxG3, LimitsAndFramesAreRefused) {
    const QByteArray raw = EncodeMh(MakePage(1728, 10, 3));
    // The page has 1728 × 10 = 17280 pixels. A fourth argument of 1728 × 9 = 15552 gives TooLarge,
    // while exactly 17280 reads. A third argument of 1 gives Unsupported.
    TReadResult r = ReadWith(ReadFaxG3, raw, 0, 1728 * 9);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(ErrorName(r.Error), ErrorName(TImageError::TooLarge));
    EXPECT_TRUE(ReadWith(ReadFaxG3, raw, 0, 1728 * 10).Ok);
    r = ReadWith(ReadFaxG3, raw, 1);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(ErrorName(r.Error), ErrorName(TImageError::Unsupported));
}

TEST(FaxG3, OtherFilesAreNotClaimed) {
    std::vector<QByteArray> others = {SavedWithQt("PNG"),       SavedWithQt("JPEG"),
                                      SavedWithQt("BMP"),       SavedWithQt("PPM"),
                                      QByteArray(4096, '\0'),   QByteArray(4096, '\xFF'),
                                      QByteArray("\x00\x10", 2)};
    // The 300 seeds add 900 inputs to the 7 fixed ones.
    for (quint32 seed = 1; seed <= 300; ++seed) {
        others.push_back(PatternBytes(2048, seed));
        // Noise behind an end-of-line code, in both bit orders.
        others.push_back(QByteArray("\x00\x10", 2) + PatternBytes(2048, seed));
        others.push_back(QByteArray("\x00\x08", 2) + PatternBytes(2048, seed));
    }
    for (size_t i = 0; i < others.size(); ++i) {
        SCOPED_TRACE(i);
        bool recognised = false;
        ProbeWith(ProbeFaxG3, others[i], &recognised);
        EXPECT_FALSE(recognised);
    }
}

TEST(FaxG3, ClaimedLastAmongOwnReaders) {
    const QByteArray raw = EncodeMh(MakePage(1728, 8, 9));
    // Every own reader's probe is tried on a fax page. Only the fax probe may claim it, and it
    // must also be the list's last entry.
    for (size_t i = 0; i < kOwnFormatCount; ++i) {
        bool recognised = false;
        ProbeWith(kOwnFormats[i].Probe, raw, &recognised);
        EXPECT_EQ(recognised, kOwnFormats[i].Probe == ProbeFaxG3) << i;
    }
    EXPECT_EQ(kOwnFormats[kOwnFormatCount - 1].Probe, ProbeFaxG3);
}

// The seed files of the fuzz target: pages of both bit orders and widths, and a two-dimensional
// page that tiffcp coded.
TEST(FaxG3, SampleFilesRead) {
    // Reads every .g3f, .g3n and .fax file of the fax corpus, and each must give at least 3 lines.
    // Files named "twod…" must report two-dimensional coding. At least four files must be found,
    // so an emptied directory fails.
    const QDir dir(QStringLiteral(TAVENOR_SOURCE_DIR "/fuzz/corpus/faxg3"));
    int files = 0;
    for (const QFileInfo& file : dir.entryInfoList(
             {QStringLiteral("*.g3f"), QStringLiteral("*.g3n"), QStringLiteral("*.fax")},
             QDir::Files)) {
        SCOPED_TRACE(file.fileName().toStdString());
        ++files;
        const QByteArray bytes = ReadFileBytes(file.filePath());
        const TReadResult r = ReadWith(ReadFaxG3, bytes);
        ASSERT_TRUE(r.Ok) << ErrorName(r.Error);
        EXPECT_GE(r.Image.height(), 3);
        if (file.fileName().startsWith(QLatin1String("twod"))) {
            EXPECT_EQ(r.Info.Compression, QLatin1String(kFaxCoding2D));
        }
    }
    EXPECT_GE(files, 4);
}

} // namespace
