/*
 * Produces one displayable slide by reading its blob, probing its JPEG size, decoding with a
 * minimum size, and resampling to the exact display size.
 */
#include "player/SlidePreparation.h"

#include "imagepack/LibraryFormats.h"
#include "imagepack/Resample.h"
#include "player/SlideGeometry.h"

QImage PrepareSlide(const TByteSource& program, const TSlideRecord& record, const TAesKey* key,
                    QSize client) {
    TSecretBytes jpeg;
    if (!ReadSlideBlob(program, record.ImageOffset, record.ImageLength, key, record.ImageNonce,
                       jpeg)) {
        return QImage();
    }
    const uint8_t* data = jpeg.data();
    TImageInfo info;
    if (!ProbeJpeg(TMemorySource(data, jpeg.size()), info)) {
        return QImage();
    }
    const QSize display = SlideDisplaySize(QSize(info.Width, info.Height), client);
    TReadOptions options;
    // Gives the decoder the display size as a floor, so any reduced decode stays at least that
    // large.
    options.MinWidth = display.width();
    options.MinHeight = display.height();
    QImage image;
    TImageError error = TImageError::None;
    if (!ReadJpeg(data, jpeg.size(), options, image, info, error)) {
        return QImage();
    }
    // The deciphered JPEG bytes are wiped as soon as decoding is done, before the slower
    // resampling.
    jpeg.Clear();
    // Decoded sizes that already match skip the Lanczos pass.
    if (image.size() != display) {
        image = ResampleImage(image, display.width(), display.height(), rfLanczos3);
    }
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}
