#pragma once
// Small AVI files made by FFmpeg's own encoders and muxer, for the video reader tests.
#include "imagepack/ImageLimits.h"
#include "imagepack/LibraryFormats.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// H264 is written by libx264 with its fastest settings; QtrleTagZero is QuickTime Animation
// written, as the muxer does for a codec it has no tag for, under the tag of uncompressed video.
enum class TAviCodec { Mjpeg, Raw, Mpeg4, H264, QtrleTagZero };

struct TAviFixture {
    TAviCodec Codec = TAviCodec::Mjpeg;
    int Width = 32;
    int Height = 24;
    int Frames = 1;
    // Frames from one key frame to the next (MPEG-4 and H.264; the others are all key frames).
    int KeyInterval = 12;
};

// Frame i shows TestPicture's gradients with a blue level of its own (above a megapixel drawn at an
// eighth of the size and enlarged, so large clips are quick to make). Empty when the libraries
// refuse.
QByteArray WriteAviFixture(const TAviFixture& fixture);

// Byte positions in an AVI file written above, for tests that damage it.
struct TAviLayout {
    int MainHeader = -1;   // the "avih" chunk's tag
    int StreamHeader = -1; // the first "strh"
    int StreamFormat = -1; // the first "strf"
    int Index = -1;        // the "idx1" chunk's tag
};
TAviLayout AviLayoutOf(const QByteArray& avi);

// Shortens the time one read of a video frame may take while it lives, so a test reaches the
// too-slow result without a clip that takes seconds to decode.
class TScopedAviDeadline {
public:
    explicit TScopedAviDeadline(int milliseconds) { SetAviReadMilliseconds(milliseconds); }
    ~TScopedAviDeadline() { SetAviReadMilliseconds(kAviReadMilliseconds); }
    TScopedAviDeadline(const TScopedAviDeadline&) = delete;
    TScopedAviDeadline& operator=(const TScopedAviDeadline&) = delete;
};

// Little-endian fields of RIFF chunks.
QByteArray Le16(uint16_t value);
QByteArray Le32(uint32_t value);
QByteArray Le64(uint64_t value);

// An AVI file written from a fixture's chunks with the changes hostile files make; large claims
// are holes in a sparse file, so a gigabyte chunk costs a few kilobytes of disk.
struct TAviPiece {
    QByteArray Bytes;
    uint64_t Hole = 0; // zero bytes after Bytes, not written
};
struct TAviRebuild {
    std::vector<TAviPiece> BeforeFrames; // top-level chunks between the headers and the frames
    int LargeFrame = -1;                 // this frame's chunk claims LargeFrameBytes of zeros
    uint64_t LargeFrameBytes = 0;
    std::vector<TAviPiece> AfterFrames; // top-level chunks between the frames and the index
    std::vector<TAviPiece> Index;       // in place of the legacy index made from the frames
};
// Where the pieces went; -1 when the file could not be written.
struct TAviRebuilt {
    int64_t AfterFrames = -1;
    int64_t Size = -1;
};
TAviRebuilt WriteRebuiltAvi(const QByteArray& avi, const TAviRebuild& rebuild, const QString& path);
// Overwrites bytes of a file in place.
bool PatchFile(const QString& path, int64_t offset, const QByteArray& bytes);
