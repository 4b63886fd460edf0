// The writers, checked against decoders that are not ours: ImageMagick's `convert` for the pixels,
// `opj_decompress` for JPEG 2000, `tiffdump` for the TIFF tags, and the header bytes read here.
#include "imagepack/ImageWriter.h"
#include "imagepack/ColorReduction.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray Run(const QString& program, const QStringList& args, bool* ok = nullptr) {
    QProcess p;
    p.start(program, args);
    const bool done =
        p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok) {
        *ok = done;
    }
    return p.readAllStandardOutput();
}

// The picture in a file as ImageMagick decodes it, as Format_RGB888; null when it cannot.
QImage DecodeIndependently(const QString& path) {
    QString file = path;
    if (path.endsWith(QLatin1String(".jp2"))) {
        // OpenJPEG's own tool, so JPEG 2000 is not decoded by the library path we wrote with.
        file = path + QStringLiteral(".pnm");
        bool ok = false;
        Run(QStringLiteral("opj_decompress"),
            {QStringLiteral("-i"), path, QStringLiteral("-o"), file}, &ok);
        if (!ok) {
            return {};
        }
    }
    bool ok = false;
    const QByteArray size = Run(QStringLiteral("/usr/bin/identify"),
                                {QStringLiteral("-format"), QStringLiteral("%w %h"), file}, &ok);
    const QStringList wh = QString::fromLatin1(size).split(QLatin1Char(' '));
    if (!ok || wh.size() != 2) {
        return {};
    }
    const int w = wh[0].toInt(), h = wh[1].toInt();
    // The whole picture through ImageMagick's decoder, as raw RGB bytes.
    const QByteArray raw =
        Run(QStringLiteral("/usr/bin/convert"),
            {file, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")}, &ok);
    if (!ok || raw.size() != qsizetype(w) * h * 3) {
        return {};
    }
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        memcpy(image.scanLine(y), raw.constData() + qsizetype(y) * w * 3, size_t(w) * 3);
    }
    return image;
}

int DistinctColors(const QImage& image) {
    QSet<uint32_t> colours;
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* p = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 3) {
            colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    }
    return int(colours.size());
}

double Psnr(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uint8_t* p = a.constScanLine(y);
        const uint8_t* q = b.constScanLine(y);
        for (int x = 0; x < a.width() * 3; ++x) {
            const double d = double(p[x]) - double(q[x]);
            sum += d * d;
        }
    }
    const double mse = sum / (double(a.width()) * a.height() * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Grey by the luma of the JPEG standard, and black and white at luma 128, computed here with
// floating point as an independent statement of the rules.
QImage Gray(const QImage& rgb) {
    QImage out = rgb.copy();
    for (int y = 0; y < out.height(); ++y) {
        uint8_t* p = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, p += 3) {
            const double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            p[0] = p[1] = p[2] = uint8_t(std::lround(luma));
        }
    }
    return out;
}
QImage BlackWhite(const QImage& rgb) {
    QImage out = rgb.copy();
    for (int y = 0; y < out.height(); ++y) {
        uint8_t* p = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, p += 3) {
            const double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            p[0] = p[1] = p[2] = luma >= 128 ? 255 : 0;
        }
    }
    return out;
}

// A picture of a few flat colours, which the palette depths must keep exactly.
QImage FewColours(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    const QRgb colours[5] = {qRgb(250, 10, 10), qRgb(12, 200, 30), qRgb(3, 7, 250),
                             qRgb(255, 255, 255), qRgb(0, 0, 0)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, colours[(x / 3 + y / 2) % 5]);
        }
    }
    return image;
}

