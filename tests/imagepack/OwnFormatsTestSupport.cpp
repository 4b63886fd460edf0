/*
 * Builds hand-made fixture bytes, runs the readers on them, and produces reference images from two
 * outside decoders for the image tests. TBytes appends every number through U8, so the order of
 * chained calls is the byte order in the file. ReadWith and ProbeWith adapt a QByteArray to the
 * readers' pointer-and-length interface. DecodeWithQt and DecodeWithMagick give the images to
 * compare against; the latter runs convert on a temporary file and parses the PAM it prints. Both
 * comparisons go through MaxChannelDifference, and ExpectMagickAgrees skips instead of failing
 * when convert is absent.
 */
#include "tests/imagepack/OwnFormatsTestSupport.h"

#include <QBuffer>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

// Only the low byte is kept, so U8(0x1234) appends 0x34.
TBytes& TBytes::U8(unsigned v) {
    bytes_.append(char(v & 0xFF));
    return *this;
}
TBytes& TBytes::U8s(std::initializer_list<unsigned> values) {
    for (unsigned v : values) {
        U8(v);
    }
    return *this;
}
// Low byte first: Le16(0x1234) appends 34 12, and bits above 16 are dropped by U8's mask.
TBytes& TBytes::Le16(unsigned v) {
    return U8(v).U8(v >> 8);
}
// Low half first, so Le32(0x11223344) appends 44 33 22 11.
TBytes& TBytes::Le32(uint32_t v) {
    return Le16(v & 0xFFFF).Le16(v >> 16);
}
TBytes& TBytes::Be16(unsigned v) {
    return U8(v >> 8).U8(v);
}
// High half first, so Be32(0x11223344) appends 11 22 33 44.
TBytes& TBytes::Be32(uint32_t v) {
    return Be16(v >> 16).Be16(v & 0xFFFF);
}
TBytes& TBytes::Text(const char* text) {
    // Appending a C string stops at its first zero byte, so text with embedded zeros has to go
    // through Raw.
    bytes_.append(text);
    return *this;
}
TBytes& TBytes::Raw(const QByteArray& bytes) {
    bytes_.append(bytes);
    return *this;
}
TBytes& TBytes::Fill(qsizetype count, unsigned value) {
    bytes_.append(count, char(value & 0xFF));
    return *this;
}
// Overwrites in place through operator[], which never grows the array, so offset + 3 must already
// lie inside the written bytes.
TBytes& TBytes::PutLe32At(qsizetype offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes_[offset + i] = char((v >> (8 * i)) & 0xFF);
    }
    return *this;
}

TReadResult ReadWith(TReadFunction read, const QByteArray& bytes, int frame, uint64_t maxPixels) {
    TReadResult r;
    TReadOptions options;
    options.Frame = frame;
    // Zero keeps the default limit of TReadOptions.
    if (maxPixels != 0) {
        options.MaxPixels = maxPixels;
    }
    r.Ok = read(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), options,
                r.Image, r.Info, r.Error);
    return r;
}

// The info is returned even when the probe rejects the bytes, so callers that skip `recognised`
// have to test info.Type.
TImageInfo ProbeWith(TProbeFunction probe, const QByteArray& bytes, bool* recognised) {
    TImageInfo info;
    const bool ok =
        probe(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), info, 0);
    if (recognised != nullptr) {
        *recognised = ok;
    }
    return info;
}

QImage DecodeWithQt(const QByteArray& bytes, const char* format, int frame) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Frame 0 is read without a jump; a failed jump to a later frame gives a null image instead of
    // the first frame.
    if (frame > 0 && !reader.jumpToImage(frame)) {
        return QImage();
    }
    return reader.read();
}

namespace {

// Parses the PAM that `convert ... pam:-` writes (8-bit samples).
QImage ParsePam(const QByteArray& pam) {
    const qsizetype end = pam.indexOf("ENDHDR\n");
    if (!pam.startsWith("P7\n") || end < 0) {
        return QImage();
    }
    int width = 0, height = 0, depth = 0, maxValue = 0;
    for (const QByteArray& line : pam.left(end).split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // Lines with fewer than two space-separated fields, such as "P7", are skipped, as are keys
        // not listed below.
        if (f.size() < 2) {
            continue;
        }
        if (f[0] == "WIDTH") {
            width = f[1].toInt();
        } else if (f[0] == "HEIGHT") {
            height = f[1].toInt();
        } else if (f[0] == "DEPTH") {
            depth = f[1].toInt();
        } else if (f[0] == "MAXVAL") {
            maxValue = f[1].toInt();
        }
    }
    // "ENDHDR\n" is seven bytes long, so the samples begin right after it.
    const qsizetype start = end + 7;
    // Only 8-bit samples with 1 to 4 channels and enough data are accepted: a 3 by 2 RGB image
    // needs 18 bytes after the header.
    if (maxValue != 255 || depth < 1 || depth > 4 ||
        pam.size() - start < qsizetype(width) * height * depth) {
        return QImage();
    }
    const bool alpha = depth == 2 || depth == 4;
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const uchar* p = reinterpret_cast<const uchar*>(pam.constData()) + start;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += depth) {
            // Depths 1 and 2 are grey, so their first sample fills all three colour channels;
            // depth 2 and 4 carry alpha as the last sample.
            const int r = p[0], g = depth >= 3 ? p[1] : p[0], b = depth >= 3 ? p[2] : p[0];
            const int a = alpha ? p[depth - 1] : 255;
            image.setPixel(x, y, qRgba(r, g, b, a));
        }
    }
    return image;
}

} // namespace

