// The image operations against independent references: ImageMagick for the geometry (bit-exact)
// and the filters, and a numpy implementation of each formula (tests/tools/imageproc_oracle.py).
#include "imagepack/ImageProc.h"
#include "imagepack/ImageLimits.h"
#include "imagepack/Resample.h"
#include "tests/support/PythonTool.h"
#include "tests/support/TestFiles.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Only this fixed path is looked for, so an ImageMagick installed anywhere else counts as absent.
const QString kConvert = QStringLiteral("/usr/bin/convert");

// Checks only that the file exists. The ImageMagick tests skip when it is false instead of
// failing.
bool HaveImageMagick() {
    return QFileInfo::exists(kConvert);
}

// A picture whose every pixel differs from its neighbours, with alpha varying when asked.
QImage Pattern(int w, int h, bool alpha, uint32_t seed = 7) {
    // Format_ARGB32 keeps alpha unpremultiplied, so every colour value set below is stored as
    // given, even at low alpha.
    QImage image(w, h, QImage::Format_ARGB32);
    uint32_t state = seed;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A linear congruential step. Unsigned arithmetic wraps modulo 2^32, so the same seed
            // gives the same picture on every run, and both sides of a comparison see identical
            // input.
            state = state * 1664525u + 1013904223u;
            // Or-ing in 1 makes alpha odd and never 0. For example, a top byte of 0x00 gives alpha
            // 1, and 0xFE gives 0xFF.
            const int a = alpha ? int(state >> 24) | 1 : 255;
            // Red and green come from different bits of the state, and blue comes from the
            // position. For example, x=2, y=1 gives blue (74+11)&255 = 85, so neighbours differ
            // even where the state bits repeat.
            image.setPixel(
                x, y,
                qRgba(int(state >> 8) & 255, int(state >> 16) & 255, (x * 37 + y * 11) & 255, a));
        }
    }
    return image;
}

// What ImageMagick makes of `image` with the operators `ops`, as Format_RGBA8888; null when it
// cannot (the caller has checked that it is installed). One process: the size comes in the
// header of its PAM output.
QImage ImageMagick(const QImage& image, const QStringList& ops) {
    TTestDir dir;
    const QString in = dir.Path(QStringLiteral("in.png"));
    // The PNG is written as 8-bit RGBA whatever the caller's format, so ImageMagick always reads
    // the same four channels. A failed save gives a null image, which the callers assert against.
    if (!image.convertToFormat(QImage::Format_RGBA8888).save(in)) {
        return {};
    }
    QProcess p;
    // The operators go between the input and the output options. "-alpha on" forces a fourth
    // channel even for opaque results, "-depth 8" fixes one byte per sample, and "pam:-" sends PAM
    // to standard output, so no output file has to be read back.
    p.start(kConvert, QStringList{in} << ops << QStringLiteral("-alpha") << QStringLiteral("on")
                                      << QStringLiteral("-depth") << QStringLiteral("8")
                                      << QStringLiteral("pam:-"));
    // A timeout of 60 s or a non-zero exit gives a null result rather than a partial read of the
    // output.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    // The PAM header is text that ends with the line ENDHDR. The binary samples start right after
    // its newline.
    const qsizetype end = out.indexOf("ENDHDR\n");
    if (!out.startsWith("P7\n") || end < 0) {
        return {};
    }
    int w = 0, h = 0, depth = 0;
    // Each header line is "KEY value". Only WIDTH, HEIGHT and DEPTH are read. Other keys, such as
    // MAXVAL or TUPLTYPE, and lines with other than two fields are ignored.
    for (const QByteArray& line : out.left(end).split('\n')) {
        const QList<QByteArray> kv = line.split(' ');
        if (kv.size() == 2 && kv[0] == "WIDTH") {
            w = kv[1].toInt();
        } else if (kv.size() == 2 && kv[0] == "HEIGHT") {
            h = kv[1].toInt();
        } else if (kv.size() == 2 && kv[0] == "DEPTH") {
            depth = kv[1].toInt();
        }
    }
    // 7 is the length of "ENDHDR\n", so raw starts at the first sample byte.
    const QByteArray raw = out.mid(end + 7);
    // Depth 4 with 8-bit samples means one RGBA byte quadruple per pixel, so a 7x5 result must
    // carry exactly 140 bytes. The qsizetype cast keeps the product from overflowing int. Any
    // mismatch, including trailing data, gives a null image.
    if (w < 1 || h < 1 || depth != 4 || raw.size() != qsizetype(w) * h * 4) {
        return {};
    }
    QImage result(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        // Copying row by row through scanLine follows QImage's own row stride rather than assuming
        // the pixel buffer is one contiguous block.
        std::memcpy(result.scanLine(y), raw.constData() + qsizetype(y) * w * 4, size_t(w) * 4);
    }
    return result;
}

