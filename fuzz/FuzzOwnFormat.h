#pragma once
// Shared body of the fuzz targets of our own image readers: probe, then read the first, second
// and last frame, and check that the results keep the reader contract.
#include "imagepack/FormatReader.h"

#include <QImage>
#include <cstdlib>

inline void FuzzOneReader(const uint8_t* data, size_t size, TProbeFunction probe,
                          TReadFunction read) {
    TImageInfo probed;
    const bool recognised = probe(data, size, probed, 0);
    TReadOptions options;
    options.MaxPixels = 1u << 16; // keeps every run quick; larger sizes take the same paths
    const int frames = recognised ? probed.FrameCount : 1;
    const int wanted[] = {0, 1, frames - 1};
    // The thumbnail strip's read: the default thumbnail budget, frame 0, no smaller limit, so
    // that whatever a file makes the reader allocate or do within that budget is exercised too.
    {
        TReadOptions thumbnail = ThumbnailReadOptions();
        thumbnail.MinWidth = 240;
        thumbnail.MinHeight = 180;
        QImage image;
        TImageInfo info;
        TImageError error = TImageError::None;
        const bool ok = read(data, size, thumbnail, image, info, error);
        if (ok != !image.isNull() || (!ok && error == TImageError::None)) {
            std::abort();
        }
    }
    for (int frame : wanted) {
        if (frame < 0 || (frame > 0 && frame >= frames)) {
            continue;
        }
        options.Frame = frame;
        QImage image;
        TImageInfo info;
        TImageError error = TImageError::None;
        const bool ok = read(data, size, options, image, info, error);
        if (ok) {
            const bool formatOk =
                image.format() == QImage::Format_RGB888 || image.format() == QImage::Format_ARGB32;
            if (!recognised || image.isNull() || !formatOk || error != TImageError::None ||
                image.width() != info.Width || image.height() != info.Height) {
                std::abort();
            }
        } else if (!image.isNull() || error == TImageError::None) {
            std::abort();
        }
    }
}
