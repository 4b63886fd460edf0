// GIF animations come from anywhere: stepping from frame to frame must give what a fresh read of
// each frame gives, stay within the budget, and never crash.
#include "imagepack/GifFormat.h"
#include "imagepack/LibraryFormats.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

bool FreshRead(const uint8_t* data, size_t size, TReadOptions options, int frame, QImage& image,
               TImageError& error) {
    options.Frame = frame;
    TImageInfo info;
    return ReadGif(data, size, options, image, info, error);
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TReadOptions options;
    options.MaxPixels = 1u << 18;
    TGifCursor cursor;
    TImageInfo info;
    TImageError error = TImageError::None;
    if (!cursor.Open(data, size, options, info, error)) {
        return 0;
    }
    const int frames = std::min(info.FrameCount, 8);
    QImage first;
    for (int f = 0; f < frames; ++f) {
        QImage stepped, fresh;
        TImageError steppedError = TImageError::None, freshError = TImageError::None;
        const bool ok = cursor.Seek(f, stepped, steppedError);
        const bool freshOk = FreshRead(data, size, options, f, fresh, freshError);
        Check(ok == !stepped.isNull());
        Check(!ok || uint64_t(stepped.width()) * uint64_t(stepped.height()) <= options.MaxPixels);
        // The work limit counts the frames of one call, so only a fresh read may be refused for
        // the work of the frames before.
        Check(ok == freshOk || (ok && freshError == TImageError::TooLarge));
        Check(!freshOk || stepped == fresh);
        if (!ok) {
            break;
        }
        if (f == 0) {
            first = stepped;
        }
    }
    // Back to the start: the cursor starts over and gives the first frame again.
    if (!first.isNull() && frames > 1) {
        QImage again;
        Check(cursor.Seek(0, again, error) && again == first);
    }
    return 0;
}