// Pixels compared as RGBA; the first difference as text, empty when the pictures are equal.
std::string FirstDifference(const QImage& a, const QImage& b) {
    // A size mismatch is reported before any pixel is read, and the message is worded so that it
    // can never be the empty string meaning "equal".
    if (a.size() != b.size()) {
        return "sizes " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " and " +
               std::to_string(b.width()) + "x" + std::to_string(b.height());
    }
    // Both sides are brought to RGBA8888, so images in different formats compare by their 8-bit
    // colour and alpha values. Pixels in RGBA64 are compared after reduction to 8 bits.
    const QImage ca = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage cb = b.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // Stops at the first differing pixel in row order, so one failure message names a
            // single coordinate.
            if (ca.pixel(x, y) != cb.pixel(x, y)) {
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return {};
}

// The formats the geometry keeps as they are, and one it widens (Mono).
const QImage::Format kFormats[] = {QImage::Format_RGB888,   QImage::Format_RGB32,
                                   QImage::Format_ARGB32,   QImage::Format_RGBA8888,
                                   QImage::Format_Indexed8, QImage::Format_Grayscale8,
                                   QImage::Format_RGBA64,   QImage::Format_Mono};

} // namespace

// ImageMagick's -rotate turns clockwise for positive angles. The pairings show that a negative
// quarter-turn count and a negative Rotate angle are clockwise here. Rotate 450 is 360 + 90, so it
// must equal -rotate -90.
TEST(ImageProc, GeometryMatchesImageMagickBitForBit) {
    if (!HaveImageMagick()) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    struct Case {
        const char* Name;
        QStringList Ops;
        // A plain function pointer. The capture-less lambdas below convert to it.
        QImage (*Ours)(const QImage&);
    } cases[] = {
        {"mirror", {"-flop"}, [](const QImage& i) { return Flip(i, TFlipDirection::Horizontal); }},
        {"flip", {"-flip"}, [](const QImage& i) { return Flip(i, TFlipDirection::Vertical); }},
        {"90 cw", {"-rotate", "90"}, [](const QImage& i) { return RotateQuarterTurns(i, -1); }},
        {"90 ccw", {"-rotate", "-90"}, [](const QImage& i) { return RotateQuarterTurns(i, 1); }},
        {"180", {"-rotate", "180"}, [](const QImage& i) { return RotateQuarterTurns(i, 2); }},
        {"Rotate -90",
         {"-rotate", "90"},
         [](const QImage& i) { return Rotate(i, -90, Qt::white); }},
        {"Rotate 450",
         {"-rotate", "-90"},
         [](const QImage& i) { return Rotate(i, 450, Qt::white); }},
        {"crop",
         {"-crop", "20x9+5+3", "+repage"},
         [](const QImage& i) { return CropImage(i, QRect(5, 3, 20, 9)); }},
    };
    // Two sizes: a tiny odd one, and one taller than a band of the quarter turn.
    for (const QSize size : {QSize(7, 5), QSize(45, 70)}) {
        // Built once per size in RGBA8888 with varying alpha. ImageMagick and the RGBA8888 branch
        // both start from exactly these pixels.
        const QImage base =
            Pattern(size.width(), size.height(), true).convertToFormat(QImage::Format_RGBA8888);
        for (const Case& c : cases) {
            // The crop rectangle reaches x = 5 + 20 = 25, so it needs a picture at least 25 wide.
            // The 7x5 size skips it, and 45x70 fits it in both directions.
            if (std::strcmp(c.Name, "crop") == 0 && size.width() < 25) {
                continue;
            }
            // ImageMagick runs once per case and size. Its result serves every format below.
            const QImage theirs = ImageMagick(base, c.Ops);
            ASSERT_FALSE(theirs.isNull()) << c.Name;
            // Every format gives the same pixels (in its own format) as ImageMagick does.
            for (const QImage::Format format : kFormats) {
                // Converting to Indexed8, Grayscale8, Mono or RGB888 can change pixels or drop
                // alpha, so only the RGBA8888 copy still matches ImageMagick's input.
                const QImage source = base.convertToFormat(format);
                const QImage ours = c.Ours(source);
                // RGBA8888 is compared with ImageMagick directly. Every other format is compared
                // with the same operation applied to an RGBA8888 copy of its own converted pixels,
                // which is exact only because the RGBA8888 path has just matched ImageMagick.
                if (format == QImage::Format_RGBA8888) {
                    EXPECT_EQ(FirstDifference(ours, theirs), "") << c.Name << " " << size.width();
                } else {
                    // The format's own copy of the source, moved as ImageMagick moved it.
                    const QImage reference =
                        c.Ours(source.convertToFormat(QImage::Format_RGBA8888));
                    // FirstDifference converts both sides to RGBA8888, so this checks the moved
                    // pixels, not the storage format.
                    EXPECT_EQ(FirstDifference(ours, reference), "")
                        << c.Name << " format " << int(format) << " " << size.width();
                }
                // Mono is left out of the format check because the operations return it widened.
                if (format != QImage::Format_Mono) {
                    // Every other listed format must come back in the format it went in.
                    EXPECT_EQ(ours.format(), source.format()) << c.Name;
                }
            }
        }
    }
}

