// Turns arbitrary bytes as a JPEG: the checks before the turn (marker walk, trailing data, block
// sizes, memory) and the library's turn itself, with a small memory budget. The turn is picked by
// the input's length, so a seed keeps its bytes whole.
#include "imagepack/ImageLimits.h"
#include "imagepack/JpegTransform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray out;
    TJpegRefusal refusal = TJpegRefusal::None;
    TransformJpegData(data, size, int(size % 6), out, refusal, 64 * kMiB);
    return 0;
}
