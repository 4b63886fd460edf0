#include "slideshow/ElfImageEnd.h"

#include "platform/ByteOrder.h"

#include <algorithm>
#include <vector>

namespace {

// The fields that matter here, at their places in the two classes of ELF file.
struct TElfLayout {
    size_t HeaderSize;                                               // size of the file header
    size_t PhOff, ShOff, EhSize, PhEntSize, PhNum, ShEntSize, ShNum; // field offsets in it
    size_t WordSize; // 4 or 8: size of an offset or size field
    size_t PhdrSize; // smallest program header
    size_t POffset, PFileSz;
    size_t ShdrSize; // smallest section header
    size_t ShType, ShOffset, ShSize, ShInfo;
};

constexpr TElfLayout kElf32{52, 28, 32, 40, 42, 44, 46, 48, 4, 32, 4, 16, 40, 4, 16, 20, 28};
constexpr TElfLayout kElf64{64, 32, 40, 52, 54, 56, 58, 60, 8, 56, 8, 32, 64, 4, 24, 32, 44};

// A header table larger than this is no player's: real ones hold a few dozen entries. Each table
// is read in one piece of at most this size, never one read per entry over a huge count.
constexpr uint64_t kMaxTableBytes = 1u << 20;

constexpr uint32_t kShtNull = 0;
constexpr uint32_t kShtNobits = 8;
constexpr uint16_t kPnXnum = 0xFFFF;

uint64_t Word(const uint8_t* p, size_t size) {
    return size == 8 ? uint64_t(LoadLe32(p)) | uint64_t(LoadLe32(p + 4)) << 32 : LoadLe32(p);
}

// end := max(end, offset + size) when that lies within the file; false when it does not.
bool Extend(uint64_t offset, uint64_t size, uint64_t fileSize, uint64_t& end) {
    if (offset > fileSize || size > fileSize - offset) {
        return false;
    }
    end = std::max(end, offset + size);
    return true;
}

// Reads a table of `count` entries of `entSize` bytes in one piece and extends the end over it;
// false when it leaves the file, is larger than kMaxTableBytes or cannot be read.
bool ReadTable(const TByteSource& source, uint64_t offset, uint64_t count, uint64_t entSize,
               uint64_t fileSize, uint64_t& end, std::vector<uint8_t>& table) {
    table.clear();
    if (count == 0) {
        return true;
    }
    if (entSize == 0 || count > kMaxTableBytes / entSize ||
        !Extend(offset, count * entSize, fileSize, end)) {
        return false;
    }
    table.resize(size_t(count * entSize));
    return source.ReadAt(offset, table.data(), table.size());
}

} // namespace

uint64_t ElfImageEnd(const TByteSource& source) {
    const uint64_t fileSize = source.Size();
    uint8_t h[64];
    if (!source.ReadAt(0, h, 16) || h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F' ||
        h[5] != 1 /* little-endian */) {
        return 0;
    }
    const TElfLayout* layout = h[4] == 1 ? &kElf32 : h[4] == 2 ? &kElf64 : nullptr;
    if (!layout || !source.ReadAt(0, h, layout->HeaderSize)) {
        return 0;
    }
    const TElfLayout& l = *layout;
    const uint64_t phOff = Word(h + l.PhOff, l.WordSize);
    const uint64_t shOff = Word(h + l.ShOff, l.WordSize);
    const uint16_t ehSize = LoadLe16(h + l.EhSize);
    const uint16_t phEntSize = LoadLe16(h + l.PhEntSize);
    uint64_t phNum = LoadLe16(h + l.PhNum);
    const uint16_t shEntSize = LoadLe16(h + l.ShEntSize);
    uint64_t shNum = LoadLe16(h + l.ShNum);

    uint64_t end = 0;
    if (!Extend(0, std::max<uint64_t>(l.HeaderSize, ehSize), fileSize, end)) {
        return 0;
    }
    // Large counts live in the first section header: its size holds the section count when the
    // file header says 0, its info field the segment count when the file header says 0xFFFF.
    uint8_t s[64];
    if (shOff != 0) {
        if (shEntSize < l.ShdrSize || !Extend(shOff, shEntSize, fileSize, end) ||
            !source.ReadAt(shOff, s, l.ShdrSize)) {
            return 0;
        }
        if (shNum == 0) {
            shNum = Word(s + l.ShSize, l.WordSize);
        }
        if (phNum == kPnXnum) {
            phNum = LoadLe32(s + l.ShInfo);
        }
    } else {
        shNum = 0;
    }

    std::vector<uint8_t> table;
    if (phNum > 0) {
        if (phEntSize < l.PhdrSize ||
            !ReadTable(source, phOff, phNum, phEntSize, fileSize, end, table)) {
            return 0;
        }
        for (uint64_t i = 0; i < phNum; ++i) {
            const uint8_t* p = table.data() + i * phEntSize;
            const uint64_t offset = Word(p + l.POffset, l.WordSize);
            const uint64_t fileSz = Word(p + l.PFileSz, l.WordSize);
            if (fileSz != 0 && !Extend(offset, fileSz, fileSize, end)) {
                return 0;
            }
        }
    }
    if (shNum > 0) {
        if (!ReadTable(source, shOff, shNum, shEntSize, fileSize, end, table)) {
            return 0;
        }
        for (uint64_t i = 0; i < shNum; ++i) {
            const uint8_t* p = table.data() + i * shEntSize;
            const uint32_t type = LoadLe32(p + l.ShType);
            if (type == kShtNull || type == kShtNobits) {
                continue; // no bytes in the file (the null section holds the counts)
            }
            const uint64_t offset = Word(p + l.ShOffset, l.WordSize);
            const uint64_t size = Word(p + l.ShSize, l.WordSize);
            if (size != 0 && !Extend(offset, size, fileSize, end)) {
                return 0;
            }
        }
    }
    return end;
}