// Four quarter turns must return the identical pixels in every format. A turn of -1 must equal 3.
// Rotate by 90 and by -990 (which is -990 + 3·360 = 90) must take the quarter-turn path exactly,
// with no fill colour showing.
TEST(ImageProc, QuarterTurnsComposeExactly) {
    for (const QImage::Format format : kFormats) {
        const QImage source = Pattern(33, 19, true).convertToFormat(format);
        QImage turned = source;
        for (int i = 0; i < 4; ++i) {
            turned = RotateQuarterTurns(turned, 1);
        }
        EXPECT_EQ(FirstDifference(turned, source), "") << int(format);
        EXPECT_EQ(FirstDifference(RotateQuarterTurns(source, -1), RotateQuarterTurns(source, 3)),
                  "");
        EXPECT_EQ(FirstDifference(Rotate(source, 90, Qt::red), RotateQuarterTurns(source, 1)), "");
        EXPECT_EQ(
            FirstDifference(Rotate(source, -270.0 - 720, Qt::red), RotateQuarterTurns(source, 1)),
            "");
        // Turning by a whole number of turns is the picture itself, not a copy.
        for (const double a : {0.0, 360.0, -720.0, 1e20 * 360}) {
            // 1e20 * 360 is exactly 3.6e22 in double and is a whole number of turns. Huge angles
            // must be reduced without losing that.
            const QImage same = Rotate(source, a, Qt::red);
            // constBits does not detach, so equal pointers prove that Rotate shared the source's
            // pixel data instead of copying it.
            EXPECT_EQ(same.constBits(), source.constBits()) << a;
        }
    }
    // "Rotate 90 cw" moves the top-left pixel to the top right.
    QImage marker(3, 2, QImage::Format_RGB32);
    marker.fill(Qt::black);
    marker.setPixel(0, 0, qRgb(255, 255, 255));
    // A clockwise turn of the 3x2 marker gives a 2x3 picture. The old top-left pixel must land at
    // (1, 0), the right end of the new top row.
    const QImage cw = RotateQuarterTurns(marker, -1);
    ASSERT_EQ(cw.size(), QSize(2, 3));
    EXPECT_EQ(cw.pixel(1, 0), qRgb(255, 255, 255));
}

