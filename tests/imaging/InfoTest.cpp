/*
 * Tests for the file information view and the EXIF reader behind it. Each test builds picture
 * files with fixture writers and sets EXIF fields with the exiv2 tool, or tiffset for a TIFF's own
 * image tags. It then fills a TInfoForm through FillInfoForm and compares its basic and EXIF rows,
 * each a "Caption|value" string, with expected tables. kFieldCases gives one command and one
 * expected value per field, in field-id order, so the command list and ExpectedExifRows come from
 * the same table; DefaultExifRows gives the rows of a file without EXIF. Other tests check the
 * reader against ImageMagick and exiv2, measure the memory and CPU of huge or hostile TIFFs in a
 * child process, and drive the menu command through a scripted UI.
 */
#include "imaging/Info.h"

#include "imagepack/Exif.h"
#include "imagepack/ImageLimits.h"
#include "platform/General.h"
#include "tests/imagepack/HostileFiles.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>
#include <tiffio.h>

namespace {

// Numbers in the English way (1,234,567 and 0.5) while a test runs.
struct TEnglishLocale {
    // Built from the default locale before the constructor body runs, so the destructor restores
    // whatever default was in force before the test.
    QLocale Old;
    TEnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~TEnglishLocale() { QLocale::setDefault(Old); }
};

// Every field set to a value of its own, as exiv2 commands; the third column is the row's text.
struct TFieldCase {
    // An exiv2 "-M" command, or null for a row with no command of its own: the "UNICODE" row
    // follows from the charset given to the UserComment command before it.
    const char* Command;
    // The value text expected after "Caption|" in that field's row.
    const char* Row;
};
// Indexed by field id: ExpectedExifRows pairs entry id with ExifFieldInfo(id).Caption, so the
// entries must stay in field-id order. Decimals are printed with five places, so "Rational 301/2"
// becomes "150.50000", and list values each end with a space.
const TFieldCase kFieldCases[] = {
    {"set Exif.Image.ImageDescription Ascii A lake at dawn", "A lake at dawn"},
    {"set Exif.Image.Make Ascii Orrendale Optics", "Orrendale Optics"},
    {"set Exif.Image.Model Ascii Kestrel 7", "Kestrel 7"},
    {"set Exif.Image.Orientation Short 6", "6"},
    {"set Exif.Image.XResolution Rational 300/1", "300.00000"},
    {"set Exif.Image.YResolution Rational 301/2", "150.50000"},
    {"set Exif.Image.ResolutionUnit Short 2", "2"},
    {"set Exif.Image.Software Ascii Tavenor Test 1.0", "Tavenor Test 1.0"},
    {"set Exif.Image.DateTime Ascii 2024:05:06 07:08:09", "2024:05:06 07:08:09"},
    {"set Exif.Image.WhitePoint Rational 313/1000 329/1000", "0.31300 0.32900 "},
    {"set Exif.Image.PrimaryChromaticities Rational 64/100 33/100 21/100 71/100 15/100 6/100",
     "0.64000 0.33000 0.21000 0.71000 0.15000 0.06000 "},
    {"set Exif.Image.YCbCrCoefficients Rational 299/1000 587/1000 114/1000",
     "0.29900 0.58700 0.11400 "},
    {"set Exif.Image.YCbCrPositioning Short 1", "1"},
    {"set Exif.Image.ReferenceBlackWhite Rational 0/1 255/1 128/1 254/1 127/1 253/1",
     "0.00000 255.00000 128.00000 254.00000 127.00000 253.00000 "},
    {"set Exif.Image.Copyright Ascii (c) Test Owner", "(c) Test Owner"},
    {"set Exif.Photo.ExposureTime Rational 1/250", "0.00400"},
    {"set Exif.Photo.FNumber Rational 28/10", "2.80000"},
    {"set Exif.Photo.ExposureProgram Short 3", "3"},
    {"set Exif.Photo.ISOSpeedRatings Short 400 800", "400 800 "},
    {"set Exif.Photo.ExifVersion Undefined 48 50 51 48", "0230"},
    {"set Exif.Photo.DateTimeOriginal Ascii 2024:05:06 07:08:10", "2024:05:06 07:08:10"},
    {"set Exif.Photo.DateTimeDigitized Ascii 2024:05:06 07:08:11", "2024:05:06 07:08:11"},
    {"set Exif.Photo.CompressedBitsPerPixel Rational 4/1", "4.00000"},
    {"set Exif.Photo.ShutterSpeedValue SRational 797/100", "7.97000"},
    {"set Exif.Photo.ApertureValue Rational 297/100", "2.97000"},
    {"set Exif.Photo.BrightnessValue SRational -123/100", "-1.23000"},
    {"set Exif.Photo.ExposureBiasValue SRational -2/3", "-0.66667"},
    {"set Exif.Photo.MaxApertureValue Rational 170/100", "1.70000"},
    {"set Exif.Photo.SubjectDistance Rational 1234/1000", "1.23400"},
    {"set Exif.Photo.MeteringMode Short 5", "5"},
    {"set Exif.Photo.LightSource Short 10", "10"},
    {"set Exif.Photo.Flash Short 16", "16"},
    {"set Exif.Photo.FocalLength Rational 50/1", "50.00000"},
    {"set Exif.Photo.SubSecTime Ascii 12", "12"},
    {"set Exif.Photo.SubSecTimeOriginal Ascii 34", "34"},
    {"set Exif.Photo.SubSecTimeDigitized Ascii 56", "56"},
    {"set Exif.Photo.FlashpixVersion Undefined 48 49 48 48", "0100"},
    {"set Exif.Photo.ColorSpace Short 65535", "65535"},
    {"set Exif.Photo.PixelXDimension Long 4000", "4000"},
    {"set Exif.Photo.PixelYDimension Long 3000", "3000"},
    {"set Exif.Photo.RelatedSoundFile Ascii DSC00001.WAV", "DSC00001.WAV"},
    {"set Exif.Photo.FocalPlaneXResolution Rational 5000/3", "1666.66667"},
    {"set Exif.Photo.FocalPlaneYResolution Rational 5001/3", "1667.00000"},
    {"set Exif.Photo.FocalPlaneResolutionUnit Short 4", "4"},
    {"set Exif.Photo.ExposureIndex Rational 401/1", "401.00000"},
    {"set Exif.Photo.SensingMethod Short 7", "7"},
    {"set Exif.Photo.FileSource Undefined 9", "9"},
    {"set Exif.Photo.SceneType Undefined 11", "11"},
    {"set Exif.Photo.UserComment charset=Unicode Grüße aus Bergen", "Grüße aus Bergen"},
    {nullptr, "UNICODE"},
    {"set Exif.Image.Artist Ascii Ada Artist", "Ada Artist"},
    {"set Exif.Image.XPTitle Byte 84 0 105 0 116 0 0 0", "Tit"},
    {"set Exif.Image.XPComment Byte 26 4 48 4 0 0", "\u041a\u0430"},
    {"set Exif.Image.XPAuthor Byte 65 0 117 0", "Au"},
    {"set Exif.Image.XPKeywords Byte 107 0 59 0 50 0", "k;2"},
    {"set Exif.Image.XPSubject Byte 83 0 117 0 98 0 106 0", "Subj"},
};
// Checks only the count, one entry per field, so a field added without a case fails to compile;
// the order is not checked here.
static_assert(std::size(kFieldCases) == kExifFieldCount);

// ImageMagick's names of the fields whose values it prints as stored (texts, whole numbers,
// fractions), for a check of ours against a reader that is not exiv2.
const std::map<int, const char*> kMagickNames = {
    {efImageDescription, "ImageDescription"},
    {efMake, "Make"},
    {efModel, "Model"},
    {efOrientation, "Orientation"},
    {efXResolution, "XResolution"},
    {efYResolution, "YResolution"},
    {efResolutionUnit, "ResolutionUnit"},
    {efSoftware, "Software"},
    {efDateTime, "DateTime"},
    {efWhitePoint, "WhitePoint"},
    {efPrimaryChromaticities, "PrimaryChromaticities"},
    {efYCbCrCoefficients, "YCbCrCoefficients"},
    {efYCbCrPositioning, "YCbCrPositioning"},
    {efReferenceBlackWhite, "ReferenceBlackWhite"},
    {efCopyright, "Copyright"},
    {efExposureTime, "ExposureTime"},
    {efFNumber, "FNumber"},
    {efExposureProgram, "ExposureProgram"},
    {efISOSpeedRatings, "PhotographicSensitivity"},
    {efDateTimeOriginal, "DateTimeOriginal"},
    {efDateTimeDigitized, "DateTimeDigitized"},
    {efCompressedBitsPerPixel, "CompressedBitsPerPixel"},
    {efShutterSpeedValue, "ShutterSpeedValue"},
    {efApertureValue, "ApertureValue"},
    {efBrightnessValue, "BrightnessValue"},
    {efExposureBiasValue, "ExposureBiasValue"},
    {efMaxApertureValue, "MaxApertureValue"},
    {efSubjectDistance, "SubjectDistance"},
    {efMeteringMode, "MeteringMode"},
    {efLightSource, "LightSource"},
    {efFlash, "Flash"},
    {efFocalLength, "FocalLength"},
    {efSubSecTime, "SubSecTime"},
    {efSubSecTimeOriginal, "SubSecTimeOriginal"},
    {efSubSecTimeDigitized, "SubSecTimeDigitized"},
    {efColorSpace, "ColorSpace"},
    {efPixelXDimension, "PixelXDimension"},
    {efPixelYDimension, "PixelYDimension"},
    {efRelatedSoundFile, "RelatedSoundFile"},
    {efFocalPlaneXResolution, "FocalPlaneXResolution"},
    {efFocalPlaneYResolution, "FocalPlaneYResolution"},
    {efFocalPlaneResolutionUnit, "FocalPlaneResolutionUnit"},
    {efExposureIndex, "ExposureIndex"},
    {efSensingMethod, "SensingMethod"},
    {efFileSource, "FileSource"},
    {efSceneType, "SceneType"},
    {efArtist, "Artist"},
};

// Each command becomes its own "-M" argument, and "mo" then makes exiv2 apply them in order to the
// file in place. The result is the success flag RunTool sets.
bool WriteExif(const QString& path, const QStringList& commands) {
    QStringList args;
    for (const QString& c : commands) {
        args << QStringLiteral("-M") << c;
    }
    bool ok = false;
    RunTool(QStringLiteral("exiv2"), args << QStringLiteral("mo") << path, &ok);
    return ok;
}

// Skips the null command, so with the single null entry in the table the list holds one command
// fewer than kExifFieldCount.
QStringList AllFieldCommands() {
    QStringList commands;
    for (const TFieldCase& c : kFieldCases) {
        if (c.Command) {
            commands << QString::fromUtf8(c.Command);
        }
    }
    return commands;
}

// One row per field id from 0 to kExifFieldCount - 1, for example the Make field's caption
// followed by "|Orrendale Optics".
QStringList ExpectedExifRows() {
    QStringList rows;
    for (int id = 0; id < kExifFieldCount; ++id) {
        rows << QString::fromLatin1(ExifFieldInfo(id).Caption) + "|" +
                    QString::fromUtf8(kFieldCases[id].Row);
    }
    return rows;
}

// The rows of a field that is absent. Text stays empty. A single Integer or Decimal is assigned,
// so repeats of the loop leave one "0" or "0.00000". Lists append once per Count, so a list of
// Count 3 gives "0.00000 0.00000 0.00000 ". A Count of 0 gives an empty value of any kind.
QStringList DefaultExifRows() {
    QStringList rows;
    for (int id = 0; id < kExifFieldCount; ++id) {
        const TExifFieldInfo& info = ExifFieldInfo(id);
        QString value;
        for (int i = 0; i < info.Count; ++i) {
            switch (info.Kind) {
            case TExifKind::Text:
                break;
            case TExifKind::Integer:
                value = "0";
                break;
            case TExifKind::Decimal:
                value = "0.00000";
                break;
            case TExifKind::DecimalList:
                value += "0.00000 ";
                break;
            case TExifKind::IntegerList:
                value += "0 ";
                break;
            }
        }
        rows << QString::fromLatin1(info.Caption) + "|" + value;
    }
    return rows;
}

// Our text for a value as ImageMagick prints it: "a/b" fractions, ", " between list values.
QString MagickValueText(int id, const QString& magick) {
    const TExifFieldInfo& info = ExifFieldInfo(id);
    if (info.Kind == TExifKind::Text || info.Kind == TExifKind::Integer) {
        return magick;
    }
    QString text;
    for (const QString& part : magick.split(QStringLiteral(", "))) {
        const QStringList fraction = part.split('/');
        const double v = fraction.size() == 2 ? fraction[0].toDouble() / fraction[1].toDouble()
                                              : part.toDouble();
        const QString one = info.Kind == TExifKind::IntegerList ? QString::number(qlonglong(v))
                                                                : QString::number(v, 'f', 5);
        text += info.Kind == TExifKind::Decimal ? one : one + ' ';
    }
    return text;
}

// Three pages of different sizes and depths, whose descriptions are "page1" to "page3"; empty
// when tiffset fails.
QString ThreePageTiff(const TTestDir& dir, const QString& name) {
    // Page one is 40 x 30, page two is 20 x 10 with LZW, and page three is 30 x 60 with 16 bits
    // per sample; these are the sizes and depths TheLastPageOfATiffGivesTheFields expects.
    const QString path =
        dir.Write(name, WriteTiffFixture({{TestPicture(40, 30, 1), COMPRESSION_NONE},
                                          {TestPicture(20, 10, 2), COMPRESSION_LZW},
                                          {TestPicture(30, 60, 3), COMPRESSION_NONE, 16}}));
    // tiffset's "-d" picks the directory, counted from 0, and "-s 270" sets the TIFF
    // ImageDescription tag, so page 0 gets "page1". The function gives up at the first failure and
    // returns an empty path.
    for (int page = 0; page < 3; ++page) {
        bool ok = false;
        RunTool(
            "tiffset",
            {"-d", QString::number(page), "-s", "270", "page" + QString::number(page + 1), path},
            &ok);
        if (!ok) {
            return QString();
        }
    }
    return path;
}

// Members are constructed before SetUp, so the English locale and the test folder are already in
// place for SetUp and for every test body.
class Info : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset before each test, because whether "secret.tvx" counts as protected depends on this
        // list of extensions.
        Settings.EncryptedTypes = DefaultEncryptedTypes;
        if (!ToolAvailable("exiv2")) {
            // Skipping in SetUp skips the test body, so every test in this fixture needs exiv2,
            // even those that never call it.
            GTEST_SKIP() << "exiv2 is not installed (scripts/install-deps)";
        }
    }
    // A record with a fixed date and size, so the basic rows can be predicted exactly: under the
    // English locale the size shows as "File Size|1,234,567 bytes". The folder ends with "/" and
    // the form repeats it as given.
    TInfoRecord Record(const QString& name) const {
        TInfoRecord r;
        r.Name = name;
        r.Folder = dir.Path() + "/";
        r.Date = "06.05.2024 07:08";
        r.Size = 1234567;
        return r;
    }
    // Declared before dir, so it is destroyed after dir and the earlier locale comes back last.
    TEnglishLocale locale;
    TTestDir dir;
};

