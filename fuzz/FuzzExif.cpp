// Reads the EXIF fields of arbitrary bytes: through libtiff for TIFF data (the first and the
// third page), through exiv2 for the rest; a JPEG only up to its first scan.
#include "imagepack/Exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadExifData(data, size, 0);
    ReadExifData(data, size, 2);
    return 0;
}