TEST(ImageProc, FlipInsideAnAreaLeavesTheRestAlone) {
    const QImage source = Pattern(20, 12, false).convertToFormat(QImage::Format_RGB888);
    // QRect's right and bottom are inclusive: x runs 3 to 11 and y runs 2 to 8.
    const QRect area(3, 2, 9, 7);
    for (const TFlipDirection d : {TFlipDirection::Horizontal, TFlipDirection::Vertical}) {
        const QImage flipped = Flip(source, d, area);
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                QPoint from(x, y);
                if (area.contains(x, y)) {
                    // A pixel inside the area comes from its mirror across the area's centre line.
                    // For example, x=3 maps from 3+11-3 = 11, and the middle column x=7 maps to
                    // itself because the width 9 is odd.
                    from = d == TFlipDirection::Horizontal
                               ? QPoint(area.left() + area.right() - x, y)
                               : QPoint(x, area.top() + area.bottom() - y);
                }
                // Pixels outside the area keep their own coordinate, so this checks both the
                // mirrored part and the untouched border.
                ASSERT_EQ(flipped.pixel(x, y), source.pixel(from)) << x << "," << y;
            }
        }
    }
    // An area partly outside is clipped; one wholly outside changes nothing.
    EXPECT_EQ(FirstDifference(Flip(source, TFlipDirection::Vertical, QRect(-5, -5, 100, 100)),
                              Flip(source, TFlipDirection::Vertical)),
              "");
    // A rectangle lying wholly past the 20x12 picture must leave every pixel as it was.
    EXPECT_EQ(FirstDifference(Flip(source, TFlipDirection::Vertical, QRect(50, 50, 3, 3)), source),
              "");
}

TEST(ImageProc, CanvasAndBudget) {
    const QImage source = Pattern(10, 8, false).convertToFormat(QImage::Format_RGB888);
    // A rectangle reaching past the picture puts it on a canvas of the fill colour.
    const QImage canvas = CropImage(source, QRect(-2, -3, 14, 12), Qt::blue);
    // The source 10x8 is drawn at (2, 3) on a 14x12 canvas, so it covers x 2 to 11 and y 3 to 10.
    // (0, 0) and (13, 11) are fill, and (11, 10) is the source's last pixel (9, 7).
    ASSERT_EQ(canvas.size(), QSize(14, 12));
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(13, 11), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(2, 3), source.pixel(0, 0));
    EXPECT_EQ(canvas.pixel(11, 10), source.pixel(9, 7));
    // A zero-width rectangle gives a null image rather than an empty picture.
    EXPECT_TRUE(CropImage(source, QRect(0, 0, 0, 5)).isNull());
    // A 65536 x 65536 result, about 4.3e9 pixels, must come back null rather than be allocated.
    EXPECT_TRUE(CropImage(source, QRect(0, 0, 65536, 65536)).isNull());

    // Canvases of free rotations: the box of the turned rectangle, rounded up.
    struct Case {
        int W, H;
        double Degrees;
        int64_t OutW, OutH;
    } cases[] = {{100, 50, 30, 112, 94},  {100, 50, -30, 112, 94}, {100, 50, 90, 50, 100},
                 {100, 50, 180, 100, 50}, {10, 10, 45, 15, 15},    {1, 1, 45, 2, 2},
                 {100, 50, 390, 112, 94}};
    // For example, 100x50 at 30° gives a width of 100·cos30 + 50·sin30 = 111.6, rounded up to 112,
    // and a height of 100·sin30 + 50·cos30 = 93.3, rounded up to 94. 10x10 at 45° gives 14.14,
    // rounded up to 15. The 90° and 180° cases must stay exact, so floating residues of sin and
    // cos must not round up. 390° behaves as 30°.
    for (const Case& c : cases) {
        const TCanvasSize s = RotatedCanvas(c.W, c.H, c.Degrees);
        EXPECT_EQ(s.Width, c.OutW) << c.Degrees;
        EXPECT_EQ(s.Height, c.OutH) << c.Degrees;
    }
    // A free rotation whose canvas exceeds the budget is refused before it allocates.
    const TCanvasSize big = RotatedCanvas(16000, 16000, 45);
    // The product is taken in uint64_t, because int64_t sides multiplied as int could overflow for
    // large canvases.
    EXPECT_GT(uint64_t(big.Width) * uint64_t(big.Height), kDefaultMaxPixels);
    // A Mono source of this size is only about 32 MB, at one bit per pixel, so the test builds it
    // cheaply. The refusal must come from the canvas size, before the rotated canvas is allocated.
    EXPECT_TRUE(Rotate(QImage(16000, 16000, QImage::Format_Mono), 45, Qt::white).isNull());
}

