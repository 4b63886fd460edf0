#include "imagepack/Thumbnail.h"

#include "imagepack/ImageRead.h"
#include "platform/FileIo.h"

QImage ThumbnailOf(const QImage& image, QSize box, TResampleFilter filter) {
    if (image.isNull()) {
        return QImage();
    }
    const QSize fit = FitWithin(image.size(), box);
    if (fit.isEmpty()) {
        return QImage();
    }
    return ResampleImage(image, fit.width(), fit.height(), filter);
}

bool MakeThumbnailFromData(const uint8_t* data, size_t size, QSize box, TResampleFilter filter,
                           QImage& thumbnail, TImageInfo& info, TImageError& error,
                           const QString& nameHint) {
    thumbnail = QImage();
    TReadOptions options;
    // The headers give the full size, and with it the thumbnail's; decoders that can reduce
    // while decoding then stop at twice that.
    if (ProbeImageData(data, size, info, error, nameHint) && info.Width > 0 && info.Height > 0) {
        const QSize fit = FitWithin(QSize(info.Width, info.Height), box);
        if (!fit.isEmpty() && (fit.width() < info.Width || fit.height() < info.Height)) {
            options.MinWidth = fit.width() * 2;
            options.MinHeight = fit.height() * 2;
        }
    }
    QImage image;
    TImageInfo readInfo;
    if (!ReadImageData(data, size, options, image, readInfo, error, nameHint)) {
        info = readInfo;
        return false;
    }
    // A reduced decode reports the full size in its info; keep the probe's frame details too.
    info.Type = readInfo.Type;
    info.Width = readInfo.Width;
    info.Height = readInfo.Height;
    thumbnail = ThumbnailOf(image, box, filter);
    if (thumbnail.isNull()) {
        error = TImageError::Damaged;
        return false;
    }
    return true;
}

bool MakeThumbnail(const QString& path, QSize box, TResampleFilter filter, QImage& thumbnail,
                   TImageInfo& info, TImageError& error) {
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes, 2ull * 1024 * 1024 * 1024)) {
        thumbnail = QImage();
        info = TImageInfo();
        error = TImageError::CannotOpen;
        return false;
    }
    return MakeThumbnailFromData(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 size_t(bytes.size()), box, filter, thumbnail, info, error, path);
}
