/*
 * Builds RGB888 carriers from packed colour bytes and reads them back the same way, copying each
 * row on its own so that Qt's row padding never enters the byte stream.
 */
#include "tests/stego/StegoTestImages.h"

#include "tests/support/TestFiles.h"

#include <cstring>

QImage CarrierFromBytes(const QByteArray& bytes, int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // Source row y starts at 3*width*y. A 5-wide picture takes bytes 15..29 for row 1, while
        // its scan line can be longer than 15 bytes.
        std::memcpy(image.scanLine(y), bytes.constData() + qsizetype(3) * width * y,
                    size_t(3 * width));
    }
    return image;
}

QImage PatternCarrier(int width, int height, quint32 seed) {
    return CarrierFromBytes(PatternBytes(qsizetype(3) * width * height, seed), width, height);
}

QByteArray CarrierBytes(const QImage& carrier) {
    QByteArray out;
    out.reserve(qsizetype(3) * carrier.width() * carrier.height());
    for (int y = 0; y < carrier.height(); ++y) {
        out.append(reinterpret_cast<const char*>(carrier.constScanLine(y)), 3 * carrier.width());
    }
    return out;
}