namespace {

// Alpha is dropped, so the numpy comparisons look at R, G and B only.
QImage Rgb888(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB888);
}

// The numpy oracle's results for the operations `ops` ("op:args") on an RGB picture, in one run;
// empty when it fails.
std::vector<QImage> Oracle(const QStringList& ops, const QImage& image) {
    const QImage rgb = Rgb888(image);
    TTestDir dir;
    QByteArray raw;
    // Rows are packed without QImage's padding. An RGB888 row is width·3 bytes rounded up to 4, so
    // width 64 uses all 192 bytes, while width 37 would leave 1 pad byte of 112.
    for (int y = 0; y < rgb.height(); ++y) {
        raw.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    }
    const QString in = dir.Write(QStringLiteral("in.rgb"), raw);
    QString output;
    // One run handles all operations: "batch", the input file, the output directory, the size, and
    // the operations joined with ';'. On failure, the tool's captured output is reported, and the
    // empty vector makes the caller's size check stop the test.
    if (!RunPythonTool(QStringLiteral("imageproc_oracle.py"),
                       {QStringLiteral("batch"), in, dir.Path(), QStringLiteral("--width"),
                        QString::number(rgb.width()), QStringLiteral("--height"),
                        QString::number(rgb.height()), QStringLiteral("--ops"),
                        ops.join(QLatin1Char(';'))},
                       &output)) {
        ADD_FAILURE() << output.toStdString();
        return {};
    }
    // The tool prints one "width height" line per operation, in order, and writes result n to
    // "n.rgb" in the directory.
    const QStringList lines = output.trimmed().split(QLatin1Char('\n'));
    std::vector<QImage> results;
    for (int n = 0; n < ops.size(); ++n) {
        // value() gives an empty string for a line that is absent, which converts to 0 and is then
        // refused by the size check.
        const QStringList wh = lines.value(n).split(QLatin1Char(' '));
        const int w = wh.value(0).toInt(), h = wh.value(1).toInt();
        const QByteArray bytes = ReadFileBytes(dir.Path(QStringLiteral("%1.rgb").arg(n)));
        // One malformed result empties the whole vector, so the caller never pairs a result with
        // the wrong case.
        if (w < 1 || h < 1 || bytes.size() != qsizetype(w) * h * 3) {
            return {};
        }
        QImage picture(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y) {
            std::memcpy(picture.scanLine(y), bytes.constData() + qsizetype(y) * w * 3,
                        size_t(w) * 3);
        }
        results.push_back(picture);
    }
    return results;
}

// Max and Mean are in 8-bit channel units.
struct TDifference {
    int Max = 0;
    double Mean = 0;
};

