// Our raw picture on the clipboard, as another program might put it there: any bytes.
#include "imagepack/ClipboardImage.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QImage image = DecodeRawImage(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!image.isNull()) {
        // What decodes encodes back to the same bytes.
        const QByteArray again = EncodeRawImage(image);
        if (DecodeRawImage(again) != image) {
            __builtin_trap();
        }
    }
    return 0;
}