// The (first) value of a tag as libtiff's dump tool lists it.
int TiffTag(const QString& path, int tag) {
    bool ok = false;
    const QString dump = QString::fromLatin1(Run(QStringLiteral("tiffdump"), {path}, &ok));
    const QRegularExpression re(QStringLiteral("\\(%1\\) \\w+ \\(\\d+\\) \\d+<(\\d+)").arg(tag));
    const auto m = re.match(dump);
    return ok && m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The markers of a JPEG file up to the start of the scan.
std::vector<int> JpegMarkers(const QByteArray& b, int* components) {
    std::vector<int> markers;
    for (qsizetype i = 2; i + 4 <= b.size();) {
        const int m = uint8_t(b[i + 1]);
        markers.push_back(m);
        if (m == 0xDA) {
            break;
        }
        const int length = uint8_t(b[i + 2]) << 8 | uint8_t(b[i + 3]);
        if ((m == 0xC0 || m == 0xC2) && i + 9 < b.size()) {
            *components = uint8_t(b[i + 9]);
        }
        i += 2 + length;
    }
    return markers;
}

// BlackWhiteBitsOnly: ImageMagick reads a one-bit PCX with a set bit as black whatever the
// header palette says, so only the bits are compared (inverted) and the palette is checked in the
// header bytes.
enum class TExpect { Exact, Reduced, BlackWhite, BlackWhiteBitsOnly, Lossy, LossyGray };

struct TWriteCase {
    const char* Name;
    int Format;
    TSaveOptions Options;
    TExpect Expect;
    int Colors = 0;                          // palette size for Reduced and BlackWhite
    std::vector<std::pair<int, int>> Header; // byte offset and value
    int TiffCompression = 0;                 // expected tag 259
    int TiffBits = 0;                        // expected tag 258
    bool FewColours = false;
    double MinPsnr = 0;
};

using D = TColorDepth;
using C = TTiffCompression;
using E = TExpect;

// clang-format off
const TWriteCase kWriteCases[] = {
    {"Bmp24", sfBMP, {}, E::Exact, 0, {{28, 24}, {30, 0}}},
    // RLE applies only to palettes: a checked box with true colour writes uncompressed.
    {"Bmp24RleIgnored", sfBMP, {.BmpRle = true}, E::Exact, 0, {{28, 24}, {30, 0}}},
    {"Bmp8", sfBMP, {.BmpColors = D::Colors256}, E::Reduced, 256, {{28, 8}, {30, 0}}},
    {"Bmp8Rle", sfBMP, {.BmpColors = D::Colors256, .BmpRle = true}, E::Reduced, 256, {{28, 8}, {30, 1}}},
    {"Bmp4", sfBMP, {.BmpColors = D::Colors16}, E::Reduced, 16, {{28, 4}, {30, 0}}},
    {"Bmp4Rle", sfBMP, {.BmpColors = D::Colors16, .BmpRle = true}, E::Reduced, 16, {{28, 4}, {30, 2}}},
    {"Bmp4RleFew", sfBMP, {.BmpColors = D::Colors16, .BmpRle = true}, E::Exact, 16, {{28, 4}, {30, 2}}, 0, 0, true},
    {"Bmp1", sfBMP, {.BmpColors = D::BlackWhite}, E::BlackWhite, 2, {{28, 1}, {30, 0}}},
    {"Gif256", sfGIF, {}, E::Reduced, 256, {{4, '7'}, {10, 0xF7}}},
    {"Gif256Few", sfGIF, {}, E::Exact, 256, {{10, 0xF7}}, 0, 0, true},
    {"Gif16", sfGIF, {.GifColors = D::Colors16}, E::Reduced, 16, {{10, 0xB3}}},
    {"Gif2", sfGIF, {.GifColors = D::BlackWhite}, E::BlackWhite, 2, {{10, 0x80}}},
    // Quality 80 halves the chroma, which softens the picture's sharp blue squares.
    {"JpegColour", sfJPG, {}, E::Lossy, 0, {}, 0, 0, false, 23},
    {"JpegGrayProgressive", sfJPG, {.JpegGray = true, .JpegProgressive = true}, E::LossyGray, 0, {}, 0, 0, false, 30},
    {"JpegSmoothLow", sfJPG, {.JpegQuality = 0, .JpegSmoothing = 100}, E::Lossy, 0, {}, 0, 0, false, 15},
    {"Jp2Lossless", sfJP2, {.Jp2Rate = 1000}, E::Exact, 0, {}},
    {"Jp2Rate", sfJP2, {}, E::Lossy, 0, {}, 0, 0, false, 25},
    {"Jp2Gray", sfJP2, {.Jp2Gray = true, .Jp2Rate = 1000}, E::LossyGray, 0, {}, 0, 0, false, 45},
    {"Pcx24Rle", sfPCX, {}, E::Exact, 0, {{2, 1}, {3, 8}, {65, 3}}},
    {"Pcx24Raw", sfPCX, {.PcxRle = false}, E::Exact, 0, {{2, 0}, {3, 8}, {65, 3}}},
    {"Pcx8", sfPCX, {.PcxColors = D::Colors256}, E::Reduced, 256, {{2, 1}, {3, 8}, {65, 1}}},
    {"Pcx4", sfPCX, {.PcxColors = D::Colors16}, E::Reduced, 16, {{2, 1}, {3, 1}, {65, 4}}},
    {"Pcx1Raw", sfPCX, {.PcxColors = D::BlackWhite, .PcxRle = false}, E::BlackWhiteBitsOnly, 2, {{2, 0}, {3, 1}, {65, 1}, {16, 0}, {19, 255}}},
    {"Pcx1Rle", sfPCX, {.PcxColors = D::BlackWhite}, E::BlackWhiteBitsOnly, 2, {{2, 1}, {3, 1}, {65, 1}, {16, 0}, {19, 255}}},
    {"Png24", sfPNG, {}, E::Exact, 0, {{24, 8}, {25, 2}}},
    {"Png8", sfPNG, {.PngColors = D::Colors256}, E::Reduced, 256, {{24, 8}, {25, 3}}},
    {"Png1", sfPNG, {.PngColors = D::BlackWhite}, E::BlackWhite, 2, {{24, 1}, {25, 0}}},
    {"Tga24Rle", sfTGA, {}, E::Exact, 0, {{1, 0}, {2, 10}, {16, 24}, {17, 0x20}}},
    {"Tga24Raw", sfTGA, {.TgaRle = false}, E::Exact, 0, {{2, 2}, {16, 24}}},
    {"Tga8Rle", sfTGA, {.TgaColors = D::Colors256}, E::Reduced, 256, {{1, 1}, {2, 9}, {7, 24}, {16, 8}}},
    {"Tga8RleFew", sfTGA, {.TgaColors = D::Colors256}, E::Exact, 256, {{2, 9}}, 0, 0, true},
    {"TgaBwRaw", sfTGA, {.TgaColors = D::BlackWhite, .TgaRle = false}, E::BlackWhite, 2, {{1, 0}, {2, 3}, {16, 8}}},
    {"TgaBwRle", sfTGA, {.TgaColors = D::BlackWhite}, E::BlackWhite, 2, {{2, 11}}},
    {"TifLzw", sfTIF, {}, E::Exact, 0, {}, 5, 8},
    {"TifLzw256", sfTIF, {.TiffColors = D::Colors256}, E::Reduced, 256, {}, 5, 8},
    {"TifPackBits16", sfTIF, {.TiffColors = D::Colors16, .TiffCompression = C::PackBits}, E::Reduced, 16, {}, 32773, 4},
    {"TifNoneBw", sfTIF, {.TiffColors = D::BlackWhite, .TiffCompression = C::None}, E::BlackWhite, 2, {}, 1, 1},
    {"TifJpeg", sfTIF, {.TiffCompression = C::JPEG}, E::Lossy, 0, {}, 7, 8, false, 23},
    // The fax compressions write one bit whatever depth is chosen.
    {"TifCcitt1d", sfTIF, {.TiffCompression = C::CCITT1D}, E::BlackWhite, 2, {}, 2, 1},
    {"TifG3", sfTIF, {.TiffCompression = C::G3Fax1D}, E::BlackWhite, 2, {}, 3, 1},
    {"TifG3TwoD", sfTIF, {.TiffColors = D::Colors256, .TiffCompression = C::G3Fax2D}, E::BlackWhite, 2, {}, 3, 1},
    {"TifG4True", sfTIF, {.TiffCompression = C::G4Fax}, E::BlackWhite, 2, {}, 4, 1},
};
// clang-format on

void PrintTo(const TWriteCase& c, std::ostream* os) {
    *os << c.Name;
}

class WriteCaseTest : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(WriteCaseTest, AnIndependentDecoderReadsWhatTheOptionsSay) {
    const TWriteCase& c = GetParam();
    TTestDir dir;
    // Odd sizes exercise line padding, half bytes and runs that end with the line.
    const QImage source = c.FewColours ? FewColours(37, 23) : TestPicture(67, 45, 1);
    const QString path =
        dir.Path(QStringLiteral("out.") + QLatin1String(SaveFormatInfo(c.Format)->DefaultExt));
    const TSaveOptions& options = c.Options;
    ASSERT_TRUE(SaveImageAs(c.Format, path, source, options));

    const QImage decoded = DecodeIndependently(path);
    ASSERT_FALSE(decoded.isNull()) << "the file does not decode";
    ASSERT_EQ(decoded.size(), source.size());
    switch (c.Expect) {
    case TExpect::Exact:
        EXPECT_EQ(MaxChannelDifference(decoded, source), 0);
        break;
    case TExpect::Reduced: {
        TIndexedImage reduced;
        ASSERT_TRUE(ReduceColors(source, c.Colors, reduced));
        EXPECT_EQ(MaxChannelDifference(decoded, IndexedToRgb(reduced)), 0);
        EXPECT_LE(DistinctColors(decoded), c.Colors);
        // The palette stays close to the picture: a median cut of this picture stays above
        // these bounds, a wrong palette or index order falls far below them.
        EXPECT_GT(Psnr(decoded, source), c.Colors == 256 ? 26 : 16);
        break;
    }
    case TExpect::BlackWhite:
        EXPECT_EQ(MaxChannelDifference(decoded, BlackWhite(source)), 0);
        EXPECT_EQ(DistinctColors(decoded), 2);
        break;
    case TExpect::BlackWhiteBitsOnly: {
        QImage inverted = decoded;
        inverted.invertPixels();
        EXPECT_EQ(MaxChannelDifference(inverted, BlackWhite(source)), 0);
        break;
    }
    case TExpect::Lossy:
        EXPECT_GT(Psnr(decoded, source), c.MinPsnr);
        break;
    case TExpect::LossyGray:
        EXPECT_EQ(DistinctColors(decoded), DistinctColors(Gray(decoded)));
        EXPECT_GT(Psnr(decoded, Gray(source)), c.MinPsnr);
        break;
    }

    const QByteArray bytes = ReadFileBytes(path);
    for (const auto& [offset, value] : c.Header) {
        ASSERT_LT(offset, bytes.size());
        EXPECT_EQ(uint8_t(bytes[offset]), value) << "header byte " << offset;
    }
    if (c.Format == sfTIF) {
        EXPECT_EQ(TiffTag(path, 259), c.TiffCompression);
        EXPECT_EQ(TiffTag(path, 258), c.TiffBits);
    }
    if (c.Format == sfPCX && options.PcxColors == TColorDepth::Colors256) {
        EXPECT_EQ(uint8_t(bytes[bytes.size() - 769]), 0x0C); // the palette's marker
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WriteCaseTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ImageWriter, JpegTakesTheOptionsAndNothingOfTheSource) {
    TTestDir dir;
    const QImage source = TestPicture(64, 48, 2);
    struct {
        bool Gray, Progressive;
        int Sof, Components;
    } cases[] = {{false, false, 0xC0, 3}, {false, true, 0xC2, 3}, {true, false, 0xC0, 1}};
    for (const auto& c : cases) {
        TSaveOptions o;
        o.JpegGray = c.Gray;
        o.JpegProgressive = c.Progressive;
        const QString path = dir.Path(QStringLiteral("j.jpg"));
        ASSERT_TRUE(SaveImageAs(sfJPG, path, source, o));
        int components = 0;
        const std::vector<int> markers = JpegMarkers(ReadFileBytes(path), &components);
        EXPECT_NE(std::find(markers.begin(), markers.end(), c.Sof), markers.end());
        EXPECT_EQ(components, c.Components);
        // No EXIF or comment block: only the JFIF header of the library.
        EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE1), 0);
        EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xFE), 0);
    }
    // Quality moves the size: the option reaches the coder.
    TSaveOptions low, high;
    low.JpegQuality = 10;
    high.JpegQuality = 95;
    ASSERT_TRUE(SaveImageAs(sfJPG, dir.Path(QStringLiteral("low.jpg")), source, low));
    ASSERT_TRUE(SaveImageAs(sfJPG, dir.Path(QStringLiteral("high.jpg")), source, high));
    EXPECT_LT(QFileInfo(dir.Path(QStringLiteral("low.jpg"))).size() * 2,
              QFileInfo(dir.Path(QStringLiteral("high.jpg"))).size());
}