TEST_F(Info, EveryExifFieldOfAJpeg) {
    const QString path = dir.Write("camera.jpg", WriteJpegFixture(TestPicture(40, 30), 3, false));
    // Writes every field at once, so each row of ExpectedExifRows is checked against a file that
    // holds all the others too.
    ASSERT_TRUE(WriteExif(path, AllFieldCommands()));
    TInfoForm form;
    FillInfoForm(form, Record("camera.jpg"));
    EXPECT_EQ(form.ExifRows(), ExpectedExifRows());
    // Every value differs from every other, so a field read into the wrong row shows.
    QStringList values;
    for (const TFieldCase& c : kFieldCases) {
        values << QString::fromUtf8(c.Row);
    }
    values.removeDuplicates();
    // removeDuplicates leaves kExifFieldCount values only if no two row texts are equal.
    EXPECT_EQ(values.size(), kExifFieldCount);
    // The File Type row is compared with itself here, and only its prefix is pinned below. Max
    // colors 16,777,216 is 2^24, from the 24-bit depth.
    EXPECT_EQ(form.BasicRows(),
              QStringList({"File Name|camera.jpg", "Folder|" + dir.Path() + "/",
                           "File Type|" + form.BasicRows()[2].section('|', 1),
                           "File Date|06.05.2024 07:08", "File Size|1,234,567 bytes", "Frames|1",
                           "Dimensions|40 x 30 pixels", "Bits per Sample|8", "Samples per Pixel|3",
                           "Color depth|24 bit", "Max colors|16,777,216"}));
    EXPECT_TRUE(form.BasicRows()[2].startsWith("File Type|JPEG"))
        << form.BasicRows()[2].toStdString();
}

