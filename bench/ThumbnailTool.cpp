// A small program that makes the thumbnail strip's thumbnails of the files it is given and writes
// each as a JPEG of the given quality, so that the benchmark times it as a whole process, start-up
// included, exactly as it times the reference tool.
//   bench_thumbnail_tool WIDTHxHEIGHT QUALITY OUTPUT_FOLDER FILE...
#include "imagepack/JpegCodec.h"
#include "imagepack/Thumbnail.h"
#include "platform/FileIo.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: bench_thumbnail_tool WIDTHxHEIGHT QUALITY FOLDER FILE...\n");
        return 2;
    }
    const QStringList box = args[1].split(QLatin1Char('x'));
    const QSize size(box.value(0).toInt(), box.value(1).toInt());
    const int quality = args[2].toInt();
    const QDir out(args[3]);
    int failed = 0;
    for (int i = 4; i < args.size(); ++i) {
        QImage thumb;
        TImageInfo info;
        TImageError error;
        if (!MakeThumbnail(args[i], size, rfLanczos3, thumb, info, error)) {
            ++failed;
            continue;
        }
        const QByteArray jpeg = EncodeJpeg(thumb, quality);
        const QString target = out.filePath(QFileInfo(args[i]).completeBaseName() + ".jpg");
        if (!WriteFileSafely(target, jpeg.constData(), size_t(jpeg.size()))) {
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
