// Image files come from anywhere: whatever the bytes, probing and reading must end with a picture
// or an error, within the pixel limit, and never crash.
#include "imagepack/ImageExtent.h"
#include "imagepack/ImageRead.h"
#include "imagepack/Thumbnail.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TImageInfo info;
    TImageError error = TImageError::None;
    ProbeImageData(data, size, info, error);
    // How much of a file is loaded: never more than there is.
    if (ImageExtent(TMemorySource(data, size)) > size) {
        std::abort();
    }

    // Vary the read by the input's length: full size, a reduced decode with a later frame, or a
    // name that sends TIFF contents to the camera raw reader first.
    TReadOptions options;
    options.MaxPixels = 1u << 20;
    QString name;
    switch (size % 3) {
    case 1:
        options.MinWidth = 16;
        options.MinHeight = 16;
        options.Frame = 1;
        break;
    case 2:
        name = QStringLiteral("camera.nef");
        break;
    default:
        break;
    }
    // The progress hook, as the preview sets it (it changes how TIFF pages are read): percentages
    // only grow, never pass 100, and a read that reports at all ends at 100.
    int last = -1;
    options.Progress = [&last](int percent) {
        if (percent <= last || percent > 100) {
            std::abort();
        }
        last = percent;
    };
    QImage image;
    const bool ok = ReadImageData(data, size, options, image, info, error, name);
    if (ok && last != -1 && last != 100) {
        std::abort();
    }
    if (ok != !image.isNull() ||
        (ok && uint64_t(image.width()) * uint64_t(image.height()) > options.MaxPixels)) {
        std::abort();
    }
    if (ok && image.format() != QImage::Format_RGB888 && image.format() != QImage::Format_ARGB32) {
        std::abort();
    }

    // The thumbnail strip's path with the default thumbnail budget: whatever a file can make a
    // reader allocate or do within that budget runs here too.
    QImage thumbnail;
    const bool made =
        MakeThumbnailFromData(data, size, QSize(120, 90), rfFastLinear, thumbnail, info, error);
    if (made != !thumbnail.isNull() ||
        (made && (thumbnail.width() > 120 || thumbnail.height() > 90))) {
        std::abort();
    }
    return 0;
}
