// A TIFF directory is measured before libtiff reads it: tags no reader uses are skipped unread,
// and the values of the others stay within the directory budget, on every path that hands a
// file to libtiff.
#include "imagepack/TiffDirectoryBudget.h"

#include "imagepack/Exif.h"
#include "imagepack/ImageLimits.h"
#include "imagepack/ImageRead.h"
#include "imagepack/Thumbnail.h"
#include "tests/imagepack/HostileFiles.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <tiffio.h>

namespace {

// The four ways a TIFF can be laid out.
struct TLayoutCase {
    const char* Name;
    bool Big, BigEndian;
};
constexpr TLayoutCase kLayouts[] = {
    {"classic, little-endian", false, false},
    {"classic, big-endian", false, true},
    {"BigTIFF, little-endian", true, false},
    {"BigTIFF, big-endian", true, true},
};

TTiffDirectoryCost MeasureFirst(const QByteArray& bytes) {
    const TMemorySource source(reinterpret_cast<const uint8_t*>(bytes.constData()),
                               size_t(bytes.size()));
    TTiffLayout layout;
    EXPECT_TRUE(ReadTiffLayout(source, layout));
    return MeasureTiffDirectory(source, layout, layout.FirstDirectory);
}

} // namespace

TEST(TiffDirectoryBudget, ReadTagsAreThoseOfLibtiffAndItsCodecs) {
    const std::pair<uint16_t, bool> tags[] = {
        {TIFFTAG_IMAGEWIDTH, true},
        {TIFFTAG_STRIPOFFSETS, true},
        {TIFFTAG_COLORMAP, true},
        {TIFFTAG_PREDICTOR, true},     // LZW and deflate
        {TIFFTAG_JPEGTABLES, true},    // JPEG
        {TIFFTAG_GROUP3OPTIONS, true}, // fax
        {TIFFTAG_FAXRECVPARAMS, true}, // fax, not in the main table
        {TIFFTAG_JPEGQTABLES, true},   // old-style JPEG
        {TIFFTAG_XMLPACKET, false},
        {TIFFTAG_ICCPROFILE, false},
        {TIFFTAG_PHOTOSHOP, false},
        {TIFFTAG_RICHTIFFIPTC, false},
        {TIFFTAG_IMAGESOURCEDATA, false}, // an editor's layers
        {60000, false},
        {kTiffSkippedTag, false},
    };
    for (const auto& [tag, read] : tags) {
        EXPECT_EQ(TiffTagIsRead(tag), read) << tag;
    }
}

// Each entry of a tag libtiff reads is counted at the size libtiff holds its values in (strip and
// tile tables as 64-bit numbers), also when entries share their bytes; values that fit in their
// entry cost nothing; the entries of the other tags are set aside, to be shown as skipped.
TEST(TiffDirectoryBudget, TheMeasureCountsWhatLibtiffWouldHold) {
    struct TCase {
        const char* Name;
        TTiffTagFlood Flood;
        uint64_t ValueBytes;
        size_t Skipped;
    };
    const TCase cases[] = {
        {"texts, three of them sharing bytes, among skipped tags",
         {{270, 270, 271, 305, TIFFTAG_XMLPACKET, TIFFTAG_IMAGESOURCEDATA, 60000, kTiffSkippedTag},
          2,
          1000},
         4000,
         4},
        {"a tile table of 32-bit numbers", {{TIFFTAG_TILEOFFSETS}, 4, 4000}, 8000, 0},
        {"a value that fits in its entry", {{270}, 2, 3}, 0, 0},
    };
    for (const TLayoutCase& layout : kLayouts) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(layout.Name) + ": " + c.Name);
            TTiffTagFlood flood = c.Flood;
            flood.Big = layout.Big;
            flood.BigEndian = layout.BigEndian;
            const QByteArray bytes = TiffTagFlood(flood) + QByteArray(int(flood.ValueBytes), 'x');
            const TTiffDirectoryCost cost = MeasureFirst(bytes);
            EXPECT_TRUE(cost.Readable);
            EXPECT_EQ(cost.ValueBytes, c.ValueBytes);
            EXPECT_EQ(cost.SkippedEntries.size(), c.Skipped);
            EXPECT_TRUE(cost.WithinBudget());
        }
    }
    // The budget's edge, and a directory of more entries than libtiff accepts.
    TTiffTagFlood edge{{270, 271}, 2, kMaxTiffDirectoryValueBytes / 2};
    EXPECT_TRUE(MeasureFirst(TiffTagFlood(edge)).WithinBudget());
    edge.ValueBytes += 1;
    EXPECT_FALSE(MeasureFirst(TiffTagFlood(edge)).WithinBudget());
    const TTiffTagFlood crowded{PrivateTiffTags(int(kMaxTiffDirectoryEntries)), 7, 100};
    EXPECT_FALSE(MeasureFirst(TiffTagFlood(crowded)).Readable);
}

