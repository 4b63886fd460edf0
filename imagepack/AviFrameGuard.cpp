#include "imagepack/AviFrameGuard.h"

#include "platform/ByteOrder.h"

#include <cstring>

namespace {

// The stream number of a chunk tag ("00dc" is stream 0), as the demuxer reads it; 100 when the
// first two characters are not digits.
unsigned StreamOfTag(const uint8_t* tag) {
    if (tag[0] < '0' || tag[0] > '9' || tag[1] < '0' || tag[1] > '9') {
        return 100;
    }
    return unsigned(tag[0] - '0') * 10 + unsigned(tag[1] - '0');
}

bool TagIs(const uint8_t* header, const char* tag) {
    return std::memcmp(header, tag, 4) == 0;
}

} // namespace

void TAviFrameGuard::Start(const TByteSource& source, uint64_t position, uint64_t end, int stream,
                           unsigned streams, uint64_t maxFrame) {
    source_ = &source;
    end_ = end;
    stream_ = stream;
    streams_ = streams;
    maxFrame_ = maxFrame;
    Seek(position);
    // Where the frames do not begin with a chunk, the demuxer searches for one byte by byte.
    if (follow_ == TFollow::Nothing) {
        follow_ = TFollow::Search;
    }
}

bool TAviFrameGuard::TooLargeAt(uint64_t position, const uint8_t* header) const {
    // The demuxer takes as many bytes as the chunk claims, or what is left of the file.
    const uint64_t claimed = LoadLe32(header + 4);
    return StreamOfTag(header) == unsigned(stream_) && header[2] < 128 && header[3] < 128 &&
           claimed > maxFrame_ && position + 8 < end_ && end_ - position - 8 > maxFrame_;
}

// What the demuxer makes of a chunk header at `position` when it reads one there, and where the
// next one is (`next`) when it goes on by the chunk's size.
TAviFrameGuard::TChunk TAviFrameGuard::Classify(uint64_t position, const uint8_t* header,
                                                uint64_t& next) const {
    if (TooLargeAt(position, header)) {
        return TChunk::TooLarge;
    }
    const uint64_t size = LoadLe32(header + 4);
    // A header claiming more than the file holds is no header to the demuxer: it searches on.
    if (header[0] > 127 || position + 8 + size > end_) {
        return TChunk::Lost;
    }
    if (TagIs(header, "LIST") || TagIs(header, "RIFF")) {
        next = position + 12;
        return TChunk::Other;
    }
    next = position + 8 + size + (size & 1);
    const unsigned stream = StreamOfTag(header);
    if (TagIs(header, "JUNK") || TagIs(header, "idx1") || TagIs(header, "indx") ||
        (header[0] == 'i' && header[1] == 'x' && StreamOfTag(header + 2) < streams_) ||
        (stream < streams_ && header[2] == 'i' && header[3] == 'x')) {
        return TChunk::Other;
    }
    if (stream < streams_ && header[2] == 'w' && header[3] == 'c') {
        next = position + 8 + 16 * 3 + 8;
        return TChunk::Other;
    }
    if (stream < streams_ && header[2] < 128 && header[3] < 128) {
        return stream == unsigned(stream_) ? TChunk::Frame : TChunk::Other;
    }
    return TChunk::Lost;
}

// The 8 header bytes at `position`: from the bytes being handed over when they hold them, else
// from the file.
bool TAviFrameGuard::HeaderAt(uint64_t position, uint64_t readStart, const uint8_t* bytes,
                              size_t size, uint8_t* header) const {
    if (position >= readStart && position - readStart + 8 <= size) {
        std::memcpy(header, bytes + (position - readStart), 8);
        return true;
    }
    return position + 8 <= end_ && source_->ReadAt(position, header, 8);
}

void TAviFrameGuard::Seek(uint64_t position) {
    if (!source_) {
        return;
    }
    uint8_t header[8];
    uint64_t next = 0;
    if (HeaderAt(position, 0, nullptr, 0, header) &&
        Classify(position, header, next) != TChunk::Lost) {
        follow_ = TFollow::Chain;
        next_ = position;
        return;
    }
    // The data of a chunk, read by the size its index entry gives: the chain goes on after it.
    if (position >= 8 && HeaderAt(position - 8, 0, nullptr, 0, header)) {
        const TChunk chunk = Classify(position - 8, header, next);
        if (chunk == TChunk::Frame || chunk == TChunk::TooLarge) {
            const uint64_t size = LoadLe32(header + 4);
            follow_ = TFollow::Chain;
            next_ = position + size + (size & 1);
            return;
        }
    }
    // Somewhere the chain does not lead: only the limit on one read's size holds here.
    follow_ = TFollow::Nothing;
}

size_t TAviFrameGuard::Allowed(uint64_t position, const uint8_t* bytes, size_t size) {
    if (!source_ || follow_ == TFollow::Nothing) {
        return size;
    }
    const uint64_t end = position + size;
    uint64_t searchFrom = position >= 7 ? position - 7 : 0;
    if (follow_ == TFollow::Chain) {
        if (next_ < position) {
            Seek(position);
            if (follow_ != TFollow::Chain) {
                return size;
            }
        }
        while (next_ < end) {
            uint8_t header[8];
            uint64_t next = 0;
            if (!HeaderAt(next_, position, bytes, size, header)) {
                follow_ = TFollow::Nothing;
                return size;
            }
            const TChunk chunk = Classify(next_, header, next);
            if (chunk == TChunk::TooLarge) {
                return size_t(next_ - position);
            }
            if (chunk == TChunk::Lost) {
                follow_ = TFollow::Search;
                searchFrom = next_;
                break;
            }
            next_ = next;
        }
        if (follow_ == TFollow::Chain) {
            return size;
        }
    }
    // Searching as the demuxer does: any place may hold a header, also one that begins in the
    // bytes handed over before.
    for (uint64_t at = searchFrom; at + 8 <= end; ++at) {
        uint8_t header[8];
        if (HeaderAt(at, position, bytes, size, header) && TooLargeAt(at, header)) {
            return at <= position ? 0 : size_t(at - position);
        }
    }
    return size;
}