// Largest and mean difference of the R, G and B values; Max is 1000 for different sizes.
TDifference Differences(const QImage& a, const QImage& b) {
    // 1000 is above any possible channel difference (at most 255), so any tolerance check fails on
    // a size mismatch.
    if (a.size() != b.size()) {
        return {1000, 1000};
    }
    // Both sides go to RGB888, so alpha and storage format do not count.
    const QImage ca = Rgb888(a), cb = Rgb888(b);
    TDifference d;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uint8_t* pa = ca.constScanLine(y);
        const uint8_t* pb = cb.constScanLine(y);
        // Only width·3 bytes of each row are read, so row padding never enters the sums.
        for (int i = 0; i < a.width() * 3; ++i) {
            const int diff = std::abs(int(pa[i]) - int(pb[i]));
            d.Max = std::max(d.Max, diff);
            sum += diff;
        }
    }
    // The mean is over every sample. For example, a 64x48 picture averages 9216 values.
    d.Mean = sum / (double(a.width()) * a.height() * 3);
    return d;
}

// A smooth picture with edges, closer to a photo than noise (filters are compared on it).
QImage PhotoLike(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = image.scanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            // A disc centred at (w/3, h/2) with squared radius h·h/9 in integer arithmetic. For
            // 90x70 that is 4900/9 = 544, a radius of about 23. It gives the filters sharp edges
            // next to smooth ramps.
            const bool inside = (x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2) < h * h / 9;
            p[0] = uint8_t(inside ? 230 : (x * 255) / w);
            p[1] = uint8_t(inside ? 40 : (y * 255) / h);
            // The blue channel is 128 ± 100, so it stays within 28 to 228 and the uint8_t cast
            // never wraps.
            p[2] = uint8_t(128 + 100 * std::sin(x * 0.3) * std::cos(y * 0.2));
        }
    }
    return image;
}

} // namespace

TEST(ImageProc, ColourOperationsMatchTheNumpyFormulas) {
    // An empty reason means the Python tool can run. Anything else skips the test with that
    // reason.
    const QString why = PythonToolUnavailableReason(QStringLiteral("imageproc_oracle.py"));
    if (!why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    // Every value of every channel occurs, and colours of all hues.
    QImage source = Pattern(64, 48, false).convertToFormat(QImage::Format_RGB32);
    // Ours takes the picture by value, so each format's converted copy goes to its own call.
    struct Case {
        const char* Op;
        const char* Args;
        QImage (*Ours)(QImage);
    } cases[] = {
        {"gray", "", [](QImage i) { return ConvertToGray(i); }},
        {"negative", "", [](QImage i) { return Negative(i); }},
        {"bcs", "100,0,0",
         [](QImage i) { return AdjustBrightnessContrastSaturation(i, 100, 0, 0); }},
        {"bcs", "-20,35,0",
         [](QImage i) { return AdjustBrightnessContrastSaturation(i, -20, 35, 0); }},
        {"bcs", "0,-100,0",
         [](QImage i) { return AdjustBrightnessContrastSaturation(i, 0, -100, 0); }},
        {"bcs", "10,20,-50",
         [](QImage i) { return AdjustBrightnessContrastSaturation(i, 10, 20, -50); }},
        {"rgb", "-255,40,255", [](QImage i) { return IntensityRGBall(i, -255, 40, 255); }},
        {"hsl", "120,0,0", [](QImage i) { return HSLvar(i, 120, 0, 0); }},
        {"hsl", "-180,50,-30", [](QImage i) { return HSLvar(i, -180, 50, -30); }},
        {"hsl", "30,-100,60", [](QImage i) { return HSLvar(i, 30, -100, 60); }},
        {"tint", "90", [](QImage i) { return AdjustTint(i, 90); }},
        {"tint", "-135", [](QImage i) { return AdjustTint(i, -135); }},
        {"gamma", "0.1,1,1,1", [](QImage i) { return GammaCorrect(i, 0.1, {}); }},
        {"gamma", "2.2,1,0,1",
         [](QImage i) {
             // The three flags pair with the "1,0,1" arguments as R, G and B. The {} case above
             // pairs with "1,1,1", so default flags select all three channels.
             return GammaCorrect(i, 2.2, {true, false, true});
         }},
        {"redeye", "", [](QImage i) { return RemoveRedEyes(i); }},
        {"rotate", "30,255,255,255", [](QImage i) { return Rotate(i, 30, Qt::white); }},
        {"rotate", "-137.5,10,200,30",
         [](QImage i) { return Rotate(i, -137.5, QColor(10, 200, 30)); }},
        {"rotate", "0.5,0,0,0", [](QImage i) { return Rotate(i, 0.5, Qt::black); }},
    };
    // Each entry reads "op:args", for example "bcs:-20,35,0" or "rotate:30,255,255,255" (angle,
    // then the fill colour's R, G and B). Oracle joins them with ';'.
    QStringList ops;
    for (const Case& c : cases) {
        ops << QString::fromLatin1(c.Op) + QLatin1Char(':') + QString::fromLatin1(c.Args);
    }
    const std::vector<QImage> results = Oracle(ops, source);
    // Fewer results than cases means the oracle run failed or gave a malformed result.
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t n = 0; n < results.size(); ++n) {
        const Case& c = cases[n];
        // The same in each of the formats the operations write in place.
        for (const QImage::Format f : {QImage::Format_RGB32, QImage::Format_RGB888,
                                       QImage::Format_RGBA8888, QImage::Format_ARGB32}) {
            // All four formats are compared with the same oracle result, so the formulas must not
            // depend on the pixel layout. A difference of 1 per channel is allowed for rounding.
            const TDifference d = Differences(c.Ours(source.convertToFormat(f)), results[n]);
            EXPECT_LE(d.Max, 1) << c.Op << " " << c.Args << " format " << int(f);
        }
    }
}

