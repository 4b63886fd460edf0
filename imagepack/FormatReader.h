#pragma once
// The shape every format reader has. A reader works on the whole file in memory; `data` may be
// anything (a damaged or hostile file), and a reader must never read outside it.
//
//   bool ProbeXxx(const uint8_t* data, size_t size, TImageInfo& info);
//     Recognises the format from the first bytes and fills the header parameters; only as many
//     bytes as the headers need are read, so probing a folder is fast. False when not this format.
//
//   bool ReadXxx(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
//                TImageInfo& info, TImageError& error);
//     Decodes one frame into a QImage of Format_RGB888 (no alpha) or Format_ARGB32 (alpha), and
//     fills info as the probe does. On failure returns false with `error` set and `image` null.
#include "imagepack/ImageTypes.h"

#include <QImage>
#include <cstddef>
#include <cstdint>

using TProbeFunction = bool (*)(const uint8_t* data, size_t size, TImageInfo& info);
using TReadFunction = bool (*)(const uint8_t* data, size_t size, const TReadOptions& options,
                               QImage& image, TImageInfo& info, TImageError& error);

// Size products of width, height and bytes per pixel, checked against the options' limit in
// 64-bit arithmetic; false (and error TooLarge) when the image may not be decoded.
bool CheckImageSize(uint64_t width, uint64_t height, const TReadOptions& options,
                    TImageError& error);
