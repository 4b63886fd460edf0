#include "imagepack/TiffDirectoryBudget.h"

#include "imagepack/ImageLimits.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <unordered_set>

#include <tiffio.h>

namespace {

uint16_t Load16(const TTiffLayout& layout, const uint8_t* p) {
    return layout.Little ? LoadLe16(p) : LoadBe16(p);
}
uint32_t Load32(const TTiffLayout& layout, const uint8_t* p) {
    return layout.Little ? LoadLe32(p) : LoadBe32(p);
}
uint64_t Load64(const TTiffLayout& layout, const uint8_t* p) {
    return layout.Little ? LoadLe64(p) : LoadBe64(p);
}

// The sizes of a directory's parts: its entry count, one entry, and a value kept in the entry
// (which is also the size of an offset).
size_t CountBytes(const TTiffLayout& layout) {
    return layout.Big ? 8 : 2;
}
size_t EntryBytes(const TTiffLayout& layout) {
    return layout.Big ? 20 : 12;
}
size_t InlineBytes(const TTiffLayout& layout) {
    return layout.Big ? 8 : 4;
}

// The entry count of the directory at `offset`; false when it cannot be read.
bool ReadEntryCount(const TByteSource& source, const TTiffLayout& layout, uint64_t offset,
                    uint64_t& count) {
    uint8_t bytes[8];
    if (!source.ReadAt(offset, bytes, CountBytes(layout))) {
        return false;
    }
    count = layout.Big ? Load64(layout, bytes) : Load16(layout, bytes);
    return true;
}

// A number of bytes that stops growing at the largest 64-bit value.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}
uint64_t SaturatingMul(uint64_t a, uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

tmsize_t ReadNothing(thandle_t, void*, tmsize_t) {
    return 0;
}
tmsize_t DropBytes(thandle_t, void*, tmsize_t size) {
    return size;
}
toff_t StayAt(thandle_t, toff_t offset, int) {
    return offset;
}
int CloseNothing(thandle_t) {
    return 0;
}
toff_t NoSize(thandle_t) {
    return 0;
}
int MapNothing(thandle_t, void**, toff_t*) {
    return 0;
}
void UnmapNothing(thandle_t, void*, toff_t) {}
int Quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// For each tag, the bytes libtiff holds one of its values in (the larger of the width it keeps
// and the width its table gives: offsets and counts of strips become 64-bit numbers); 0 for a tag
// whose value libtiff does not read. The table is libtiff's own: its tags, and those each codec
// adds when a directory selects it, learnt from a TIFF opened for writing into nothing, on which
// every codec libtiff was built with is selected in turn.
using THeldWidths = std::array<uint8_t, 65536>;

THeldWidths LearnHeldWidths() {
    THeldWidths widths{};
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, Quiet, nullptr);
    TIFF* tif = TIFFClientOpenExt("tags", "wm", nullptr, ReadNothing, DropBytes, StayAt,
                                  CloseNothing, NoSize, MapNothing, UnmapNothing, opts);
    TIFFOpenOptionsFree(opts);
    if (!tif) {
        return widths;
    }
    if (TIFFCodec* codecs = TIFFGetConfiguredCODECs()) {
        for (const TIFFCodec* codec = codecs; codec->name; ++codec) {
            TIFFSetField(tif, TIFFTAG_COMPRESSION, codec->scheme);
        }
        _TIFFfree(codecs);
    }
    for (uint32_t tag = 0; tag < widths.size(); ++tag) {
        const TIFFField* field = TIFFFindField(tif, tag, TIFF_ANY);
        if (field && !TIFFFieldIsAnonymous(field)) {
            const int width =
                std::max({1, TIFFDataWidth(TIFFFieldDataType(field)), TIFFFieldSetGetSize(field)});
            widths[tag] = uint8_t(std::min(width, 8));
        }
    }
    TIFFClose(tif);
    // Blocks that libtiff only keeps for whoever asks, and nothing here asks for: an editor's
    // layers (hundreds of MB in a real file) and resources, XMP, IPTC, the colour profile.
    for (const uint16_t tag :
         {TIFFTAG_XMLPACKET, TIFFTAG_RICHTIFFIPTC, TIFFTAG_PHOTOSHOP, TIFFTAG_ICCPROFILE,
          TIFFTAG_IMAGESOURCEDATA, TIFFTAG_DNGPRIVATEDATA}) {
        widths[tag] = 0;
    }
    return widths;
}

uint8_t HeldWidth(uint16_t tag) {
    static const THeldWidths widths = LearnHeldWidths();
    return widths[tag];
}

} // namespace

