#pragma once
// Windows and OS/2 bitmaps (BMP, DIB, RLE): 1, 2, 4, 8, 16, 24 and 32 bits per pixel, run-length
// coded 4- and 8-bit pictures, bit-field masks, rows stored bottom-up or top-down, and the OS/2
// 1.x and 2.x headers. The bitmap decoder also serves the bitmaps inside icons and cursors.
#include "imagepack/OwnFormatsSupport.h"

// What a device-independent bitmap header says, with offsets into the buffer it was read from.
struct TDibHeader {
    uint32_t HeaderSize = 0;
    int64_t Width = 0;
    int64_t Height = 0; // picture rows; for an icon half the stored height (the mask follows)
    bool TopDown = false;
    int BitCount = 0;
    uint32_t Compression = 0; // 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha
    uint32_t Masks[4] = {};   // red, green, blue and alpha masks of 16- and 32-bit pixels
    size_t PaletteOffset = 0;
    uint32_t PaletteCount = 0; // usable entries, at most 2^BitCount
    int PaletteEntrySize = 4;  // 3 in OS/2 1.x bitmaps
    uint64_t HeaderEnd = 0;    // end of header, masks and colour table
    double DpiX = 0;
    double DpiY = 0;
};

// A bitmap file, or the bitmap of an icon or cursor image: an icon's header counts the AND mask
// in its height, its pixels follow the colour table, and its transparency comes from the mask.
enum class TDibUse { File, Icon };

// Reads the bitmap header at `offset`. False with Damaged or Unsupported.
bool ParseDibHeader(const uint8_t* data, size_t size, size_t offset, TDibUse use, TDibHeader& dib,
                    TImageError& error);
// Width, height and depth of a parsed header, as the probes report them.
void DibInfo(const TDibHeader& dib, TImageInfo& info);
// Decodes the pixels that start at `pixelOffset`.
bool DecodeDib(const uint8_t* data, size_t size, const TDibHeader& dib, uint64_t pixelOffset,
               TDibUse use, const TReadOptions& options, QImage& image, TImageError& error);

bool ProbeBmp(const uint8_t* data, size_t size, TImageInfo& info, uint64_t fileSize = 0);
bool ReadBmp(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error);
