// A scanner's frames as a device might send them: the input is a script of frames, each an
// announced set of parameters followed by a run of bytes in pieces.
#include "imagepack/ScanFrames.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct TReader {
    const uint8_t* p;
    size_t left;
    uint32_t Take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes && left > 0; ++i, ++p, --left) {
            v |= uint32_t(*p) << (8 * i);
        }
        return v;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TReader in{data, size};
    TScanAssembler assembler;
    for (int frame = 0; frame < 4 && in.left > 0; ++frame) {
        // Frame header: kind, flags, depth, pixels per line, extra bytes per line, lines.
        TScanFrameParams params;
        params.Kind = TScanFrameKind(in.Take(1) % 5);
        const uint32_t flags = in.Take(1);
        params.LastFrame = (flags & 1) != 0;
        const int depths[4] = {1, 8, 16, 12};
        params.Depth = depths[in.Take(1) % 4];
        params.PixelsPerLine = int(in.Take(2)) - 8;
        const int samples = params.Kind == TScanFrameKind::Rgb ? 3 : 1;
        params.BytesPerLine =
            (params.PixelsPerLine * samples * params.Depth + 7) / 8 + int(in.Take(1)) - 16;
        params.Lines = (flags & 2) != 0 ? -1 : int(in.Take(2)) - 4;
        if (!assembler.BeginFrame(params)) {
            break;
        }
        // Pieces: a length byte, then that many bytes, until a zero length.
        bool ok = true;
        for (uint32_t piece = in.Take(1); piece != 0 && in.left > 0 && ok; piece = in.Take(1)) {
            const size_t n = piece < in.left ? piece : in.left;
            ok = assembler.Append(in.p, n);
            in.p += n;
            in.left -= n;
        }
        if (!ok || !assembler.EndFrame()) {
            break;
        }
    }
    const QImage image = assembler.Result();
    if (assembler.Complete() != !image.isNull()) {
        __builtin_trap();
    }
    return 0;
}