TEST(ImageWriter, Jpeg2000RateSetsTheSizeAndZeroCountsAsOne) {
    TTestDir dir;
    const QImage source = TestPicture(128, 96, 3);
    const double raw = 128.0 * 96 * 3;
    auto sizeAt = [&](int rate) {
        TSaveOptions o;
        o.Jp2Rate = rate;
        const QString path = dir.Path(QStringLiteral("r%1.jp2").arg(rate));
        EXPECT_TRUE(SaveImageAs(sfJP2, path, source, o));
        EXPECT_FALSE(DecodeIndependently(path).isNull());
        return double(QFileInfo(path).size());
    };
    const double at0 = sizeAt(0), at1 = sizeAt(1), at100 = sizeAt(100), at500 = sizeAt(500);
    // The code stream keeps to its share of the raw size; the boxes and headers add a little.
    EXPECT_EQ(at0, at1);
    EXPECT_LT(at100, raw * 0.1 + 400);
    EXPECT_GT(at100, raw * 0.1 * 0.5);
    EXPECT_LT(at500, raw * 0.5 + 400);
    EXPECT_GT(at500, at100 * 2);
    // The file format, not the bare code stream: a signature box first.
    const QByteArray bytes = ReadFileBytes(dir.Path(QStringLiteral("r100.jp2")));
    EXPECT_EQ(bytes.mid(4, 4), QByteArray("jP  "));
}