// Small files whose one directory per page claims gigabytes of tag values that all share the
// same bytes. Every call that hands them to libtiff (the probe the listing makes, with the page
// count; the thumbnail; the second page; the probe of that page and of all pages, and the EXIF
// fields the information view shows) stays within a small memory and processor time. Private tags
// are skipped unread, so those files read; tags libtiff would read make the file damaged.
TEST(TiffDirectoryBudget, HostileDirectoriesCostLittleOnEveryPath) {
    struct TCase {
        const char* Name;
        TTiffTagFlood Flood;
        bool Reads;
    };
    std::vector<uint16_t> knownTexts = {269, 270, 271, 272, 285, 305, 315, 316, 33432};
    const TCase cases[] = {
        {"300 private tags of 8 MiB", {PrivateTiffTags(300), 7, 8 * kMiB, 2}, true},
        {"1,000 private tags of 8 MiB", {PrivateTiffTags(1000), 7, 8 * kMiB, 2}, true},
        {"1,000 private tags of 8 MiB, BigTIFF, big-endian",
         {PrivateTiffTags(1000), 7, 8 * kMiB, 2, true, true},
         true},
        {"an editor's layers of 100 MB", {{TIFFTAG_IMAGESOURCEDATA}, 7, 100'000'000, 2}, true},
        {"a private tag of 100 MB", {{60000}, 7, 100'000'000, 2}, true},
        {"300 entries of one text tag of 8 MiB",
         {std::vector<uint16_t>(300, 270), 2, 8 * kMiB, 2},
         false},
        {"nine text tags of 8 MiB", {knownTexts, 2, 8 * kMiB, 2}, false},
        {"nine text tags of 8 MiB, BigTIFF", {knownTexts, 2, 8 * kMiB, 2, true, false}, false},
    };
    TTestDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.Path("flood.tif");
        ASSERT_TRUE(WriteTiffTagFlood(path, c.Flood));
        const uint64_t fileBytes = uint64_t(QFile(path).size());
        const QRgb page2 = qRgb(20, 20, 20);
        // A call gives 0 when it has the case's outcome. The thumbnail and the page read load
        // the file whole, which they may add to the budget.
        struct TCall {
            const char* Name;
            bool LoadsFile;
            std::function<bool()> Work;
        };
        const TCall calls[] = {
            {"probe", false,
             [&] {
                 TImageInfo info;
                 TImageError error = TImageError::None;
                 const bool ok = ProbeImageFile(path, info, error);
                 return c.Reads ? ok && info.FrameCount == 2 && info.Width == 1
                                : !ok && error == TImageError::Damaged;
             }},
            {"thumbnail", true,
             [&] {
                 QImage thumbnail;
                 TImageInfo info;
                 TImageError error = TImageError::None;
                 const bool ok =
                     MakeThumbnail(path, QSize(120, 90), rfFastLinear, thumbnail, info, error);
                 return c.Reads ? ok && thumbnail.pixel(0, 0) == qRgb(10, 10, 10)
                                : !ok && error == TImageError::Damaged;
             }},
            {"page 2", true,
             [&] {
                 TReadOptions options;
                 options.Frame = 1;
                 QImage image;
                 TImageInfo info;
                 TImageError error = TImageError::None;
                 const bool ok = ReadImageFile(path, options, image, info, error);
                 return c.Reads ? ok && image.size() == QSize(1, 1) && image.pixel(0, 0) == page2
                                : !ok && error == TImageError::Damaged;
             }},
            {"probe of page 2", false,
             [&] {
                 TImageInfo info;
                 TImageError error = TImageError::None;
                 const bool ok = ProbeImageFrame(path, 1, info, error);
                 return c.Reads ? ok && info.Width == 1 : !ok;
             }},
            {"probe of every page", false,
             [&] {
                 std::vector<TImageInfo> frames;
                 TImageError error = TImageError::None;
                 const bool ok = ProbeImageFrames(path, 100, frames, error);
                 return c.Reads ? ok && frames.size() == 2 : frames.empty();
             }},
            {"EXIF fields", false,
             [&] {
                 const TExifFields fields = ReadExifFile(path, 1);
                 return fields[efImageDescription].Text.isEmpty();
             }},
        };
        for (const TCall& call : calls) {
            SCOPED_TRACE(call.Name);
            const TChildCost cost = RunInChild([&] { return call.Work() ? 0 : 1; });
            ASSERT_TRUE(cost.Finished);
            EXPECT_EQ(cost.Result, 0) << "outcome";
            EXPECT_LE(cost.PeakBytes, 64 * kMiB + (call.LoadsFile ? fileBytes : 0));
            EXPECT_LE(cost.CpuSeconds, 3.0);
        }
    }
}

