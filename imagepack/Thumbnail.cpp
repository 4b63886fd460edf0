#include "imagepack/Thumbnail.h"

#include "imagepack/ImageRead.h"

#include <new>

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

namespace {

// The thumbnail of a decoded picture.
bool ScaleToThumbnail(const QImage& image, QSize box, TResampleFilter filter, QImage& thumbnail,
                      TImageError& error) {
    try {
        thumbnail = ThumbnailOf(image, box, filter);
    } catch (const std::bad_alloc&) {
        thumbnail = QImage();
    }
    if (thumbnail.isNull()) {
        // The picture decoded; only the scaling's buffers can have been refused.
        error = TImageError::TooLarge;
        return false;
    }
    return true;
}

} // namespace

bool MakeThumbnailFromData(const uint8_t* data, size_t size, QSize box, TResampleFilter filter,
                           QImage& thumbnail, TImageInfo& info, TImageError& error,
                           const QString& nameHint) {
    thumbnail = QImage();
    TReadOptions options = ThumbnailReadOptions();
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
    return ScaleToThumbnail(image, box, filter, thumbnail, error);
}

bool MakeThumbnail(const QString& path, QSize box, TResampleFilter filter, QImage& thumbnail,
                   TImageInfo& info, TImageError& error) {
    QByteArray bytes;
    thumbnail = QImage();
    info = TImageInfo();
    if (!LoadImageFileBytes(path, bytes, error)) {
        if (error != TImageError::Unsupported) {
            return false;
        }
        // A video is never loaded whole: its first frame is read from the file, reduced while it
        // is converted (and by the decoder where it can) to no less than twice the box, which
        // covers twice the thumbnail whatever the frame's shape.
        TReadOptions options = ThumbnailReadOptions();
        options.MinWidth = box.width() * 2;
        options.MinHeight = box.height() * 2;
        QImage image;
        if (!ReadImageFile(path, options, image, info, error)) {
            return false;
        }
        return ScaleToThumbnail(image, box, filter, thumbnail, error);
    }
    return MakeThumbnailFromData(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 size_t(bytes.size()), box, filter, thumbnail, info, error, path);
}