TEST(ImageWriter, AlphaIsComposedOverWhite) {
    TTestDir dir;
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    image.setPixel(2, 0, qRgba(0, 0, 255, 255));
    image.setPixel(3, 0, qRgba(0, 0, 0, 0));
    const QString path = dir.Path(QStringLiteral("a.png"));
    ASSERT_TRUE(SaveImageAs(sfPNG, path, image, TSaveOptions()));
    const QImage decoded = DecodeIndependently(path);
    ASSERT_EQ(decoded.size(), image.size());
    EXPECT_EQ(decoded.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(decoded.pixel(2, 0), qRgb(0, 0, 255));
}

TEST(ImageWriter, RefusedRequestsWriteNothing) {
    TTestDir dir;
    const QImage small = TestPicture(8, 8);
    const QImage wide(70000, 1, QImage::Format_RGB888);
    struct {
        const char* Why;
        int Format;
        const QImage* Image;
    } cases[] = {
        {"index below the formats", -1, &small}, {"index past the formats", 8, &small},
        {"empty image", sfPNG, nullptr},         {"too wide for GIF", sfGIF, &wide},
        {"too wide for PCX", sfPCX, &wide},      {"too wide for TGA", sfTGA, &wide},
        {"too wide for JPEG", sfJPG, &wide},
    };
    for (const auto& c : cases) {
        const QString path = dir.Path(QStringLiteral("x.out"));
        EXPECT_FALSE(SaveImageAs(c.Format, path, c.Image ? *c.Image : QImage(), TSaveOptions()))
            << c.Why;
        EXPECT_TRUE(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << c.Why;
    }
}

TEST(ImageWriter, AFolderThatCannotExistReportsFailure) {
    TTestDir dir;
    // A path under a regular file fails even for root.
    const QString file = dir.Write(QStringLiteral("plain"), "x");
    EXPECT_FALSE(
        SaveImageAs(sfBMP, file + QStringLiteral("/out.bmp"), TestPicture(8, 8), TSaveOptions()));
}

TEST(ImageWriter, ReplaceOnlyWhenAsked) {
    TTestDir dir;
    const QString path = dir.Write(QStringLiteral("keep.png"), "old");
    EXPECT_FALSE(SaveImageAs(sfPNG, path, TestPicture(8, 8), TSaveOptions(), false));
    EXPECT_EQ(ReadFileBytes(path), QByteArray("old"));
    EXPECT_TRUE(SaveImageAs(sfPNG, path, TestPicture(8, 8), TSaveOptions(), true));
    EXPECT_FALSE(DecodeIndependently(path).isNull());
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A full disk, made real by a file-size limit in a child process: every format fails cleanly,
// leaves no temporary file and keeps the existing target.
TEST(ImageWriter, DiskFullLeavesNoPartialFileAndTheOldTargetIntact) {
    TTestDir dir;
    // Noise, which no coder can squeeze under the limit.
    QImage source(300, 200, QImage::Format_RGB888);
    const QByteArray noise = PatternBytes(300 * 200 * 3, 7);
    for (int y = 0; y < 200; ++y) {
        memcpy(source.scanLine(y), noise.constData() + y * 900, 900);
    }
    for (int format = 0; format < kSaveFormatCount; ++format) {
        const QString path =
            dir.Path(QStringLiteral("full.") + QLatin1String(SaveFormatInfo(format)->DefaultExt));
        QFile::remove(path);
        const QByteArray old = "the user's earlier file";
        dir.Write(QFileInfo(path).fileName(), old);
        TSaveOptions o;
        o.Jp2Rate = 1000;
        o.JpegQuality = 100;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const TFileSizeLimit limit(4096);
            _exit(!limit.Active ? 2 : SaveImageAs(format, path, source, o) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "format " << format << " reported success";
        EXPECT_EQ(ReadFileBytes(path), old) << "format " << format;
        EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
            << "format " << format << " left a temporary file";
        QFile::remove(path);
    }
}

} // namespace
