#pragma once
// Small hostile image files, each of a kind that once cost gigabytes or minutes to read, with the
// outcome each call must have. The limits tests and the bounds benchmark share them.
#include "imagepack/ImageTypes.h"

#include <QByteArray>
#include <QString>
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

// A TIFF of `Pages` 1 x 1 grey pages (page i has the grey value 10 * (i + 1)), each of whose
// directories also holds one entry for each of `Tags` (the same tag may come again), of type
// `Type`, all claiming `ValueBytes` bytes at one offset just past the directories.
struct TTiffTagFlood {
    std::vector<uint16_t> Tags;
    uint16_t Type = 7; // UNDEFINED
    uint64_t ValueBytes = 0;
    int Pages = 1;
    bool Big = false;       // BigTIFF
    bool BigEndian = false; // "MM"
};
// The file up to where the shared value starts: a large claim points past its end.
QByteArray TiffTagFlood(const TTiffTagFlood& flood);
// The whole file at `path`, the value a hole, so it takes a few KB on disk whatever it claims.
bool WriteTiffTagFlood(const QString& path, const TTiffTagFlood& flood);
// The tags 60000, 60001, ... : private tags no reader knows.
std::vector<uint16_t> PrivateTiffTags(int count);
