#include "imagepack/AviChunkWalk.h"

#include "imagepack/ImageLimits.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t Fourcc(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
           uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
}

constexpr uint32_t kRiff = Fourcc("RIFF");
constexpr uint32_t kList = Fourcc("LIST");
constexpr uint32_t kJunk = Fourcc("JUNK");
constexpr uint32_t kLegacyIndex = Fourcc("idx1");
// The demuxer takes an unknown chunk larger than this in the headers for the start of the frames.
constexpr uint32_t kDemuxerHeaderChunkGiveUp = 1000000;
// An OpenDML index is an index of indexes (type 0) or of chunks (type 1).
constexpr uint8_t kIndexOfChunks = 1;

// Chunk headers read through a window of the file: a walk over many small chunks costs few reads,
// a jump over a large one costs none.
class TWindowReader {
public:
    TWindowReader(const TByteSource& source, uint64_t end) : source_(source), end_(end) {}

    void SetEnd(uint64_t end) {
        end_ = end;
        windowSize_ = 0;
    }

    // The `size` bytes at `offset`, all before the end; false when they are not.
    bool Read(uint64_t offset, void* out, size_t size) {
        if (offset > end_ || size > end_ - offset) {
            return false;
        }
        if (offset < windowStart_ || offset - windowStart_ + size > windowSize_) {
            window_.resize(kWindowBytes);
            windowStart_ = offset;
            windowSize_ = source_.ReadSome(offset, window_.data(),
                                           size_t(std::min<uint64_t>(kWindowBytes, end_ - offset)));
            if (size > windowSize_) {
                windowSize_ = 0;
                return false;
            }
        }
        std::memcpy(out, window_.data() + (offset - windowStart_), size);
        return true;
    }

private:
    static constexpr size_t kWindowBytes = 16 * 1024;
    const TByteSource& source_;
    uint64_t end_;
    std::vector<uint8_t> window_;
    uint64_t windowStart_ = 0;
    size_t windowSize_ = 0;
};

struct TChunkHeader {
    uint32_t Tag = 0;
    uint32_t Size = 0;
};

// The walk follows the demuxer's own order: the headers flat from the start of the first RIFF
// chunk (it steps into every list but the frames' and the text lists), up to the frames' list;
// then the chunks after the frames, where it looks for the legacy index. It refuses what the
// demuxer would read in a way this walk does not follow (odd sizes where the demuxer ignores the
// pad byte, structures shorter than the fields it reads), so that both see the same chunks.
class TWalker {
public:
    TWalker(const TByteSource& source, std::chrono::steady_clock::time_point deadline,
            TAviChunkWalk& walk)
        : reader_(source, source.Size()), source_(source), deadline_(deadline), walk_(walk) {}

    bool Run() {
        if (!FindEnd()) {
            return false;
        }
        reader_.SetEnd(walk_.End);
        uint64_t framesEnd = 0;
        return WalkHeaders(framesEnd) && WalkAfterFrames(framesEnd);
    }

private:
    bool InTime() const { return std::chrono::steady_clock::now() <= deadline_; }

    bool Header(uint64_t offset, TChunkHeader& header) {
        uint8_t bytes[8];
        if (!reader_.Read(offset, bytes, sizeof bytes)) {
            return false;
        }
        header.Tag = LoadLe32(bytes);
        header.Size = LoadLe32(bytes + 4);
        return true;
    }

    bool Fits(uint64_t data, uint64_t size) const {
        return data <= walk_.End && size <= walk_.End - data;
    }

    bool AddHeaderBytes(uint64_t bytes) {
        walk_.HeaderBytes += bytes;
        return walk_.HeaderBytes <= kMaxAviHeaderBytes;
    }

    bool AddIndexEntries(uint64_t entries) {
        walk_.IndexEntries += entries;
        return walk_.IndexEntries <= kMaxAviIndexMemory / kAviIndexEntryCost;
    }

    // The first RIFF chunk ("AVI ") and the extensions ("AVIX") that follow it; the whole file when
    // the first chunk's length cannot be right.
    bool FindEnd() {
        const uint64_t size = source_.Size();
        uint64_t offset = 0;
        for (int i = 0; offset + 12 <= size; ++i) {
            if (!InTime()) {
                return false;
            }
            uint8_t bytes[12];
            if (!reader_.Read(offset, bytes, sizeof bytes) || LoadLe32(bytes) != kRiff ||
                std::memcmp(bytes + 8, i == 0 ? "AVI " : "AVIX", 4) != 0) {
                break;
            }
            const uint64_t length = LoadLe32(bytes + 4);
            if (i == 0 && length < 4) {
                walk_.End = size;
                return true;
            }
            offset += 8 + length + (length & 1);
        }
        walk_.End = std::min(std::max<uint64_t>(offset, 12), size);
        return true;
    }

