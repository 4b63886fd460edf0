#pragma once
// Helpers shared by our own format readers: bounds checks, the output image, and the scaling of
// samples to 8 bits.
//
// How every own reader treats damaged input, so that all of them behave alike:
// - A header, palette or directory that ends before its declared length is Damaged.
// - Pixel data that ends before the image is complete is Damaged as well, for raw and run-length
//   data alike: a partly decoded picture would look like a whole one in the thumbnail strip, and a
//   check on the data size before the pixel buffer is allocated keeps a 30-byte file from
//   claiming gigabytes. Bytes after the image are ignored.
// - A stream that contradicts itself is Damaged: a run or a skip that goes past the end of the
//   image, a palette index with no palette entry, a sample above the declared maximum.
// - A variant that is recognised but not read (a compression, a depth) is Unsupported.
#include "imagepack/FormatReader.h"
#include "platform/ByteOrder.h"

#include <QImage>
#include <cstddef>
#include <cstdint>

// The size of the file a probe looks at: `fileSize` when given, else the bytes it holds.
inline uint64_t FileSizeOf(size_t size, uint64_t fileSize) {
    return fileSize > size ? fileSize : size;
}

// A value of 0..max scaled to 0..255, rounded to nearest. max must be above 0.
inline uint8_t ScaleTo8(uint32_t value, uint32_t max) {
    return uint8_t((uint64_t(value) * 255 + max / 2) / max);
}
// A 16-bit sample to 8 bits, rounded to nearest.
inline uint8_t Scale16To8(uint32_t value) {
    return uint8_t((value + 128) / 257);
}

// Checks the size against the options and allocates the output image (Format_ARGB32 when
// `alpha`, else Format_RGB888), cleared to transparent or black unless the reader writes every
// pixel itself. False with TooLarge when refused or when memory runs out.
bool AllocateImage(uint64_t width, uint64_t height, bool alpha, const TReadOptions& options,
                   QImage& image, TImageError& error, bool clear = true);

// Fails a read: sets the error, nulls the image and returns false.
inline bool ReadFailed(TImageError what, QImage& image, TImageError& error) {
    error = what;
    image = QImage();
    return false;
}

// CheckImageSize that also nulls the image when the size is refused.
inline bool CheckOutputSize(uint64_t width, uint64_t height, const TReadOptions& options,
                            QImage& image, TImageError& error) {
    if (CheckImageSize(width, height, options, error)) {
        return true;
    }
    image = QImage();
    return false;
}

// The probe's answer when a format with a signature failed to parse its header: a foreign file
// (error Unknown) is not claimed; a damaged one is, with its sizes left 0, so that reading it
// reports the damage instead of an unknown format.
inline bool ProbeDamagedHeader(TImageError error, int type, TImageInfo& info) {
    if (error == TImageError::Unknown) {
        return false;
    }
    info = TImageInfo();
    info.Type = type;
    return true;
}

// One palette entry, alpha included.
struct TPaletteEntry {
    uint8_t R = 0, G = 0, B = 0, A = 255;
};
