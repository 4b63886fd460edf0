/*
 * Allocates the output image of an own reader after the size check, and leaves it null on every
 * refusal.
 */
#include "imagepack/OwnFormatsSupport.h"

#include "platform/FileIo.h"

bool AllocateImage(uint64_t width, uint64_t height, bool alpha, const TReadOptions& options,
                   QImage& image, TImageError& error, bool clear) {
    if (!CheckImageSize(width, height, options, error)) {
        image = QImage();
        return false;
    }
    image = QImage(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    // Qt gives a null image when the allocation fails, and that is reported as TooLarge too.
    if (image.isNull()) {
        error = TImageError::TooLarge;
        return false;
    }
    AdviseLargeBuffer(image.bits(), size_t(image.sizeInBytes()));
    if (clear) {
        image.fill(0u); // transparent, or black: all bytes zero in both formats
    }
    return true;
}
