#pragma once
// Targa pictures (TGA, also named VDA, ICB and VST): colour-mapped, true-colour (15, 16, 24 and
// 32 bits) and grey, raw or run-length coded, with any of the four origins. The format has no
// signature, so the probe accepts only headers whose every field is plausible and whose file is
// long enough for the picture.
#include "imagepack/OwnFormatsSupport.h"

bool ProbeTga(const uint8_t* data, size_t size, TImageInfo& info, uint64_t fileSize = 0);
bool ReadTga(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error);
