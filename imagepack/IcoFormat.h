#pragma once
// Icons (ICO) and cursors (CUR): a directory of images, each a bitmap with an AND mask or a PNG
// stream. Frame 0 is the largest image (the deepest among equally large ones); the others follow
// in the order of the directory.
#include "imagepack/OwnFormatsSupport.h"

bool ProbeIco(const uint8_t* data, size_t size, TImageInfo& info, uint64_t fileSize = 0);
bool ReadIco(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error);
bool ProbeCur(const uint8_t* data, size_t size, TImageInfo& info, uint64_t fileSize = 0);
bool ReadCur(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error);
