#pragma once
// Layered pictures (PSD): the merged composite image only, in RGB, grey, indexed and bitmap
// modes, raw or PackBits-coded, 8 and 16 bits per sample (1 bit in bitmap mode). The first channel
// beyond the colour channels is its transparency when the layer count is negative. Other modes,
// depths and the large-document variant are recognised and refused as unsupported.
#include "imagepack/OwnFormatsSupport.h"

bool ProbePsd(const uint8_t* data, size_t size, TImageInfo& info, uint64_t fileSize = 0);
bool ReadPsd(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error);
