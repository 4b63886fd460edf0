#pragma once
// What the image layer tells about an image file, and how a read can fail.
#include "imagepack/ImageLimits.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// File type numbers, as the status bar and the Image Bin's details name them.
enum TImageFileType : int {
    ioUnknown = 0,
    ioTIFF = 1,
    ioGIF = 2,
    ioJPEG = 3,
    ioPCX = 4,
    ioBMP = 5,
    ioICO = 6,
    ioCUR = 7,
    ioPNG = 8,
    ioWMF = 9,
    ioEMF = 10,
    ioTGA = 11,
    ioPXM = 12,
    ioJP2 = 13,
    ioJ2K = 14,
    ioAVI = 15,
    ioWBMP = 16,
    ioPS = 17,
    ioPDF = 18,
    ioDCX = 19,
    ioRAW = 20,
    ioUSER = 10000, // formats read by our own additions (PSD)
};

// The format text of a type: "tiff", "gif", "jpeg", ... ; "?" for ioUnknown and anything else.
QString ImageFormatText(int type);

// Parameters read from a file's headers, without decoding its pixels.
struct TImageInfo {
    int Type = ioUnknown;
    int Width = 0;
    int Height = 0;
    int BitsPerSample = 0;
    int SamplesPerPixel = 0;
    int FrameCount = 1;
    std::vector<int> FrameDelays; // GIF: delay of each frame in 1/100 s; empty elsewhere
    double DpiX = 0;              // 0 when the file does not say
    double DpiY = 0;
    bool HasAlpha = false;
    // A word on the coding ("LZW", "progressive", ...); may be empty.
    QString Compression;
};

enum class TImageError {
    None,
    CannotOpen,  // the file cannot be opened or read
    Unknown,     // no reader recognises the contents
    Damaged,     // recognised but damaged or truncated
    TooLarge,    // more pixels or memory than the call's budget allows
    Unsupported, // a variant of the format that is not read (a compression, a depth)
    TooSlow      // a valid frame of a video that cannot be reached within the time of one read
};

struct TReadOptions {
    int Frame = 0; // frame or page to read (GIF frames, TIFF pages, ICO images, DCX pages)
    // When both are set, a reader that can decode at a reduced size (JPEG's DCT scaling) may
    // return any size that is at least this large in both directions; 0 decodes at full size.
    int MinWidth = 0;
    int MinHeight = 0;
    // The call's budget: images with more pixels than MaxPixels, or whose output or working
    // buffers would pass the byte budget (see ImageLimits.h), are refused with TooLarge before
    // those buffers are allocated.
    uint64_t MaxPixels = kDefaultMaxPixels;
    uint64_t MaxBytes = kDefaultMaxBytes;
    // Told how far the decode has come, 0..100, as the rows arrive (JPEG, PNG, TIFF, GIF): each
    // percent at most once, in increasing order, 100 last when the read succeeds. Called on the
    // reading thread; empty for none.
    std::function<void(int percent)> Progress;
};

// The budget of a thumbnail's decode, far below a full read's (see ImageLimits.h).
inline TReadOptions ThumbnailReadOptions() {
    TReadOptions options;
    options.MaxPixels = kThumbnailMaxPixels;
    options.MaxBytes = kThumbnailMaxBytes;
    return options;
}