// The rows ImageMagick prints as stored, read by its own EXIF code.
TEST_F(Info, ExifRowsAgreeWithImageMagick) {
    if (!ToolAvailable("identify")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    const QString path = dir.Write("camera.jpg", WriteJpegFixture(TestPicture(40, 30), 3, false));
    ASSERT_TRUE(WriteExif(path, AllFieldCommands()));
    bool ok = false;
    // "%[EXIF:*]" makes identify print one "exif:Name=value" line per field it reads.
    const QString out = QString::fromUtf8(RunTool("identify", {"-format", "%[EXIF:*]", path}, &ok));
    ASSERT_TRUE(ok);
    std::map<QString, QString> magick;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf('=');
        // mid(5) drops the five-character "exif:" prefix, so the map is keyed by ImageMagick's
        // bare field names, as in kMagickNames.
        magick[line.left(eq).mid(5)] = line.mid(eq + 1);
    }
    const TExifFields fields = ReadExifFile(path);
    for (const auto& [id, name] : kMagickNames) {
        // ASSERT ends the test at the first field ImageMagick did not print, so a missing field is
        // not also reported as a mismatch.
        ASSERT_TRUE(magick.count(name)) << name;
        // kMagickNames is a std::map keyed by field id, so fields are compared in id order.
        EXPECT_EQ(ExifValueText(fields, id), MagickValueText(id, magick[name])) << name;
    }
}

