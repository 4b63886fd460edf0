#pragma once
// A TIFF directory measured before libtiff reads it. libtiff reads the value of every tag it knows
// (and of every tag it does not know) into memory when it reads a directory, whatever the value
// claims, so a small file whose entries all point at the same large run of bytes costs gigabytes.
// Here the entries are read first: the tags the reader has no use for are set aside, to be shown
// to libtiff as one tag it skips unread, and the values of the others are summed against the
// directory budget of ImageLimits.h. Classic TIFF and BigTIFF, in either byte order.
#include "imagepack/ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TTiffLayout {
    bool Little = true; // "II"
    bool Big = false;   // BigTIFF: 8-byte counts and offsets, 20-byte entries
    uint64_t FirstDirectory = 0;
};

// The header of a classic TIFF or a BigTIFF; false for anything else.
bool ReadTiffLayout(const TByteSource& source, TTiffLayout& layout);

// The bytes of one value of a TIFF field type; 0 for a type the format does not define.
size_t TiffTypeSize(uint16_t type);

struct TTiffDirEntry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint64_t Count = 0;
    uint64_t Position = 0;    // where the entry starts in the file
    uint64_t ValueOffset = 0; // where the value is when it does not fit in the entry
    bool Inline = true;       // the value fits in the entry (or its type is unknown)
};

// The entries of the directory at `offset`, as libtiff reads them: false when its entry count
// cannot be read or is above the 4096 libtiff accepts, or its entries are cut off.
bool ReadTiffDirectory(const TByteSource& source, const TTiffLayout& layout, uint64_t offset,
                       std::vector<TTiffDirEntry>& entries);

// The offset of page `page` (counted from 0) along the directory chain, following the same links
// as libtiff; 0 when there is no such page (the chain ends, loops or cannot be read).
uint64_t TiffPageOffset(const TByteSource& source, const TTiffLayout& layout, int page);
// The offsets of the first `maxPages` pages in one walk; fewer when the chain ends sooner.
std::vector<uint64_t> TiffPageOffsets(const TByteSource& source, const TTiffLayout& layout,
                                      int maxPages);

// What reading one directory costs libtiff.
struct TTiffDirectoryCost {
    bool Readable = false;
    // The bytes libtiff holds for the values it reads: each entry counted (also when several
    // point at the same bytes), each value at the larger of its size in the file and in memory.
    uint64_t ValueBytes = 0;
    // Where the entries of the tags that are set aside start.
    std::vector<uint64_t> SkippedEntries;
    bool WithinBudget() const;
};

TTiffDirectoryCost MeasureTiffDirectory(const TByteSource& source, const TTiffLayout& layout,
                                        uint64_t offset);

// The tag the set-aside entries are shown to libtiff as: one that no reader defines, which the
// tag extender registers as ignored for every TIFF opened through the reader.
constexpr uint16_t kTiffSkippedTag = 65535;

// Whether libtiff reads the value of `tag` (its own tags, those of every codec it was built with,
// except the metadata blocks nothing here reads: XMP, IPTC, the editors' resource and layer
// blocks, the colour profile, DNG's private data).
bool TiffTagIsRead(uint16_t tag);
