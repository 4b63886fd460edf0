#pragma once
// How much of a file its image needs. A JPEG, PNG or GIF ends with its own structure (the end of
// image marker, the IEND chunk, the trailer); whatever follows is no part of the picture and is
// never loaded, however large it is. The structure is walked through one small buffer: the
// pieces between the markers are skipped, not read.
#include "imagepack/ByteSource.h"

#include <cstdint>

// The bytes from the start that hold the picture of a JPEG, PNG or GIF: up to and including the
// end of its last structure. The whole size for other contents, and where the structure breaks
// off before its end (the decoder then judges what there is).
uint64_t ImageExtent(const TByteSource& source);
