#pragma once
// Portable bitmaps, grey maps and pixel maps (PBM, PGM, PPM; also named PXM and PIX): P1 to P6,
// text and binary, with any maximum sample value up to 65535.
#include "imagepack/OwnFormatsSupport.h"

bool ProbePnm(const uint8_t* data, size_t size, TImageInfo& info, uint64_t fileSize = 0);
bool ReadPnm(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error);
