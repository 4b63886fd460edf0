#pragma once
// The layout of a JPEG file's marker stream, walked without decoding: where the first scan starts,
// where the main image ends and what follows it. Segments are skipped by their lengths (so an EXIF
// thumbnail inside APP1 is passed over); entropy-coded data runs up to the next marker that is
// neither a restart marker nor a stuffed 0xFF00.
#include <cstddef>
#include <cstdint>

struct TJpegLayout {
    // SOI, segments and scans up to an EOI, each where it belongs and inside the data.
    bool Complete = false;
    // A byte other than 0xFF where a marker was due, or a marker out of place.
    bool Malformed = false;
    // Offset of the first SOS marker; 0 when the walk did not reach one.
    size_t FirstScan = 0;
    // Offset just past the main image's EOI (Complete only).
    size_t ImageEnd = 0;
    // Scans walked (progressive files have several).
    int Scans = 0;
    // Bytes after the EOI other than 0x00 and 0xFF padding (a video or further images appended).
    bool TrailingData = false;
};

// Walks the markers of `data`. With `stopAtFirstScan` the walk ends at the first SOS (FirstScan
// set, Complete false), for readers that want the header segments only. A walk stops at
// `maxScans` scans and reports it as Malformed.
TJpegLayout WalkJpegMarkers(const uint8_t* data, size_t size, bool stopAtFirstScan = false,
                            int maxScans = 1 << 30);
