#pragma once
// Small hostile image files, each of a kind that once cost gigabytes or minutes to read, with the
// outcome each call must have. The limits tests and the bounds benchmark share them.
#include "imagepack/ImageTypes.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

struct THostileFile {
    const char* Name;
    QByteArray Bytes;
    TImageError Probe; // None: the probe recognises it
    TImageError Read;  // None: a full read gives a picture
    TImageError Thumbnail;
    // What one call may add to peak memory; 0: the table's own cap. A file that is a real
    // picture within the read budget gets the picture's size plus a margin instead.
    uint64_t MemoryBudget = 0;
};

std::vector<THostileFile> HostileFiles();

// A PNG whose header claims width x height, with a valid header checksum, and the image data of
// a 4 x 4 picture.
QByteArray PngClaiming(uint32_t width, uint32_t height);

// A little-endian TIFF of `pages` grey pages, page i being (1 + i % 100) x 1 pixels; every page
// points at the same strip. Thousands of pages take a few bytes each.
QByteArray TiffOfManyPages(int pages);