TEST(ImageProc, NeutralValuesGiveThePictureBack) {
    // Pattern varies alpha, and FirstDifference compares RGBA, so each neutral operation must also
    // keep alpha bit for bit.
    const QImage source = Pattern(40, 30, true);
    const std::pair<const char*, QImage> results[] = {
        {"bcs", AdjustBrightnessContrastSaturation(source, 0, 0, 0)},
        {"rgb", IntensityRGBall(source, 0, 0, 0)},
        {"hsl", HSLvar(source, 0, 0, 0)},
        {"tint", AdjustTint(source, 0)},
        {"tint 360", AdjustTint(source, 360)},
        {"gamma 1", GammaCorrect(source, 1.0, {})},
        {"gamma none", GammaCorrect(source, 0.1, {false, false, false})},
        {"sharpen", Sharpen(source, 0, 4)},
        {"blur", Blur(source, 0)},
        {"rotate", Rotate(source, 0, Qt::white)},
        {"flip twice", Flip(Flip(source, TFlipDirection::Vertical), TFlipDirection::Vertical)},
        {"negative twice", Negative(Negative(source))},
    };
    // Each result must equal the source exactly, not within a tolerance.
    for (const auto& [name, result] : results) {
        EXPECT_EQ(FirstDifference(result, source), "") << name;
    }
}

TEST(ImageProc, AreaOperationsWriteOnlyInsideTheArea) {
    // PhotoLike has no alpha, so after conversion every alpha is 255. The alpha check below then
    // proves the operations leave it at 255.
    const QImage source = PhotoLike(60, 40).convertToFormat(QImage::Format_ARGB32);
    // The area covers x 10 to 34 and y 5 to 24 of the 60x40 picture.
    const QRect area(10, 5, 25, 20);
    const std::pair<const char*, QImage> results[] = {
        {"gray", ConvertToGray(source, area)},     {"negative", Negative(source, area)},
        {"blur", Blur(source, 3, area)},           {"sharpen", Sharpen(source, 50, 6, area)},
        {"hsl", HSLvar(source, 40, 10, 10, area)}, {"redeye", RemoveRedEyes(source, area)},
    };
    for (const auto& [name, result] : results) {
        ASSERT_EQ(result.size(), source.size()) << name;
        int changedInside = 0;
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                // Outside the area, every pixel must be the source's, including the ring that Blur
                // reads.
                if (!area.contains(x, y)) {
                    ASSERT_EQ(result.pixel(x, y), source.pixel(x, y))
                        << name << " " << x << "," << y;
                } else {
                    // Counts changed pixels. Requiring at least one inside the area keeps an
                    // operation that ignores the area, or does nothing, from passing.
                    changedInside += result.pixel(x, y) != source.pixel(x, y);
                    ASSERT_EQ(qAlpha(result.pixel(x, y)), qAlpha(source.pixel(x, y))) << name;
                }
            }
        }
        EXPECT_GT(changedInside, 0) << name;
    }
    // Blur reads outside its area: the area's blurred edge equals the whole picture's blur there.
    const QImage whole = Blur(source, 3);
    // The area's top-left pixel blurs over neighbours outside the area. It matches the
    // whole-picture blur only if those outside pixels are read as input.
    EXPECT_EQ(Blur(source, 3, area).pixel(area.topLeft()), whole.pixel(area.topLeft()));
    EXPECT_EQ(Blur(source, 3, area).pixel(area.bottomRight()), whole.pixel(area.bottomRight()));
}