// A TIFF page's fields come from its own directory and EXIF sub-directory: the same table. exiv2
// leaves a TIFF's own image tags (resolution, colour coding) alone, so tiffset writes those.
TEST_F(Info, EveryExifFieldOfATiff) {
    if (!ToolAvailable("tiffset")) {
        GTEST_SKIP() << "tiffset is not installed";
    }
    const QString path =
        dir.Write("scan.tif", WriteTiffFixture({{TestPicture(40, 30), COMPRESSION_NONE}}));
    ASSERT_TRUE(WriteExif(path, AllFieldCommands()));
    // TIFF tags 282 and 283 (resolutions), 296 (resolution unit), 318 and 319 (white point,
    // chromaticities) and 529, 531 and 532 (YCbCr and reference black/white), each followed by its
    // values. The values are the decimal forms of the kFieldCases fractions, for example 301/2 as
    // "150.5".
    const QStringList imageTags[] = {
        {"282", "300"},
        {"283", "150.5"},
        {"296", "2"},
        {"318", "0.313", "0.329"},
        {"319", "0.64", "0.33", "0.21", "0.71", "0.15", "0.06"},
        {"529", "0.299", "0.587", "0.114"},
        {"531", "1"},
        {"532", "0", "255", "128", "254", "127", "253"},
    };
    for (const QStringList& tag : imageTags) {
        bool ok = false;
        // The tag number and values come between "-s" and the path.
        RunTool("tiffset", QStringList{"-s"} + tag + QStringList{path}, &ok);
        ASSERT_TRUE(ok) << tag.join(' ').toStdString();
    }
    TInfoForm form;
    FillInfoForm(form, Record("scan.tif"));
    EXPECT_EQ(form.ExifRows(), ExpectedExifRows());
}

