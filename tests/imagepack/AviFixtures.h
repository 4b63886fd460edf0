#pragma once
// Small AVI files made by FFmpeg's own encoders and muxer, for the video reader tests.
#include <QByteArray>

enum class TAviCodec { Mjpeg, Raw, Mpeg4 };

struct TAviFixture {
    TAviCodec Codec = TAviCodec::Mjpeg;
    int Width = 32;
    int Height = 24;
    int Frames = 1;
    // Frames from one key frame to the next (MPEG-4 only; the others are all key frames).
    int KeyInterval = 12;
};

// Frame i shows TestPicture's gradients with a blue level of its own. Empty when the libraries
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
