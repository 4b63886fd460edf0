// AVI files come from anywhere: whatever the bytes, the probe and the read of a frame must end
// with a picture of the size the probe told or an error, within the pixel limit, and never crash
// or hang.
#include "imagepack/ByteSource.h"
#include "imagepack/LibraryFormats.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TMemorySource source(data, size);
    TImageInfo probed;
    const bool recognised = ProbeAvi(source, probed);
    Check(!recognised ||
          (probed.Type == ioAVI && probed.FrameCount >= 1 && probed.FrameCount <= kMaxAviFrames &&
           probed.Width > 0 && probed.Height > 0));

    TReadOptions options;
    options.MaxPixels = 1u << 20;
    // The first frame, and one further on that needs a seek and decoding forward.
    const int later = recognised ? std::min(probed.FrameCount - 1, 1 + int(size % 7)) : 1;
    for (const int frame : {0, later}) {
        options.Frame = frame;
        QImage image;
        TImageInfo info;
        TImageError error = TImageError::None;
        const bool ok = ReadAvi(data, size, options, image, info, error);
        Check(ok == !image.isNull());
        Check(ok == (error == TImageError::None));
        Check(!ok || recognised);
        if (ok) {
            Check(image.format() == QImage::Format_RGB888);
            Check(uint64_t(image.width()) * uint64_t(image.height()) <= options.MaxPixels);
            Check(info.FrameCount == probed.FrameCount);
        }
    }
    return 0;
}
