/*
 * Encodes and decodes the raw clipboard form and chooses among the forms a paste may find.
 * Encoding converts the picture to 32-bit ARGB when it has alpha, else to 24-bit RGB. It writes
 * the 16-byte header and packs the rows without padding. Decoding checks the magic, the layout,
 * the pixel budget and the exact payload length before it allocates anything.
 */
#include "imagepack/ClipboardImage.h"

#include "imagepack/ImageLimits.h"
#include "imagepack/ImageRead.h"
#include "platform/ByteOrder.h"

#include <QMimeData>

#include <cstring>

const QString kRawImageMimeType = QStringLiteral("application/x-tavenor-image");

namespace {

constexpr char kMagic[4] = {'T', 'V', 'I', 'M'};
constexpr size_t kHeaderSize = 16;
// The layout code stored at byte 12 of the header.
enum : uint32_t { kLayoutArgb32 = 0, kLayoutRgb24 = 1 };

const QString kPng = QStringLiteral("image/png");
const QString kBmp = QStringLiteral("image/bmp");

} // namespace

QByteArray EncodeRawImage(const QImage& source) {
    if (source.isNull()) {
        return {};
    }
    const bool alpha = source.hasAlphaChannel();
    const QImage image =
        source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    const size_t rowBytes = size_t(image.width()) * (alpha ? 4 : 3);
    // Example: a 10 x 2 RGB picture gives 16 + 30 x 2 = 76 bytes.
    QByteArray out(qsizetype(kHeaderSize + rowBytes * size_t(image.height())), Qt::Uninitialized);
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    std::memcpy(p, kMagic, 4);
    StoreLe32(p + 4, uint32_t(image.width()));
    StoreLe32(p + 8, uint32_t(image.height()));
    StoreLe32(p + 12, alpha ? kLayoutArgb32 : kLayoutRgb24);
    p += kHeaderSize;
    for (int y = 0; y < image.height(); ++y, p += rowBytes) {
        if (alpha) {
            // Each pixel as B, G, R, A bytes whatever the host's order.
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                StoreLe32(p + size_t(x) * 4, row[x]);
            }
        } else {
            // QImage rows may be padded to 4 bytes, so each row is copied on its own: 5 RGB pixels
            // are 15 packed bytes but sit in a 16-byte scanline.
            std::memcpy(p, image.constScanLine(y), rowBytes);
        }
    }
    return out;
}

QImage DecodeRawImage(const QByteArray& bytes) {
    if (size_t(bytes.size()) < kHeaderSize) {
        return {};
    }
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    if (std::memcmp(p, kMagic, 4) != 0) {
        return {};
    }
    // Each side is read as a signed 32-bit value, so a stored value of 2^31 or more arrives
    // negative and fails the budget check.
    const int64_t width = int32_t(LoadLe32(p + 4));
    const int64_t height = int32_t(LoadLe32(p + 8));
    const uint32_t layout = LoadLe32(p + 12);
    if (layout != kLayoutArgb32 && layout != kLayoutRgb24) {
        return {};
    }
    if (!WithinPixelBudget(width, height)) {
        return {};
    }
    const uint64_t pixelBytes = layout == kLayoutArgb32 ? 4 : 3;
    const uint64_t rowBytes = uint64_t(width) * pixelBytes;
    // The payload must be exactly the header plus the rows. Example: 10 x 2 ARGB needs 16 + 80 =
    // 96 bytes; one byte more or less is refused.
    if (uint64_t(bytes.size()) - kHeaderSize != rowBytes * uint64_t(height)) {
        return {};
    }
    QImage image(int(width), int(height),
                 layout == kLayoutArgb32 ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    // A null image here means the allocation failed.
    if (image.isNull()) {
        return {};
    }
    p += kHeaderSize;
    for (int y = 0; y < image.height(); ++y, p += rowBytes) {
        if (layout == kLayoutArgb32) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                row[x] = LoadLe32(p + size_t(x) * 4);
            }
        } else {
            std::memcpy(image.scanLine(y), p, size_t(rowBytes));
        }
    }
    return image;
}

QMimeData* NewImageMimeData(const QImage& image) {
    auto* data = new QMimeData;
    data->setImageData(image);
    // Both forms are offered: the platform's image for other programs, and the raw form that keeps
    // alpha exactly.
    data->setData(kRawImageMimeType, EncodeRawImage(image));
    return data;
}

bool MimeDataHasImage(const QMimeData* data) {
    return data != nullptr && (data->hasImage() || data->hasFormat(kRawImageMimeType) ||
                               data->hasFormat(kPng) || data->hasFormat(kBmp));
}

QImage ImageFromMimeData(const QMimeData* data, QString& error) {
    error.clear();
    if (data == nullptr) {
        return {};
    }
    // The raw form wins whenever it is present; if it is damaged, the paste fails and PNG or BMP
    // are not tried.
    if (data->hasFormat(kRawImageMimeType)) {
        QImage image = DecodeRawImage(data->data(kRawImageMimeType));
        if (image.isNull()) {
            error = QStringLiteral("The picture on the clipboard is damaged or too large.");
        }
        return image;
    }
    // Only the first of PNG and BMP that is present is decoded; if it fails, the other is not
    // tried.
    for (const QString& type : {kPng, kBmp}) {
        if (!data->hasFormat(type)) {
            continue;
        }
        // Decoded by our readers within the default budget, never by the platform's.
        const QByteArray bytes = data->data(type);
        QImage image;
        TImageInfo info;
        TImageError readError = TImageError::None;
        if (!ReadImageData(reinterpret_cast<const uint8_t*>(bytes.constData()),
                           size_t(bytes.size()), TReadOptions(), image, info, readError)) {
            error = QStringLiteral("The picture on the clipboard cannot be read.");
            return {};
        }
        return image;
    }
    if (data->hasImage()) {
        // An image object of this process only (the offscreen platform keeps the data as set):
        // already a picture in memory, no bytes to decode.
        const QImage image = qvariant_cast<QImage>(data->imageData());
        // Even an image that is already decoded must fit the pixel budget.
        if (!image.isNull() && WithinPixelBudget(image.width(), image.height())) {
            return image;
        }
        error = QStringLiteral("The picture on the clipboard cannot be read.");
    }
    return {};
}