TEST(ImageProc, FiltersMatchImageMagick) {
    if (!HaveImageMagick()) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    // The source has no alpha, so ImageMagick's forced alpha channel is opaque and Differences
    // compares RGB only.
    const QImage source = PhotoLike(90, 70);
    struct Case {
        const char* Name;
        QStringList Ops;
        QImage Ours;
    } cases[] = {
        {"blur 0.5", {"-blur", "0x0.5"}, Blur(source, 0.5)},
        {"blur 2", {"-blur", "0x2"}, Blur(source, 2)},
        {"blur 10", {"-blur", "0x10"}, Blur(source, 10)},
        {"sharpen 25/4", {"-unsharp", "0x2+1+0"}, Sharpen(source, 25, 4)},
        {"sharpen 25/1", {"-unsharp", "0x0.5+1+0"}, Sharpen(source, 25, 1)},
        {"sharpen 25/10", {"-unsharp", "0x5+1+0"}, Sharpen(source, 25, 10)},
    };
    for (const Case& c : cases) {
        const QImage theirs = ImageMagick(source, c.Ops);
        ASSERT_FALSE(theirs.isNull()) << c.Name;
        // Up to 2 per channel is allowed. The mean is printed for diagnosis only.
        const TDifference d = Differences(c.Ours, theirs);
        EXPECT_LE(d.Max, 2) << c.Name << " mean " << d.Mean;
    }
}

TEST(ImageProc, ResizeMatchesImageMagickLanczos) {
    if (!HaveImageMagick()) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    const QImage source = PhotoLike(120, 90);
    for (const QSize size : {QSize(60, 45), QSize(37, 80), QSize(250, 190)}) {
        // The '!' makes ImageMagick ignore the aspect ratio, so for example "37x80!" gives exactly
        // 37x80, as ResampleImage does.
        const QString geometry = QStringLiteral("%1x%2!").arg(size.width()).arg(size.height());
        const QImage theirs = ImageMagick(source, {"-filter", "Lanczos", "-resize", geometry});
        ASSERT_FALSE(theirs.isNull());
        // The sizes cover halving, shrinking by different factors in each direction (120 to 37, 90
        // to 80) and enlarging. Only the mean must stay below 1, and the maximum is printed for
        // diagnosis.
        const TDifference d =
            Differences(ResampleImage(source, size.width(), size.height(), rfLanczos3), theirs);
        EXPECT_LT(d.Mean, 1.0) << geometry.toStdString() << " max " << d.Max;
    }
    // The budget: a target above the default pixel budget is refused before anything is made.
    EXPECT_TRUE(ResampleImage(source, 32768, 32768, rfNone).isNull());
    // 32768² is about 1.07e9 pixels. Both the unfiltered and the Lanczos path must refuse it with
    // a null image.
    EXPECT_TRUE(ResampleImage(source, 32768, 32768, rfLanczos3).isNull());
    // The region variant must refuse the same target size even from a 10x10 source region.
    EXPECT_TRUE(ResampleRegion(source, QRectF(0, 0, 10, 10), QSize(32768, 32768), rfNone).isNull());
}