bool ReadTiffLayout(const TByteSource& source, TTiffLayout& layout) {
    uint8_t header[16];
    if (!source.ReadAt(0, header, 8) ||
        !((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M'))) {
        return false;
    }
    layout.Little = header[0] == 'I';
    const uint16_t version = Load16(layout, header + 2);
    if (version == 42) {
        layout.Big = false;
        layout.FirstDirectory = Load32(layout, header + 4);
        return true;
    }
    // BigTIFF: the size of an offset (8) and a zero, then the first directory's offset.
    if (version != 43 || Load16(layout, header + 4) != 8 || Load16(layout, header + 6) != 0 ||
        !source.ReadAt(8, header + 8, 8)) {
        return false;
    }
    layout.Big = true;
    layout.FirstDirectory = Load64(layout, header + 8);
    return true;
}

size_t TiffTypeSize(uint16_t type) {
    switch (type) {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4:  // LONG
    case 9:  // SLONG
    case 11: // FLOAT
    case 13: // IFD
        return 4;
    case 5:  // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
    case 16: // LONG8
    case 17: // SLONG8
    case 18: // IFD8
        return 8;
    default:
        return 0;
    }
}

bool ReadTiffDirectory(const TByteSource& source, const TTiffLayout& layout, uint64_t offset,
                       std::vector<TTiffDirEntry>& entries) {
    entries.clear();
    uint64_t count = 0;
    if (!ReadEntryCount(source, layout, offset, count) || count > kMaxTiffDirectoryEntries ||
        offset > UINT64_MAX - CountBytes(layout)) {
        return false;
    }
    const size_t entryBytes = EntryBytes(layout);
    std::vector<uint8_t> raw(size_t(count) * entryBytes);
    if (!source.ReadAt(offset + CountBytes(layout), raw.data(), raw.size())) {
        return false;
    }
    entries.reserve(size_t(count));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = raw.data() + i * entryBytes;
        TTiffDirEntry entry;
        entry.Tag = Load16(layout, p);
        entry.Type = Load16(layout, p + 2);
        entry.Count = layout.Big ? Load64(layout, p + 4) : Load32(layout, p + 4);
        entry.Position = offset + CountBytes(layout) + i * entryBytes;
        const size_t typeSize = TiffTypeSize(entry.Type);
        entry.Inline = typeSize == 0 || entry.Count <= InlineBytes(layout) / typeSize;
        if (!entry.Inline) {
            const uint8_t* value = p + (layout.Big ? 12 : 8);
            entry.ValueOffset = layout.Big ? Load64(layout, value) : Load32(layout, value);
        }
        entries.push_back(entry);
    }
    return true;
}

std::vector<uint64_t> TiffPageOffsets(const TByteSource& source, const TTiffLayout& layout,
                                      int maxPages) {
    std::vector<uint64_t> offsets;
    std::unordered_set<uint64_t> seen;
    uint64_t offset = layout.FirstDirectory;
    while (offset != 0 && int(offsets.size()) < maxPages && seen.insert(offset).second) {
        offsets.push_back(offset);
        if (int(offsets.size()) == maxPages) {
            break;
        }
        // The link to the next directory follows the entries; libtiff goes no further past a
        // BigTIFF directory of more entries than a classic one can have.
        uint64_t count = 0;
        if (!ReadEntryCount(source, layout, offset, count) || (layout.Big && count > 0xFFFF)) {
            break;
        }
        const uint64_t at = offset + CountBytes(layout) + count * EntryBytes(layout);
        uint8_t link[8];
        if (at < offset || !source.ReadAt(at, link, InlineBytes(layout))) {
            break;
        }
        offset = layout.Big ? Load64(layout, link) : Load32(layout, link);
    }
    return offsets;
}

uint64_t TiffPageOffset(const TByteSource& source, const TTiffLayout& layout, int page) {
    if (page < 0 || page >= kMaxTiffPages) {
        return 0;
    }
    const std::vector<uint64_t> offsets = TiffPageOffsets(source, layout, page + 1);
    return int(offsets.size()) == page + 1 ? offsets.back() : 0;
}

bool TiffTagIsRead(uint16_t tag) {
    return HeldWidth(tag) != 0;
}

bool TTiffDirectoryCost::WithinBudget() const {
    return Readable && ValueBytes <= kMaxTiffDirectoryValueBytes;
}

TTiffDirectoryCost MeasureTiffDirectory(const TByteSource& source, const TTiffLayout& layout,
                                        uint64_t offset) {
    TTiffDirectoryCost cost;
    std::vector<TTiffDirEntry> entries;
    if (!ReadTiffDirectory(source, layout, offset, entries)) {
        return cost;
    }
    cost.Readable = true;
    for (const TTiffDirEntry& entry : entries) {
        const uint8_t held = HeldWidth(entry.Tag);
        if (held == 0) {
            cost.SkippedEntries.push_back(entry.Position);
        } else if (!entry.Inline) {
            const uint64_t width = std::max<uint64_t>(TiffTypeSize(entry.Type), held);
            cost.ValueBytes = SaturatingAdd(cost.ValueBytes, SaturatingMul(entry.Count, width));
        }
    }
    return cost;
}
