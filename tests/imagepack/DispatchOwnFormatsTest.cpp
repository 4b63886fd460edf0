// The dispatcher hands files that no library reads to our own readers: a file is recognised by
// its contents whatever its name, and decodes to the picture it was written from.
#include "imagepack/ImageRead.h"
#include "tests/support/TestFiles.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>

namespace {

QImage Picture() {
    QImage img(13, 7, QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            img.setPixelColor(x, y, QColor(x * 19, y * 35, (x * y * 7) & 255));
        }
    }
    return img;
}

// Bits written as '0' and '1', packed most significant bit first.
QByteArray PackBits(const std::string& bits) {
    QByteArray bytes(qsizetype((bits.size() + 7) / 8), '\0');
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1') {
            bytes[qsizetype(i / 8)] = char(uchar(bytes[qsizetype(i / 8)]) | (0x80 >> (i % 8)));
        }
    }
    return bytes;
}

} // namespace

TEST(DispatchOwnFormats, QtWrittenFilesReadThroughTheDispatcher) {
    TTestDir dir;
    struct Case {
        const char* qtFormat;
        const char* name; // a misleading extension on purpose for one case
        int type;
        QImage::Format convert;
    } cases[] = {
        {"BMP", "a.bmp", ioBMP, QImage::Format_RGB888},
        {"PPM", "b.ppm", ioPXM, QImage::Format_RGB888},
        {"PGM", "c.pgm", ioPXM, QImage::Format_Grayscale8},
        {"BMP", "d.jpg", ioBMP, QImage::Format_RGB888},
    };
    for (const Case& c : cases) {
        const QImage source = Picture().convertToFormat(c.convert);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(source.save(&buf, c.qtFormat)) << c.qtFormat;
        const QString path = dir.Write(c.name, bytes);

        TImageInfo info;
        TImageError error = TImageError::None;
        ASSERT_TRUE(ProbeImageFile(path, info, error)) << c.name;
        EXPECT_EQ(info.Type, c.type) << c.name;
        EXPECT_EQ(info.Width, 13);
        EXPECT_EQ(info.Height, 7);

        QImage read;
        ASSERT_TRUE(ReadImageFile(path, TReadOptions(), read, info, error)) << c.name;
        EXPECT_EQ(read.convertToFormat(QImage::Format_RGB888),
                  source.convertToFormat(QImage::Format_RGB888))
            << c.name;
    }
}

// A raw fax page has no signature: it is recognised by decoding, and named as a fax.
TEST(DispatchOwnFormats, RawFaxPagesReadThroughTheDispatcher) {
    // Three end-of-line codes, each followed by a white line of 1728 (make-up 1728, then 0),
    // then the end of the page.
    std::string bits;
    for (int i = 0; i < 3; ++i) {
        bits += "000000000001"
                "010011011"
                "00110101";
    }
    for (int i = 0; i < 6; ++i) {
        bits += "000000000001";
    }
    const QByteArray bytes = PackBits(bits);
    TTestDir dir;
    const QString path = dir.Write(QStringLiteral("page.g3n"), bytes);
    TImageInfo info;
    TImageError error = TImageError::None;
    ASSERT_TRUE(ProbeImageFile(path, info, error));
    EXPECT_EQ(info.Type, ioUSER);
    EXPECT_EQ(info.Width, 1728);
    EXPECT_EQ(info.Height, 3);
    EXPECT_EQ(ImageFileTypeText(info), QStringLiteral("Group 3 Fax (FAX) MH"));
    QImage read;
    ASSERT_TRUE(ReadImageFile(path, TReadOptions(), read, info, error));
    EXPECT_EQ(read.size(), QSize(1728, 3));
    EXPECT_EQ(read.pixel(100, 1), qRgb(255, 255, 255));

    TImageInfo psd;
    psd.Type = ioUSER;
    EXPECT_EQ(ImageFileTypeText(psd), QStringLiteral("Photoshop (PSD)"));
}

// A fax page longer than the bytes a probe usually reads still tells its full height.
TEST(DispatchOwnFormats, LongRawFaxPagesProbeToTheirFullHeight) {
    // Lines of single pixels (white 1 is 000111, black 1 is 010): about 1 KB each.
    std::string line = "000000000001";
    for (int x = 0; x < 1728; x += 2) {
        line += "000111"
                "010";
    }
    std::string bits;
    for (int y = 0; y < 150; ++y) {
        bits += line;
    }
    const QByteArray bytes = PackBits(bits);
    ASSERT_GT(bytes.size(), 128 * 1024);
    TTestDir dir;
    const QString path = dir.Write(QStringLiteral("long.fax"), bytes);
    TImageInfo info;
    TImageError error = TImageError::None;
    ASSERT_TRUE(ProbeImageFile(path, info, error));
    EXPECT_EQ(info.Width, 1728);
    EXPECT_EQ(info.Height, 150);
    QImage read;
    ASSERT_TRUE(ReadImageFile(path, TReadOptions(), read, info, error));
    EXPECT_EQ(read.size(), QSize(1728, 150));
    EXPECT_EQ(read.pixel(0, 149), qRgb(255, 255, 255));
    EXPECT_EQ(read.pixel(1, 149), qRgb(0, 0, 0));
}