QImage DecodeWithMagick(const QByteArray& bytes, const QString& format, int frame,
                        bool* available) {
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    *available = !convert.isEmpty();
    if (!*available) {
        return QImage();
    }
    // The directory and the input file in it are deleted when `dir` leaves scope, after convert
    // has finished.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return QImage();
    }
    file.close();
    // With the variable set, a copy of the input is left in /tmp under the format's suffix,
    // outliving the temporary directory.
    if (qEnvironmentVariableIsSet("TAVENOR_KEEP_ORACLE_INPUT")) {
        QFile::remove(QStringLiteral("/tmp/oracle-input.") + format);
        QFile::copy(path, QStringLiteral("/tmp/oracle-input.") + format);
    }
    QProcess process;
    // Targa's origin becomes an orientation tag there: -auto-orient applies it.
    process.start(convert, {QStringLiteral("%1:%2[%3]").arg(format, path).arg(frame),
                            QStringLiteral("-auto-orient"), QStringLiteral("-depth"),
                            QStringLiteral("8"), QStringLiteral("pam:-")});
    // The argument "format:path[frame]" forces the decoder and picks the page, and -depth 8 gives
    // the MAXVAL 255 that ParsePam requires; a run longer than 30 s or a non-zero exit gives a
    // null image.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        return QImage();
    }
    return ParsePam(process.readAllStandardOutput());
}

int MaxChannelDifference(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull() || a.size() != b.size()) {
        return -1;
    }
    // Where both carry alpha, colours are compared premultiplied: a decoder may keep any colour
    // under a transparent pixel.
    const bool alpha = a.hasAlphaChannel() && b.hasAlphaChannel();
    // When only one image has alpha, both are compared as ARGB32 and alpha is left out of the
    // result.
    const QImage::Format format =
        alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
    const QImage ca = a.convertToFormat(format);
    const QImage cb = b.convertToFormat(format);
    // For pixels (10,20,30) and (12,20,27) the worst difference becomes 3.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = reinterpret_cast<const QRgb*>(ca.constScanLine(y))[x];
            const QRgb q = reinterpret_cast<const QRgb*>(cb.constScanLine(y))[x];
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)),
                              alpha ? std::abs(qAlpha(p) - qAlpha(q)) : 0});
        }
    }
    return worst;
}

std::string ErrorName(TImageError error) {
    switch (error) {
    case TImageError::None:
        return "None";
    case TImageError::CannotOpen:
        return "CannotOpen";
    case TImageError::Unknown:
        return "Unknown";
    case TImageError::Damaged:
        return "Damaged";
    case TImageError::TooLarge:
        return "TooLarge";
    case TImageError::Unsupported:
        return "Unsupported";
    }
    // Reached only for values outside the listed enumerators.
    return "?";
}

QRgb PatternColour(int x, int y, bool alpha) {
    // Each channel is a linear function of x and y taken modulo 256: pixel (0,0) is (11,101,31),
    // opaque, or fully transparent when alpha is asked for.
    const int r = (x * 53 + y * 17 + 11) & 0xFF;
    const int g = (x * 29 + y * 71 + 101) & 0xFF;
    const int b = (x * 7 + y * 131 + 31) & 0xFF;
    const int a = alpha ? ((x * 37 + y * 89) & 0xFF) : 255;
    return qRgba(r, g, b, a);
}

TImageInfo ExpectProbe(TProbeFunction probe, const QByteArray& bytes, int type, int width,
                       int height, int frames) {
    bool recognised = false;
    // The checks are non-fatal, so the probed info is returned even when they fail.
    const TImageInfo info = ProbeWith(probe, bytes, &recognised);
    EXPECT_TRUE(recognised);
    EXPECT_EQ(info.Type, type);
    EXPECT_EQ(info.Width, width);
    EXPECT_EQ(info.Height, height);
    EXPECT_EQ(info.FrameCount, frames);
    return info;
}

void ExpectMagickAgrees(const QImage& ours, const QByteArray& bytes, const QString& format,
                        int frame, int tolerance) {
    bool available = false;
    const QImage magick = DecodeWithMagick(bytes, format, frame, &available);
    if (!available) {
        // GTEST_SKIP returns from this helper only; the calling test goes on with its other
        // checks.
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    // Also returns from this helper only, so the caller's loop continues with its next frame.
    ASSERT_FALSE(magick.isNull()) << "ImageMagick could not read the " << format.toStdString();
    EXPECT_LE(MaxChannelDifference(ours, magick), tolerance);
}

QByteArray SavedWithQt(const char* format, int width, int height) {
    // An opaque PatternColour picture, so no alpha reaches the saved file.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, PatternColour(x, y));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