TEST_F(Info, TheLastPageOfATiffGivesTheFields) {
    if (!ToolAvailable("tiffset")) {
        GTEST_SKIP() << "tiffset is not installed";
    }
    const QString path = ThreePageTiff(dir, "three.tif");
    ASSERT_FALSE(path.isEmpty());
    TInfoForm form;
    FillInfoForm(form, Record("three.tif"));
    const QStringList basic = form.BasicRows();
    // mid(5) skips the name, folder, type, date and size rows. After "Frames|3", each page gets a
    // "Frame n|" header and five indented rows.
    EXPECT_EQ(
        basic.mid(5),
        QStringList({"Frames|3", "Frame 1|", "  Dimensions|40 x 30 pixels", "  Bits per Sample|8",
                     "  Samples per Pixel|3", "  Color depth|24 bit", "  Max colors|16,777,216",
                     "Frame 2|", "  Dimensions|20 x 10 pixels", "  Bits per Sample|8",
                     "  Samples per Pixel|3", "  Color depth|24 bit", "  Max colors|16,777,216",
                     "Frame 3|", "  Dimensions|30 x 60 pixels", "  Bits per Sample|16",
                     "  Samples per Pixel|3", "  Color depth|48 bit", "  Max colors|16,777,216"}));
    // The form's EXIF rows come from the last page, while ReadExifFile with page 0 reads the first
    // page's directory.
    EXPECT_EQ(form.ExifRows()[0], QString("Image Description|page3"));
    EXPECT_EQ(ExifValueText(ReadExifFile(path, 0), efImageDescription), QString("page1"));
}

// The view reads the headers it shows: a three-page TIFF followed by hundreds of megabytes (sparse,
// so the test costs no disk) is described within a small memory, whatever its size.
TEST_F(Info, AMultiPageTiffIsReadFromItsHeaders) {
    if (!ToolAvailable("tiffset")) {
        GTEST_SKIP() << "tiffset is not installed";
    }
    const QString path = ThreePageTiff(dir, "long.tif");
    ASSERT_FALSE(path.isEmpty());
    // Sizes of 400 MiB and 1,536 MiB (a shift by 20 multiplies by 2^20), both above the 256 MiB
    // peak allowed below, so loading the file whole would fail the test.
    for (const qint64 size : {qint64(400) << 20, qint64(1536) << 20}) {
        {
            QFile file(path);
            // resize extends the file with a sparse hole, after the three pages. The QFile closes
            // at the end of the block, before the child reads the file.
            ASSERT_TRUE(file.resize(size));
        }
        // The checks run in a child whose peak memory is measured. They are folded into the
        // returned code, 0 when all pass, which is then checked as cost.Result.
        const TChildCost cost = RunInChild([&] {
            TInfoForm form;
            FillInfoForm(form, Record("long.tif"));
            const QStringList basic = form.BasicRows();
            return basic.value(5) == "Frames|3" && basic.contains("  Dimensions|30 x 60 pixels") &&
                           form.ExifRows().value(0) == "Image Description|page3"
                       ? 0
                       : 1;
        });
        ASSERT_TRUE(cost.Finished) << size;
        EXPECT_EQ(cost.Result, 0) << size;
        ASSERT_LE(cost.PeakBytes, uint64_t(256) << 20) << size;
    }
}

