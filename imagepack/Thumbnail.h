#pragma once
// Thumbnails: the largest picture that fits a box without enlarging. JPEGs are decoded through
// DCT scaling to at least twice the thumbnail's size, then the chosen filter makes the final size.
#include "imagepack/ImageTypes.h"
#include "imagepack/Resample.h"

#include <QImage>
#include <QSize>
#include <QString>

// Scales a decoded image to fit `box`; an image that fits already comes back unchanged.
QImage ThumbnailOf(const QImage& image, QSize box, TResampleFilter filter);

// Reads a file or a stream in memory (frame 0) and makes its thumbnail. `info` describes the file
// at its full size.
bool MakeThumbnail(const QString& path, QSize box, TResampleFilter filter, QImage& thumbnail,
                   TImageInfo& info, TImageError& error);
bool MakeThumbnailFromData(const uint8_t* data, size_t size, QSize box, TResampleFilter filter,
                           QImage& thumbnail, TImageInfo& info, TImageError& error,
                           const QString& nameHint = QString());
