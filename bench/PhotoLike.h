#pragma once
// Pictures for the image benchmarks.
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>

// A picture with gradients and fine noise, so that it compresses like a photograph.
QImage PhotoLike(int width, int height, uint32_t seed);

// A temporary folder of 4000 x 3000 photo-like JPEGs of quality 90, "photo00.jpg" and on.
struct TPhotoFolder {
    TPhotoFolder(int count, uint32_t firstSeed);
    QTemporaryDir dir;
    QStringList files;
};
