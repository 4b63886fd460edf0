#pragma once
// PCX pictures (1-bit to 8-bit indexed in one or more bit planes, 24-bit in three byte planes and
// 32-bit in four) and DCX files, which hold several PCX pages (one frame each).
#include "imagepack/OwnFormatsSupport.h"

bool ProbePcx(const uint8_t* data, size_t size, TImageInfo& info, uint64_t fileSize = 0);
bool ReadPcx(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error);
bool ProbeDcx(const uint8_t* data, size_t size, TImageInfo& info, uint64_t fileSize = 0);
bool ReadDcx(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error);
