#pragma once
// Getting one slide ready to show, without any window: read its JPEG from the program, decipher
// it, decode it at the smallest DCT scale that still covers its display size, and finish with the
// Lanczos resampler.
#include "crypto/SecretBytes.h"
#include "imagepack/ByteSource.h"
#include "slideshow/SlideshowPayload.h"

#include <QImage>
#include <QSize>

// The slide at its display size in `client` (see SlideDisplaySize), as Format_RGB32; a null
// image when it cannot be read or decoded. `key` is null for a plain show.
QImage PrepareSlide(const TByteSource& program, const TSlideRecord& record, const TAesKey* key,
                    QSize client);
