#pragma once
// Before FFmpeg's AVI demuxer sees a file, its chunks are walked here the way the demuxer will
// walk them, reading chunk headers only. The demuxer allocates what the file claims (a text item
// of two gigabytes is zeroed before a byte of it is read, every index entry costs a record), so
// the claims it will meet are summed here and held to the limits in ImageLimits.h; a file whose
// claims do not fit, whose chunks run past its end, or whose layout would lead the demuxer
// somewhere this walk does not go, is refused before the demuxer runs.
#include "imagepack/ByteSource.h"

#include <chrono>
#include <cstdint>

struct TAviChunkWalk {
    // The end of the file's RIFF chunks (the first one and the extensions that follow it): the
    // demuxer is shown the file up to here and no further.
    uint64_t End = 0;
    // What the demuxer will hold for the file: index entries (from the legacy index and from
    // OpenDML indexes) and the bytes of header chunks and text items.
    uint64_t IndexEntries = 0;
    uint64_t HeaderBytes = 0;
};

// False when the file must not be handed to the demuxer (it is damaged or hostile), also when the
// walk is not done by `deadline`.
bool WalkAviChunks(const TByteSource& source, std::chrono::steady_clock::time_point deadline,
                   TAviChunkWalk& walk);
