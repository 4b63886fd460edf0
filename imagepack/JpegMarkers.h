#pragma once
// The layout of a JPEG file's marker stream, walked without decoding: where the first scan starts,
// where the main image ends and what follows it. Segments are skipped by their lengths (so an EXIF
// thumbnail inside APP1 is passed over); entropy-coded data runs up to the next marker that is
// neither a restart marker nor a stuffed 0xFF00.
#include <cstddef>
#include <cstdint>

class TByteSource;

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

// The frame header (SOFn) of a JPEG: size, precision and each component's sampling factors.
struct TJpegFrameHeader {
    int Marker = 0; // 0xC0 .. 0xCF
    int Precision = 0;
    int Width = 0;
    int Height = 0;
    int Components = 0;
    uint8_t HSampling[4] = {}; // of the first four components
    uint8_t VSampling[4] = {};
};

// Reads the frame header of the source's JPEG, skipping the segments before it by their lengths
// (only their markers and lengths are read). False when a scan or the end of the image comes
// first, or the header is not whole.
bool ReadJpegFrameHeader(const TByteSource& source, TJpegFrameHeader& frame);

// The coefficients of the whole frame, padded to whole block groups as the library stores them.
uint64_t JpegFrameCoefficients(const TJpegFrameHeader& frame);