    // The headers, flat as the demuxer reads them, up to the list of frames; `framesEnd` is where
    // that list ends (where the demuxer goes on to look for the legacy index).
    bool WalkHeaders(uint64_t& framesEnd) {
        uint64_t offset = 12;
        uint32_t streamType = 0;
        for (;;) {
            TChunkHeader chunk;
            if (!InTime() || !Header(offset, chunk)) {
                return false;
            }
            const uint64_t data = offset + 8;
            if (chunk.Tag == kList) {
                uint8_t type[4];
                if (chunk.Size < 4 || !reader_.Read(data, type, sizeof type)) {
                    return false;
                }
                if (std::memcmp(type, "movi", 4) == 0) {
                    // The frames may run past the end (a recording cut off): the demuxer reads them
                    // chunk by chunk, each one checked as it is read.
                    framesEnd = chunk.Size ? data + chunk.Size + (chunk.Size & 1) : walk_.End;
                    return true;
                }
                if (!Fits(data, chunk.Size)) {
                    return false;
                }
                if (std::memcmp(type, "INFO", 4) == 0) {
                    if (!WalkText(data + 4, chunk.Size - 4, offset)) {
                        return false;
                    }
                    continue;
                }
                if (std::memcmp(type, "ncdt", 4) == 0) {
                    if (!WalkCameraTags(data + 4, data + chunk.Size) ||
                        !AddHeaderBytes(chunk.Size)) {
                        return false;
                    }
                    offset = data + chunk.Size;
                    continue;
                }
                offset = data + 4;
                continue;
            }
            if (!Fits(data, chunk.Size)) {
                return false;
            }
            if (chunk.Tag == kJunk && chunk.Size > kDemuxerHeaderChunkGiveUp) {
                // The demuxer takes the frames to start here and to run to the end: no index.
                framesEnd = walk_.End;
                return true;
            }
            if (chunk.Tag != kJunk && chunk.Tag != kLegacyIndex &&
                (chunk.Size > kMaxAviHeaderChunkBytes || !AddHeaderBytes(chunk.Size) ||
                 !CheckHeaderChunk(chunk, data, streamType))) {
                return false;
            }
            offset = data + chunk.Size + (chunk.Size & 1);
        }
    }

    // A header chunk the demuxer reads field by field: it must hold the fields, and have an even
    // size where the demuxer skips to its end without the pad byte.
    bool CheckHeaderChunk(const TChunkHeader& chunk, uint64_t data, uint32_t& streamType) {
        const bool even = (chunk.Size & 1) == 0;
        switch (chunk.Tag) {
        case Fourcc("avih"):
        case Fourcc("amvh"):
            return even && chunk.Size >= 40;
        case Fourcc("strh"): {
            uint8_t type[4];
            if (!even || chunk.Size < 8 || !reader_.Read(data, type, sizeof type)) {
                return false;
            }
            if (std::memcmp(type, "pads", 4) == 0) {
                return true;
            }
            streamType = LoadLe32(type);
            return chunk.Size >= 48;
        }
        case Fourcc("strf"):
            // A picture format holds a bitmap header; the demuxer reads the pad byte after a
            // picture's or a sound's format, and skips other formats without it.
            if (streamType == Fourcc("vids")) {
                return chunk.Size == 0 || chunk.Size >= 40;
            }
            return even || streamType == Fourcc("auds");
        case Fourcc("indx"):
            return even && WalkOpenDmlIndex(data, chunk.Size, 0);
        case Fourcc("strd"):
        case Fourcc("vprp"):
            return even;
        default:
            return true;
        }
    }

    // A text list ("INFO") as the demuxer reads it: each item is allocated at its claimed size
    // before it is read, so each must be small. `next` is where the demuxer's reading ends. An item
    // that runs past the list, which the demuxer would try to read one byte earlier, is refused.
    bool WalkText(uint64_t start, uint32_t size, uint64_t& next) {
        const uint64_t end = start + size;
        uint64_t cur = start;
        while (cur + 8 <= end) {
            TChunkHeader item;
            if (!InTime() || !Header(cur, item)) {
                return false;
            }
            if (item.Size > end || end - item.Size < cur || item.Size == UINT32_MAX) {
                return false;
            }
            const uint64_t padded = uint64_t(item.Size) + (item.Size & 1);
            if (item.Tag != 0 && (item.Size > kMaxAviInfoBytes || !AddHeaderBytes(padded + 1))) {
                return false;
            }
            cur += 8 + padded;
        }
        next = cur;
        return true;
    }

