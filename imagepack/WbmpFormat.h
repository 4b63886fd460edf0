#pragma once
// Wireless bitmaps (WBMP) of type 0: one bit per pixel, 1 is white. The format has no signature:
// the probe accepts a file only when its header is well formed and its length is exactly that of
// the picture it declares.
#include "imagepack/OwnFormatsSupport.h"

bool ProbeWbmp(const uint8_t* data, size_t size, TImageInfo& info, uint64_t fileSize = 0);
bool ReadWbmp(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
              TImageInfo& info, TImageError& error);
