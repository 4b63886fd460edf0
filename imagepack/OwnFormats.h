#pragma once
// Readers of the formats that no well-kept library on this platform reads, written here.
#include "imagepack/FormatReader.h"

struct TOwnFormat {
    int Type;             // TImageFileType
    TProbeFunction Probe; // recognises the format from its first bytes
    TReadFunction Read;
    // The probe decodes the whole file to learn the size (a raw fax page has no header), so it
    // is given the whole file rather than its first bytes.
    bool ProbesWholeFile = false;
};

// Every own reader, in the order the dispatcher tries them.
extern const TOwnFormat kOwnFormats[];
extern const size_t kOwnFormatCount;