// Two-page TIFFs whose directories claim gigabytes of tag values, all sharing the same bytes:
// each is described within a small memory and processor time. Private tags are skipped unread, so
// the pages are listed; tags libtiff would read make the file damaged, with no type and no fields.
TEST_F(Info, HostileTiffDirectoriesCostLittle) {
    struct TCase {
        const char* Name;
        TTiffTagFlood Flood;
        // Whether the two pages are expected to be listed: true for private tags, false for tags
        // libtiff reads.
        bool Listed;
    };
    const TCase cases[] = {
        {"300 private tags of 8 MiB", {PrivateTiffTags(300), 7, 8 * kMiB, 2}, true},
        {"1,000 private tags of 8 MiB", {PrivateTiffTags(1000), 7, 8 * kMiB, 2}, true},
        {"nine text tags of 8 MiB",
         {{269, 270, 271, 272, 285, 305, 315, 316, 33432}, 2, 8 * kMiB, 2},
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(WriteTiffTagFlood(dir.Path("flood.tif"), c.Flood));
        const TChildCost cost = RunInChild([&] {
            TInfoForm form;
            FillInfoForm(form, Record("flood.tif"));
            const QStringList basic = form.BasicRows();
            // Listed means a non-empty file type, "Frames|2" at index 5 and a 1 x 1 page among the
            // rows.
            const bool listed = basic.value(2) != "File Type|" && basic.value(5) == "Frames|2" &&
                                basic.contains("  Dimensions|1 x 1 pixels");
            // In every case the EXIF rows must be the defaults, whether or not the pages are
            // listed.
            return listed == c.Listed && form.ExifRows() == DefaultExifRows() ? 0 : 1;
        });
        ASSERT_TRUE(cost.Finished);
        EXPECT_EQ(cost.Result, 0);
        // Each case must stay within 64 MiB of peak memory and 3 seconds of processor time,
        // although the tags claim gigabytes.
        EXPECT_LE(cost.PeakBytes, 64 * kMiB);
        EXPECT_LE(cost.CpuSeconds, 3.0);
    }
}

// A multi-page TIFF as a scanner or an editor writes it (colour profile, XMP, a resource block,
// an EXIF sub-directory): every page is listed and the last one's fields are shown.
TEST_F(Info, ARealMultiPageTiffWithItsMetadata) {
    dir.Write("scan.tif", WriteTiffFixture({{TestPicture(40, 30, 1), COMPRESSION_NONE, 8, true},
                                            {TestPicture(20, 10, 2), COMPRESSION_LZW, 8, true},
                                            {TestPicture(30, 60, 3), COMPRESSION_NONE, 16, true}}));
    TInfoForm form;
    FillInfoForm(form, Record("scan.tif"));
    const QStringList basic = form.BasicRows();
    EXPECT_EQ(basic.value(5), QString("Frames|3"));
    // filter keeps only the indented per-page rows, so this checks every page and their order
    // without pinning the other rows.
    EXPECT_EQ(basic.filter("  Dimensions|"),
              QStringList({"  Dimensions|40 x 30 pixels", "  Dimensions|20 x 10 pixels",
                           "  Dimensions|30 x 60 pixels"}));
    const QStringList exif = form.ExifRows();
    EXPECT_TRUE(exif.contains("Image Description|page 3"));
    EXPECT_TRUE(exif.contains("Exposure Time|0.00400"));
    EXPECT_TRUE(exif.contains("F-Number|2.80000"));
}

TEST_F(Info, OnlyTheFirstHundredImagesAreListed) {
    std::vector<TGifFrame> frames;
    for (int i = 0; i < 150; ++i) {
        // Every frame is the same size as the 8 x 6 screen.
        frames.push_back({0, 0, 8, 6, i % 4, 5});
    }
    dir.Write("long.gif", WriteGifFixture(8, 6, frames));
    TInfoForm form;
    FillInfoForm(form, Record("long.gif"));
    const QStringList basic = form.BasicRows();
    EXPECT_EQ(basic[5], QString("Frames|150"));
    // 150 frames are counted, but only 100 get a "Frame n|" header and rows.
    EXPECT_EQ(basic.filter(QRegularExpression("^Frame \\d+\\|$")).size(), 100);
    // Each listed frame takes six rows, its header and five indented rows, so the last header is
    // six rows from the end.
    EXPECT_EQ(basic[basic.size() - 6], QString("Frame 100|"));
    // Four palette colours: two bits.
    EXPECT_EQ(basic.back(), QString("  Max colors|4"));
    EXPECT_EQ(form.ExifRows(), DefaultExifRows());
}

TEST_F(Info, FilesWithoutExifAndProtectedFiles) {
    dir.Write("plain.png", WritePngFixture(TestPicture(16, 8), 2, 8, false));
    dir.Write("deep.png", WritePngFixture(TestPicture(16, 8), 2, 16, false));
    dir.Write("grey.png", WritePngFixture(TestPicture(16, 8), 0, 8, false));
    // A protected file is recognised by its extension and never read, whatever it holds.
    dir.Write("secret.tvx", WriteJpegFixture(TestPicture(16, 8), 3, false));
    const struct {
        const char* Name;
        // Compared with basic.mid(5), which skips the five file rows.
        QStringList Rows; // from "Frames" on
    } cases[] = {
        {"plain.png",
         {"Frames|1", "Dimensions|16 x 8 pixels", "Bits per Sample|8", "Samples per Pixel|3",
          "Color depth|24 bit", "Max colors|16,777,216"}},
        {"deep.png",
         {"Frames|1", "Dimensions|16 x 8 pixels", "Bits per Sample|16", "Samples per Pixel|3",
          "Color depth|48 bit", "Max colors|16,777,216"}},
        {"grey.png",
         {"Frames|1", "Dimensions|16 x 8 pixels", "Bits per Sample|8", "Samples per Pixel|1",
          "Color depth|8 bit", "Max colors|256"}},
        {"secret.tvx", {"Frames|0"}},
    };
    for (const auto& c : cases) {
        TInfoForm form;
        FillInfoForm(form, Record(c.Name));
        const QStringList basic = form.BasicRows();
        // Makes sure index 5 exists before mid(5) and the check of index 2.
        ASSERT_GE(basic.size(), 6) << c.Name;
        EXPECT_EQ(basic.mid(5), c.Rows) << c.Name;
        // Only the protected file has an empty file type.
        EXPECT_EQ(basic[2] == "File Type|", QString(c.Name) == "secret.tvx") << c.Name;
        EXPECT_EQ(form.ExifRows(), DefaultExifRows()) << c.Name;
    }
}

TEST_F(Info, ValueTraps) {
    // Each command below writes one value that needs special handling when read.
    const QString path = dir.Write("traps.jpg", WriteJpegFixture(TestPicture(16, 8), 3, false));
    ASSERT_TRUE(WriteExif(path, {"set Exif.Photo.FocalLength Rational 0/0",
                                 "set Exif.Photo.ISOSpeedRatings Short 100",
                                 "set Exif.Image.WhitePoint Rational 1/2",
                                 "set Exif.Photo.UserComment charset=Ascii plain words",
                                 "set Exif.Image.XPTitle Byte 72 0 105 0 33"}));
    const TExifFields fields = ReadExifFile(path);
    // A 0/0 fraction shows as zero rather than as a division result.
    EXPECT_EQ(ExifValueText(fields, efFocalLength), QString("0.00000"));
    // A field written with fewer values than its count is padded with zeros: one ISO value gives
    // "100 0 ", and one white point value gives "0.50000 0.00000 ".
    EXPECT_EQ(ExifValueText(fields, efISOSpeedRatings), QString("100 0 "));
    EXPECT_EQ(ExifValueText(fields, efWhitePoint), QString("0.50000 0.00000 "));
    EXPECT_EQ(ExifValueText(fields, efUserComment), QString("plain words"));
    // The charset given to UserComment shows up in the separate code row.
    EXPECT_EQ(ExifValueText(fields, efUserCommentCode), QString("ASCII"));
    EXPECT_EQ(ExifValueText(fields, efXPTitle), QString("Hi"));
    // The locale's decimal separator, and no thousands separator in decimals.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TExifFields big;
    // Fills the field directly, with no file, so only the formatting is tested: 12345.5 becomes
    // "12345,50000", with a decimal comma and no group separator.
    big[efFocalPlaneXResolution].Numbers = {12345.5};
    EXPECT_EQ(ExifValueText(big, efFocalPlaneXResolution), QString("12345,50000"));
}

// Fractions and whole numbers of 2^31 and more, and negative ones where the type is signed: every
// numeric row as exiv2 reads the same file (its raw values, divided out here).
TEST_F(Info, LargeAndSignedNumbersAgreeWithExiv2) {
    // Values at the edges of the 32-bit unsigned and signed ranges, and fractions whose parts are
    // that large.
    const QStringList commands = {
        "set Exif.Image.XResolution Rational 4294967295/1",
        "set Exif.Image.YResolution Rational 2147483648/1",
        "set Exif.Image.WhitePoint Rational 4294967295/2 3000000000/1000",
        "set Exif.Image.PrimaryChromaticities Rational 2147483648/1 2147483647/1 4294967295/3 "
        "1/4294967295 3000000001/1 4000000000/4000000000",
        "set Exif.Image.YCbCrCoefficients Rational 2500000000/1 1/1 3000000000/7",
        "set Exif.Image.ReferenceBlackWhite Rational 4294967295/1 0/1 2147483649/1 1/2 "
        "4294967294/2 9/1",
        "set Exif.Image.Orientation Short 65535",
        "set Exif.Photo.ExposureTime Rational 1/4294967295",
        "set Exif.Photo.FNumber Rational 3000000000/1000000",
        "set Exif.Photo.ISOSpeedRatings Short 65535 40000",
        "set Exif.Photo.CompressedBitsPerPixel Rational 4294967295/4294967295",
        "set Exif.Photo.ShutterSpeedValue SRational -2147483648/1",
        "set Exif.Photo.ApertureValue Rational 2147483647/1",
        "set Exif.Photo.BrightnessValue SRational 2147483647/-1",
        "set Exif.Photo.ExposureBiasValue SRational -7/3",
        "set Exif.Photo.MaxApertureValue Rational 2147483649/2",
        "set Exif.Photo.SubjectDistance Rational 4294967295/1",
        "set Exif.Photo.FocalLength Rational 4000000000/3",
        "set Exif.Photo.ColorSpace SLong -2",
        "set Exif.Photo.PixelXDimension Long 4294967295",
        "set Exif.Photo.PixelYDimension Long 2147483648",
        "set Exif.Photo.FocalPlaneXResolution Rational 3000000000/1000000",
        "set Exif.Photo.FocalPlaneYResolution Rational 1/3000000000",
        "set Exif.Photo.FocalPlaneResolutionUnit SLong -2147483648",
        "set Exif.Photo.ExposureIndex Rational 2147483648/2147483648",
    };
    // Maps each exiv2 key, the second word of a command such as "Exif.Image.Make", to the id of
    // its field, so exiv2's output lines can be matched to rows.
    std::map<QString, int> idOfKey;
    for (int id = 0; id < kExifFieldCount; ++id) {
        if (kFieldCases[id].Command) {
            idOfKey[QString::fromLatin1(kFieldCases[id].Command).section(' ', 1, 1)] = id;
        }
    }
    const QString jpeg = dir.Write("big.jpg", WriteJpegFixture(TestPicture(16, 8), 3, false));
    const QString tiff =
        dir.Write("big.tif", WriteTiffFixture({{TestPicture(16, 8), COMPRESSION_NONE}}));
    for (const QString& path : {jpeg, tiff}) {
        ASSERT_TRUE(WriteExif(path, commands)) << path.toStdString();
        bool ok = false;
        // Key, type and the value as stored ("a/b" for fractions).
        const QString out = QString::fromUtf8(RunTool("exiv2", {"-Pkyv", path}, &ok));
        ASSERT_TRUE(ok);
        const TExifFields fields = ReadExifFile(path);
        int compared = 0;
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
            // simplified collapses runs of spaces, so part 0 is the key, part 1 the type and parts
            // 2 onward the values.
            const QStringList parts = line.simplified().split(' ');
            const auto it = idOfKey.find(parts.value(0));
            // Skips short lines, keys with no field, and fields these commands did not set. The
            // spaces around the key make a key match only whole, not as part of a longer key.
            if (parts.size() < 3 || it == idOfKey.end() ||
                commands.filter(" " + parts[0] + " ").isEmpty()) {
                continue;
            }
            const int id = it->second;
            const TExifFieldInfo& info = ExifFieldInfo(id);
            QString expected;
            for (int i = 0; i < info.Count; ++i) {
                // A missing value reads as "0", matching the zero padding shown in ValueTraps.
                const QStringList fraction = parts.value(2 + i, "0").split('/');
                double v = fraction[0].toDouble();
                if (fraction.size() == 2) {
                    const double d = fraction[1].toDouble();
                    // A zero denominator gives 0, as 0/0 does in ValueTraps.
                    v = d == 0 ? 0 : v / d;
                }
                const bool whole =
                    info.Kind == TExifKind::Integer || info.Kind == TExifKind::IntegerList;
                // Whole kinds are cut through qlonglong and others get five places; for example
                // 2147483649/2 gives "1073741824.50000".
                expected += whole ? QString::number(qlonglong(v)) : QString::number(v, 'f', 5);
                // Only multi-value fields end each value with a space, as in kFieldCases.
                if (info.Count > 1) {
                    expected += ' ';
                }
            }
            EXPECT_EQ(ExifValueText(fields, id), expected)
                << path.toStdString() << " " << line.toStdString();
            ++compared;
        }
        // exiv2 leaves a TIFF's own image tags alone; in a JPEG it writes every one.
        if (path == jpeg) {
            // Checked only for the JPEG, where every command must have produced exactly one
            // compared row.
            EXPECT_EQ(compared, commands.size());
        }
        // The values that once came out negative, spelt out.
        EXPECT_EQ(ExifValueText(fields, efSubjectDistance), QString("4294967295.00000"));
        EXPECT_EQ(ExifValueText(fields, efFocalPlaneXResolution), QString("3000.00000"));
        EXPECT_EQ(ExifValueText(fields, efShutterSpeedValue), QString("-2147483648.00000"));
        EXPECT_EQ(ExifValueText(fields, efPixelXDimension), QString("4294967295"));
        EXPECT_EQ(ExifValueText(fields, efColorSpace), QString("-2"));
    }
}

