/*
 * Makes synthetic photo-like pictures and folders of them as JPEGs. PhotoLike fills RGB888 pixels
 * from gradients plus noise drawn from a linear congruential generator, and TPhotoFolder encodes
 * count such 4000 x 3000 pictures at quality 90 into its temporary folder, with seeds firstSeed,
 * firstSeed + 1, and so on.
 */
#include "bench/PhotoLike.h"

#include "imagepack/JpegCodec.h"
#include "platform/FileIo.h"

#include <algorithm>

QImage PhotoLike(int width, int height, uint32_t seed) {
    QImage img(width, height, QImage::Format_RGB888);
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so the noise runs from -8 to 7.
            const int noise = int(state >> 28) - 8;
            p[3 * x] = uint8_t(std::clamp(x * 255 / width + noise, 0, 255));
            p[3 * x + 1] = uint8_t(std::clamp(y * 255 / height + noise, 0, 255));
            // The blue channel steps every 97 columns and every 61 rows through five levels, 0 to
            // 200.
            p[3 * x + 2] = uint8_t(std::clamp(((x / 97 + y / 61) % 5) * 50 + noise, 0, 255));
        }
    }
    return img;
}

TPhotoFolder::TPhotoFolder(int count, uint32_t firstSeed) {
    for (int i = 0; i < count; ++i) {
        const QString path =
            dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        const QByteArray jpeg = EncodeJpeg(PhotoLike(4000, 3000, firstSeed + uint32_t(i)), 90);
        WriteFileSafely(path, jpeg.constData(), size_t(jpeg.size()));
        files << path;
    }
}
