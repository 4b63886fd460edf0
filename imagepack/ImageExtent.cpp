#include "imagepack/ImageExtent.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Reads a source forwards through one buffer, so walking many small structures costs few reads.
class TForwardReader {
public:
    explicit TForwardReader(const TByteSource& source) : source_(source), size_(source.Size()) {}

    uint64_t Size() const { return size_; }

    // The byte at `pos`; false past the end or when it cannot be read.
    bool Byte(uint64_t pos, uint8_t& out) {
        if (!Fill(pos)) {
            return false;
        }
        out = buffer_[size_t(pos - base_)];
        return true;
    }

    // The first position from `pos` on whose byte is `value`; false when none is left.
    bool Find(uint64_t& pos, uint8_t value) {
        while (Fill(pos)) {
            const uint8_t* from = buffer_.data() + size_t(pos - base_);
            const size_t left = length_ - size_t(pos - base_);
            if (const void* hit = std::memchr(from, value, left)) {
                pos += uint64_t(static_cast<const uint8_t*>(hit) - from);
                return true;
            }
            pos += left;
        }
        return false;
    }

private:
    bool Fill(uint64_t pos) {
        if (pos >= size_) {
            return false;
        }
        if (pos >= base_ && pos < base_ + length_) {
            return true;
        }
        constexpr size_t kPiece = 64u << 10;
        buffer_.resize(kPiece);
        base_ = pos;
        length_ = size_t(std::min<uint64_t>(kPiece, size_ - pos));
        if (!source_.ReadAt(pos, buffer_.data(), length_)) {
            length_ = 0;
            return false;
        }
        return true;
    }

    const TByteSource& source_;
    uint64_t size_;
    std::vector<uint8_t> buffer_;
    uint64_t base_ = 0;
    size_t length_ = 0;
};

uint64_t JpegExtent(TForwardReader& r) {
    const uint64_t whole = r.Size();
    uint64_t pos = 2; // after the start of image
    for (;;) {
        uint8_t b = 0;
        if (!r.Byte(pos, b) || b != 0xFF) {
            return whole;
        }
        while (b == 0xFF) { // fill bytes before a marker
            if (!r.Byte(++pos, b)) {
                return whole;
            }
        }
        const uint8_t marker = b;
        ++pos;
        if (marker == 0xD9) {
            return pos; // end of image
        }
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue; // markers without a segment
        }
        uint8_t hi = 0, lo = 0;
        if (!r.Byte(pos, hi) || !r.Byte(pos + 1, lo)) {
            return whole;
        }
        const unsigned length = unsigned(hi) << 8 | lo;
        if (length < 2) {
            return whole;
        }
        pos += length;
        if (marker != 0xDA) {
            continue;
        }
        // Coded data: it ends at the first marker that is neither a stuffed zero nor a restart.
        for (;;) {
            if (!r.Find(pos, 0xFF)) {
                return whole;
            }
            uint8_t next = 0;
            if (!r.Byte(pos + 1, next)) {
                return whole;
            }
            if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) {
                pos += next == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
    }
}

uint64_t PngExtent(TForwardReader& r) {
    const uint64_t whole = r.Size();
    uint64_t pos = 8; // after the signature
    for (;;) {
        uint8_t h[8];
        for (int i = 0; i < 8; ++i) {
            if (!r.Byte(pos + uint64_t(i), h[i])) {
                return whole;
            }
        }
        const uint64_t length =
            uint64_t(h[0]) << 24 | uint64_t(h[1]) << 16 | uint64_t(h[2]) << 8 | h[3];
        if (length > 0x7FFFFFFFu) {
            return whole;
        }
        pos += 12 + length; // length, type, data and CRC
        if (std::memcmp(h + 4, "IEND", 4) == 0) {
            return std::min(pos, whole);
        }
        if (pos >= whole) {
            return whole;
        }
    }
}

// Skips a chain of data sub-blocks from `pos`; false when it runs off the end.
bool SkipSubBlocks(TForwardReader& r, uint64_t& pos) {
    for (;;) {
        uint8_t n = 0;
        if (!r.Byte(pos++, n)) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        pos += n;
    }
}

uint64_t ColorTableBytes(uint8_t flags) {
    return (flags & 0x80) != 0 ? 3ull << ((flags & 7) + 1) : 0;
}

uint64_t GifExtent(TForwardReader& r) {
    const uint64_t whole = r.Size();
    uint8_t flags = 0;
    if (!r.Byte(10, flags)) {
        return whole;
    }
    uint64_t pos = 13 + ColorTableBytes(flags);
    for (;;) {
        uint8_t block = 0;
        if (!r.Byte(pos, block)) {
            return whole;
        }
        if (block == 0x3B) {
            return pos + 1; // the trailer
        }
        if (block == 0x21) {
            pos += 2; // introducer and label
        } else if (block == 0x2C) {
            uint8_t local = 0;
            if (!r.Byte(pos + 9, local)) {
                return whole;
            }
            pos += 10 + ColorTableBytes(local) + 1; // descriptor, colours, code size
        } else {
            // Not a block: the picture ended without its trailer, and what follows is not GIF.
            return pos;
        }
        if (!SkipSubBlocks(r, pos)) {
            return whole;
        }
    }
}

} // namespace

uint64_t ImageExtent(const TByteSource& source) {
    uint8_t magic[8] = {};
    const size_t have = source.ReadSome(0, magic, sizeof magic);
    TForwardReader reader(source);
    if (have >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        return JpegExtent(reader);
    }
    if (have == 8 && std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0) {
        return PngExtent(reader);
    }
    if (have >= 6 &&
        (std::memcmp(magic, "GIF87a", 6) == 0 || std::memcmp(magic, "GIF89a", 6) == 0)) {
        return GifExtent(reader);
    }
    return source.Size();
}