    // A camera maker's tag list: read by the demuxer item by item with no pad bytes, so the items
    // must fill it exactly.
    bool WalkCameraTags(uint64_t start, uint64_t end) {
        uint64_t cur = start;
        while (cur < end) {
            TChunkHeader item;
            if (!InTime() || !Header(cur, item) || (item.Size & 1) != 0 ||
                item.Size > end - cur - 8) {
                return false;
            }
            const uint64_t data = cur + 8;
            const uint64_t itemEnd = data + item.Size;
            if (item.Tag == Fourcc("nctg")) {
                for (uint64_t entry = data; entry < itemEnd;) {
                    uint8_t bytes[4];
                    if (!InTime() || itemEnd - entry < 4 || !reader_.Read(entry, bytes, 4)) {
                        return false;
                    }
                    entry += 4 + LoadLe16(bytes + 2);
                    if (entry > itemEnd) {
                        return false;
                    }
                }
            }
            cur = itemEnd;
        }
        return cur == end;
    }

    // An OpenDML index at `data` in a chunk of `size` bytes: its entries must lie in its chunk,
    // and an index of indexes points at indexes of chunks (no deeper), each inside the file.
    // Every entry of an index of chunks costs the demuxer a record.
    bool WalkOpenDmlIndex(uint64_t data, uint32_t size, int depth) {
        uint8_t head[24];
        if (size < sizeof head || !reader_.Read(data, head, sizeof head)) {
            return false;
        }
        const uint16_t longsPerEntry = LoadLe16(head);
        const uint8_t subType = head[2];
        const uint8_t type = head[3];
        const uint32_t entries = LoadLe32(head + 4);
        // The demuxer ignores an index it does not understand.
        if (subType != 0 || int32_t(entries) < 0 || type > kIndexOfChunks ||
            (type == kIndexOfChunks && longsPerEntry != 2)) {
            return true;
        }
        const uint64_t entryBytes = type == kIndexOfChunks ? 8 : 16;
        if (uint64_t(entries) * entryBytes > size - sizeof head) {
            return false;
        }
        if (type == kIndexOfChunks) {
            return AddIndexEntries(entries);
        }
        if (depth > 0) {
            return false;
        }
        for (uint32_t i = 0; i < entries; ++i) {
            uint8_t entry[16];
            if (!InTime() || !reader_.Read(data + sizeof head + 16 * uint64_t(i), entry, 16)) {
                return false;
            }
            const uint64_t target = LoadLe64(entry);
            TChunkHeader chunk;
            if (target > walk_.End || !Header(target, chunk) || !Fits(target + 8, chunk.Size) ||
                !WalkOpenDmlIndex(target + 8, chunk.Size, depth + 1)) {
                return false;
            }
        }
        return true;
    }

    // The chunks after the frames, as the demuxer walks them looking for the legacy index: every
    // index it finds is loaded, text lists are read, and it stops at the first other chunk after
    // an index.
    bool WalkAfterFrames(uint64_t offset) {
        bool indexFound = false;
        for (;;) {
            TChunkHeader chunk;
            if (!InTime()) {
                return false;
            }
            if (!Header(offset, chunk)) {
                return true;
            }
            const uint64_t data = offset + 8;
            if (chunk.Tag == kLegacyIndex && chunk.Size >= 16) {
                if (!Fits(data, chunk.Size) || !AddIndexEntries(chunk.Size / 16)) {
                    return false;
                }
                indexFound = true;
            } else if (chunk.Tag == kList) {
                uint8_t type[4];
                if (reader_.Read(data, type, sizeof type) && std::memcmp(type, "INFO", 4) == 0) {
                    uint64_t next = 0;
                    if (chunk.Size < 4 || !Fits(data, chunk.Size) ||
                        !WalkText(data + 4, chunk.Size - 4, next)) {
                        return false;
                    }
                }
            } else if (indexFound) {
                return true;
            }
            offset = data + chunk.Size + (chunk.Size & 1);
        }
    }

    TWindowReader reader_;
    const TByteSource& source_;
    std::chrono::steady_clock::time_point deadline_;
    TAviChunkWalk& walk_;
};

} // namespace

bool WalkAviChunks(const TByteSource& source, std::chrono::steady_clock::time_point deadline,
                   TAviChunkWalk& walk) {
    walk = TAviChunkWalk();
    return TWalker(source, deadline, walk).Run();
}
