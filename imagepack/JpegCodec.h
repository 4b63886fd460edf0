#pragma once
// JPEG encoding of a finished image (thumbnails of protected files, slideshow slides).
#include <QByteArray>
#include <QImage>

// How a JPEG is written beyond the library's defaults (baseline, YCbCr, no smoothing).
struct TJpegWriteOptions {
    int Quality = 90;             // 1..100
    bool OptimizeCoding = false;  // Huffman tables computed for the image (smaller, slower)
    QRgb Background = 0xFFFFFFFF; // what transparent pixels are flattened onto
};

// Encodes `image` as a baseline JPEG; an empty array when the image is null.
QByteArray EncodeJpeg(const QImage& image, const TJpegWriteOptions& options);
// The same with the given quality (1..100); images with alpha are flattened onto white.
QByteArray EncodeJpeg(const QImage& image, int quality = 90);
