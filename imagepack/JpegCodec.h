#pragma once
// JPEG encoding of a finished image (thumbnails of protected files, slideshow slides).
#include <QByteArray>
#include <QImage>

// Encodes `image` as a baseline JPEG of the given quality (1..100); an empty array when the image
// is null. Images with alpha are flattened onto white.
QByteArray EncodeJpeg(const QImage& image, int quality = 90);