TEST_F(Info, TheCommandNeedsExactlyOneFile) {
    TScriptedUi ui;
    int count = 0;
    TInfoHost host;
    // The host's selection is read through these lambdas, so changing count between clicks changes
    // what the command sees.
    host.SelectedCount = [&] { return count; };
    host.SelectedRecord = [&] { return Record("one.png"); };
    dir.Write("one.png", WritePngFixture(TestPicture(16, 8), 2, 8, false));
    Information1Click(host);
    count = 2;
    // Zero and then two selected files each produce a message box and no form, as the texts below
    // show.
    Information1Click(host);
    EXPECT_EQ(ui.Texts(), QStringList({"No file selected", "More than one file selected"}));
    count = 1;
    QStringList shown;
    // Runs when the form is shown. It checks the form's layout and state, copies the basic rows,
    // then closes the form with the OK button.
    ui.Forms.push_back([&](QDialog& d) {
        auto& form = static_cast<TInfoForm&>(d);
        EXPECT_EQ(form.windowTitle(), QString("Information"));
        EXPECT_EQ(form.PageControl1->currentWidget(), form.Basic);
        EXPECT_EQ(form.PageControl1->tabText(1), QString("Exif"));
        EXPECT_EQ(form.BasicLV->headerItem()->text(0), QString("Description"));
        EXPECT_EQ(form.ExifLV->topLevelItemCount(), kExifFieldCount);
        shown = form.BasicRows();
        EXPECT_TRUE(form.OkBtn->isDefault());
        form.OkBtn->click();
    });
    Information1Click(host);
    EXPECT_EQ(shown.value(0), QString("File Name|one.png"));
    // Still two boxes: showing the form for one file added no message box.
    EXPECT_EQ(ui.Boxes.size(), 2u);
}

} // namespace
