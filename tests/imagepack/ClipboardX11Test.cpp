// What another program sees of a copied picture, on a real X server (Xvfb): this program copies,
// and a second copy of it, started as a separate process, reads the clipboard as any program
// would and writes the PNG it was offered to a file.
#include "imagepack/ClipboardImage.h"
#include "imagepack/ImageRead.h"
#include "tests/support/TestFiles.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const char* const kReaderOutput = "TAVENOR_CLIPBOARD_READER_OUTPUT";

} // namespace

// The reading side: runs only when the copying side starts it.
TEST(ClipboardX11, ReaderSide) {
    const QByteArray output = qgetenv(kReaderOutput);
    if (output.isEmpty()) {
        GTEST_SKIP() << "started only by ClipboardX11.AnotherProgramIsOfferedPng";
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    QFile file(QString::fromLocal8Bit(output));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data->formats().join(QLatin1Char(' ')).toUtf8() + '\n');
    file.write(data->data(QStringLiteral("image/png")));
}

TEST(ClipboardX11, AnotherProgramIsOfferedPng) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    }
    QImage picture(17, 11, QImage::Format_RGB32);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 17; ++x) {
            picture.setPixel(x, y, qRgb(x * 15, y * 23, (x * y) & 255));
        }
    }
    QGuiApplication::clipboard()->setMimeData(NewImageMimeData(picture));
    TTestDir dir;
    const QString output = dir.Path(QStringLiteral("seen"));
    QProcess reader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kReaderOutput), output);
    reader.setProcessEnvironment(env);
    // This process answers the reader's requests for the clipboard while it waits.
    QEventLoop loop;
    QObject::connect(&reader, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    reader.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=ClipboardX11.ReaderSide")});
    loop.exec();
    ASSERT_EQ(reader.state(), QProcess::NotRunning);
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardOutput().toStdString();
    const QByteArray seen = ReadFileBytes(output);
    const qsizetype newline = seen.indexOf('\n');
    ASSERT_GT(newline, 0);
    const QList<QByteArray> formats = seen.left(newline).split(' ');
    EXPECT_TRUE(formats.contains("image/png")) << seen.left(newline).toStdString();
    EXPECT_TRUE(formats.contains(kRawImageMimeType.toUtf8()));
    const QByteArray png = seen.mid(newline + 1);
    QImage image;
    TImageInfo info;
    TImageError error = TImageError::None;
    ASSERT_TRUE(ReadImageData(reinterpret_cast<const uint8_t*>(png.constData()), size_t(png.size()),
                              TReadOptions(), image, info, error));
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), picture);
}