// A multi-page TIFF as a scanner or an editor writes it (colour profile, XMP, a resource block,
// an EXIF sub-directory) reads as libtiff itself reads it, page by page, with its fields.
TEST(TiffDirectoryBudget, ARealMultiPageTiffReadsAsLibtiffReadsIt) {
    const std::vector<TTiffPage> pages = {
        {TestPicture(40, 30, 1), COMPRESSION_NONE, 8, true},
        {TestPicture(20, 10, 2), COMPRESSION_LZW, 8, true},
        {TestPicture(30, 60, 3), COMPRESSION_ADOBE_DEFLATE, 16, true},
    };
    TTestDir dir;
    const QString path = dir.Write("scan.tif", WriteTiffFixture(pages));
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    ASSERT_NE(tif, nullptr);
    for (int page = 0; page < int(pages.size()); ++page) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(TIFFSetDirectory(tif, tdir_t(page)));
        uint32_t width = 0, height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        std::vector<uint32_t> raster(size_t(width) * height);
        ASSERT_TRUE(
            TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0));
        QImage expected(int(width), int(height), QImage::Format_RGB888);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t p = raster[size_t(y) * width + x];
                expected.setPixel(int(x), int(y),
                                  qRgb(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p))));
            }
        }
        TReadOptions options;
        options.Frame = page;
        QImage image;
        TImageInfo info;
        TImageError error = TImageError::None;
        ASSERT_TRUE(ReadImageFile(path, options, image, info, error));
        EXPECT_EQ(MaxChannelDifference(image, expected), 0);
        TImageInfo probed;
        ASSERT_TRUE(ProbeImageFrame(path, page, probed, error));
        EXPECT_EQ(probed.FrameCount, 3);
        EXPECT_EQ(QSize(probed.Width, probed.Height), expected.size());
        EXPECT_EQ(probed.BitsPerSample, pages[size_t(page)].bitsPerSample);
        const TExifFields fields = ReadExifFile(path, page);
        EXPECT_EQ(fields[efImageDescription].Text, QString("page %1").arg(page + 1));
        EXPECT_NEAR(fields[efExposureTime].Numbers[0], 1.0 / 250, 1e-6);
        EXPECT_NEAR(fields[efFNumber].Numbers[0], 2.8, 1e-6);
    }
    TIFFClose(tif);
}
